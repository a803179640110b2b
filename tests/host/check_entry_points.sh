#!/usr/bin/env bash
# check_entry_points.sh OBJDUMP LIBRARY: each exported routine must be the
# bare wrapper that switches MXCSR around a call of its body. A wrapper that
# does floating-point work itself (its body inlined, say) could have an
# operation moved across the switch by the compiler, which knows nothing of
# the environment.
set -euo pipefail
objdump=$1 lib=$2
code=$("$objdump" -d --no-show-raw-insn "$lib")
status=0
for name in QQPTHXCURVE QQPTHXCURVEPP UUWRITEPSF; do
  body=$(awk -v n="<$name>:" '$2 == n {on = 1; next} on && /^$/ {exit} on' <<<"$code")
  if [ -z "$body" ]; then
    echo "$lib: no code found for $name" >&2
    status=1
    continue
  fi
  problems=()
  [ "$(grep -c 'stmxcsr' <<<"$body")" -eq 1 ] || problems+=("not exactly one stmxcsr")
  [ "$(grep -c 'ldmxcsr' <<<"$body")" -eq 2 ] || problems+=("not exactly two ldmxcsr")
  [ "$(grep -cw 'call' <<<"$body")" -eq 1 ] || problems+=("not exactly one call")
  # SSE/AVX registers or x87 instructions: floating-point work in the wrapper.
  if grep -Eq '%[xyz]mm|[[:space:]]f[a-z]+[[:space:]]' <<<"$body"; then
    problems+=("floating-point instructions")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    echo "$lib: $name: $(IFS=';'; echo "${problems[*]}")" >&2
    echo "$body" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "entry points ok: MXCSR saved, set, body called, restored; no floating-point work"
exit $status
