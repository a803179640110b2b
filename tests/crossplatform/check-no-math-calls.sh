#!/usr/bin/env bash
# check-no-math-calls.sh OBJDUMP DLL: the DLL calls no maths library
# routine whose last bit may differ between platforms, and its square
# roots are sqrtsd instructions.
set -u
objdump=$1 dll=$2
code=$("$objdump" -d "$dll") || { echo "$objdump -d $dll failed"; exit 2; }
calls=$(printf '%s\n' "$code" | grep -E 'call.*<_?_?(sqrt|pow|cbrt|exp|log|sin|cos|tan|atan|hypot)[a-z0-9_]*>' || true)
if [ -n "$calls" ]; then
  echo "$(basename "$dll") calls maths library routines:"
  printf '%s\n' "$calls" | head -20
  exit 1
fi
if ! printf '%s\n' "$code" | grep -q 'sqrtsd'; then
  echo "$(basename "$dll"): no sqrtsd instruction found"
  exit 1
fi
echo "$(basename "$dll"): no maths library calls, square roots in sqrtsd"
