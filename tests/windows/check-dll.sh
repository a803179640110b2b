#!/usr/bin/env bash
# Checks a built DLL's tables with objdump -p, natively (no wine).
#
#   check-dll.sh OBJDUMP exports DLL MODULE NAME1 NAME2 ...
#       the export table is exactly NAME1 at ordinal 1, NAME2 at 2, ...,
#       undecorated, no forwarders, and the module name is MODULE
#   check-dll.sh OBJDUMP imports DLL ALLOWED1 ALLOWED2 ...
#       every imported DLL is one of the ALLOWED (case-insensitive), so the
#       DLL stands alone: no C++ runtime, libgcc or pthread DLLs
set -u

if [ $# -lt 3 ]; then
  echo "usage: check-dll.sh OBJDUMP exports|imports DLL ..." >&2
  exit 2
fi
objdump=$1 mode=$2 dll=$3
shift 3
dump=$("$objdump" -p "$dll") || { echo "$objdump -p $dll failed" >&2; exit 2; }
failed=0
fail() {
  echo "$(basename "$dll"): $*"
  failed=1
}

case $mode in
exports)
  module=$1
  shift
  expected=("$@")
  count=$(printf '%08x' ${#expected[@]})
  exports=$(printf '%s\n' "$dump" | sed -n '/^The Export Tables/,/^The Function Table\|^There is an import table\|^PE File Base Relocations/p')
  [ -n "$exports" ] || fail "no export table"
  name=$(printf '%s\n' "$exports" | sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+ \(.*\)$/\1/p')
  [ "$name" = "$module" ] || fail "module name is '$name', expected '$module'"
  base=$(printf '%s\n' "$exports" | sed -n 's/^Ordinal Base[[:space:]]\+\([0-9]\+\)$/\1/p')
  [ "$base" = 1 ] || fail "ordinal base is '$base', expected 1"
  # Both counts: an unnamed (ordinal-only) export adds to the address
  # table but not to the name table.
  addresses=$(printf '%s\n' "$exports" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]\+\([0-9a-fA-F]\{8\}\)$/\1/p')
  names=$(printf '%s\n' "$exports" | sed -n 's/^[[:space:]]*\[Name Pointer\/Ordinal\] Table[[:space:]]\+\([0-9a-fA-F]\{8\}\)$/\1/p')
  [ "$addresses" = "$count" ] || fail "export address table has 0x$addresses entries, expected 0x$count"
  [ "$names" = "$count" ] || fail "name table has 0x$names entries, expected 0x$count"
  # Address table: one code address per ordinal 1..n, no forwarders.
  ordinals=$(printf '%s\n' "$exports" | sed -n 's/^[[:space:]]*\[ *[0-9]\+\] +base\[ *\([0-9]\+\)\] [0-9a-fA-F]\+ Export RVA$/\1/p' | tr '\n' ' ')
  want_ordinals=$(seq 1 ${#expected[@]} | tr '\n' ' ')
  [ "$ordinals" = "$want_ordinals" ] || fail "ordinals with code are '$ordinals', expected '$want_ordinals'"
  # Each name has code of its own: a definition-file alias would give two
  # ordinals one address.
  rvas=$(printf '%s\n' "$exports" | sed -n 's/^[[:space:]]*\[ *[0-9]\+\] +base\[ *[0-9]\+\] \([0-9a-fA-F]\+\) Export RVA$/\1/p')
  if [ -n "$(printf '%s\n' "$rvas" | sort | uniq -d)" ]; then
    fail "two ordinals share one address"
  fi
  if printf '%s\n' "$exports" | grep -q 'Forwarder RVA'; then
    fail "forwarded exports present"
  fi
  # Name table: objdump shows each name with its ordinal less the base.
  # The table is in name order, and a later export's ordinal need not
  # follow the alphabet: both sides are compared as sorted pairs.
  listed=$(printf '%s\n' "$exports" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]\+\)\] \(.*\)$/\1=\2/p' | sort | tr '\n' ' ')
  want=$(for i in "${!expected[@]}"; do echo "$i=${expected[$i]}"; done | sort | tr '\n' ' ')
  [ "$listed" = "$want" ] || fail "named exports (ordinal-1=name) are '$listed', expected '$want'"
  ;;
imports)
  allowed=$(printf '%s\n' "$@" | tr '[:upper:]' '[:lower:]')
  while read -r imported; do
    [ -n "$imported" ] || continue
    lower=$(printf '%s' "$imported" | tr '[:upper:]' '[:lower:]')
    printf '%s\n' "$allowed" | grep -qxF "$lower" || fail "imports $imported"
  done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p')
  ;;
*)
  echo "check-dll.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac

if [ $failed -eq 0 ]; then
  echo "$(basename "$dll"): $mode as expected"
fi
exit $failed
