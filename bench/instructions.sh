#!/usr/bin/env bash
# Instructions per QQPTHXCURVE call of the shared library, counted by
# callgrind inside the routine only (its callees included), for the three
# benchmark tables: bench/instructions.sh [BUILD_DIR]
# With them, the floating-point division instructions executed per call
# (bench/divisions.py), and the divisions they make, a lane each.
#
# INSTR_CALLS calls per case (default 200). INSTR_STAGES=1 adds each
# stage's inclusive share per call; the stages are functions of their own
# only in a build configured with -DVORNEL_CURVES_ONE_UNIT=OFF (the default
# build inlines them into the routine), which counts a little more.
set -euo pipefail
build=${1:-build}
calls=${INSTR_CALLS:-200}
counter="$build/bench/count_calls"
[ -x "$counter" ] || { echo "instructions: $counter not built (make bench builds it)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "instructions: valgrind not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The routine's own total, from the file's summary line.
total_of() { awk '/^summary:/ {print $2}' "$1"; }

library=$(readlink -f "$build/libVornel.so")
printf '%-4s %-36s %14s %10s %10s\n' case table "instr/call" "div instr" "divisions"
for c in a b c; do
  f="$out/callgrind.$c"
  valgrind --tool=callgrind --toggle-collect=QQPTHXCURVE --callgrind-out-file="$f" \
    --dump-instr=yes --compress-pos=no --compress-strings=no \
    "$counter" "$c" "$calls" >/dev/null 2>"$out/log.$c" ||
    { cat "$out/log.$c" >&2; exit 1; }
  what=$("$counter" "$c" 1 >/dev/null; case $c in a) echo "six-point example, NTARGET 12";;
    b) echo "5 levels x 20 points, NTARGET 24";; c) echo "5 levels x 6 points, NTARGET 24";; esac)
  total=$(total_of "$f")
  read -r divs lanes _ < <(python3 "$(dirname "$0")/divisions.py" "$f" "$library" "$calls")
  printf '%-4s %-36s %14d %10s %10s\n' "$c" "$what" $(( (total + calls / 2) / calls )) "$divs" "$lanes"
  if [ "${INSTR_STAGES:-0}" = 1 ]; then
    # Inclusive instructions per call of each stage function.
    callgrind_annotate --inclusive=yes --threshold=100 "$f" 2>/dev/null |
      awk -v calls="$calls" '/libVornel/ && /vornel::/ {
        n = $1; gsub(",", "", n)
        name = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", name); sub(/ \[.*$/, "", name)
        sub(/^[^ ]*:vornel::/, "", name); sub(/\(.*$/, "", name)
        printf "     %10.0f  %s\n", n / calls, name }'
  fi
done
