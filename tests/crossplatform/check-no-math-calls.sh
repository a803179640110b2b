#!/usr/bin/env bash
# check-no-math-calls.sh OBJDUMP LIBRARY SQRT: the library calls no maths
# library routine whose last bit may differ between platforms, its square
# roots are the processor's SQRT instruction (sqrtsd on x86-64, fsqrt on
# 64-bit ARM), and no multiply and add was fused into one rounding.
set -u
objdump=$1 library=$2 sqrt=$3
code=$("$objdump" -d "$library") || { echo "$objdump -d $library failed"; exit 2; }
calls=$(printf '%s\n' "$code" |
  grep -E '(call|bl|b|jmp)[q]?[[:space:]].*<_?_?(sqrt|pow|cbrt|exp|log|sin|cos|tan|atan|hypot|fma)[a-z0-9_]*(@plt)?>' || true)
if [ -n "$calls" ]; then
  echo "$(basename "$library") calls maths library routines:"
  printf '%s\n' "$calls" | head -20
  exit 1
fi
if ! printf '%s\n' "$code" | grep -qE "[[:space:]]$sqrt[[:space:]]"; then
  echo "$(basename "$library"): no $sqrt instruction found"
  exit 1
fi
fused=$(printf '%s\n' "$code" |
  grep -E $'\t(vfn?m(add|sub)[a-z0-9]*|fn?m(add|sub)|fml[as])[[:space:]]' || true)
if [ -n "$fused" ]; then
  echo "$(basename "$library") fuses multiplies and adds:"
  printf '%s\n' "$fused" | head -20
  exit 1
fi
echo "$(basename "$library"): no maths library calls, square roots in $sqrt, no fused multiply-add"
