#!/usr/bin/env bash
# Instructions per UUWRITEPSF block (kind 32, 41 records), counted by
# callgrind inside the routine (its callees and the unit's code included),
# on a capture unit and on a file unit:
#   bench/psf_instructions.sh [BUILD_DIR [OTHER_LIB_DIR...]]
# Each OTHER_LIB_DIR holding another build's libVornel.so and
# libvornel_units.so is counted beside it with the same driver, for a
# side-by-side comparison. INSTR_BLOCKS blocks per run (default 2000).
set -euo pipefail
build=${1:-build}
shift || true
blocks=${INSTR_BLOCKS:-2000}
driver="$build/bench/count_blocks"
[ -x "$driver" ] || { echo "psf_instructions: $driver not built (make bench builds it)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-44s %-8s %12s\n' libraries unit "instr/block"
for libs in "$build:$build/units" "$@"; do
  for unit in capture file; do
    f="$out/cg"
    LD_LIBRARY_PATH="$libs" valgrind --tool=callgrind --toggle-collect=UUWRITEPSF \
      --callgrind-out-file="$f" "$driver" "$unit" "$blocks" "$out/file.psf" >/dev/null 2>"$out/log" ||
      { cat "$out/log" >&2; exit 1; }
    total=$(awk '/^summary:/ {print $2}' "$f")
    printf '%-44s %-8s %12d\n' "${libs%%:*}" "$unit" $(( (total + blocks / 2) / blocks ))
  done
done
