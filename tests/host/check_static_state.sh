#!/usr/bin/env bash
# check_static_state.sh NM LIBRARY [ALLOWED...]: fails when the library holds
# a writable static object (data or bss) of its own larger than a few bytes:
# such an object would be shared by overlapping calls. ALLOWED names
# (demangled) are let through. Objects of the C and C++ runtimes linked into
# a DLL do not count: only the library's own names (vornel:: and the entry
# points) are checked there; a shared library for Linux has no runtime of
# its own inside, so every object counts.
set -euo pipefail
nm_tool=$1 lib=$2
shift 2
allowed=("$@")
limit=16   # bytes: a flag or a counter, not working storage

case "$lib" in
  *.dll) own='^(vornel::|QQPTHXCURVE|QQPTHXCURVEPP|UUWRITEPSF)' ;;
  *) own='.' ;;
esac

# ADDRESS SIZE TYPE NAME per symbol. ELF symbols carry their size; PE
# symbols do not, and an object's size is then the distance to the next
# symbol in address order (its padding included, so never too small).
sizes() {
  case "$lib" in
    *.dll)
      local have=0 paddr ptype pname addr type name
      while read -r addr type name; do
        [ "$have" -eq 1 ] && printf '%s %x %s %s\n' "$paddr" $((16#$addr - 16#$paddr)) "$ptype" "$pname"
        paddr=$addr ptype=$type pname=$name have=1
      done < <("$nm_tool" -n -C --defined-only "$lib")
      ;;
    *)
      "$nm_tool" -S -C --defined-only "$lib" |
        awk 'NF >= 4 { n = $4; for (i = 5; i <= NF; ++i) n = n " " $i; print $1, $2, $3, n }'
      ;;
  esac
}

found=0
while read -r _ size type name; do
  case "$type" in b|B|d|D) ;; *) continue ;; esac
  bytes=$((16#$size))
  [ "$bytes" -gt "$limit" ] || continue
  echo "$name" | grep -Eq "$own" || continue
  for a in "${allowed[@]}"; do [ "$name" = "$a" ] && continue 2; done
  echo "$(basename "$lib"): writable static object $name ($bytes bytes)" >&2
  found=1
done < <(sizes)
if [ "$found" -ne 0 ]; then exit 1; fi
echo "no shared working storage in $(basename "$lib")"
