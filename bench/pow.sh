#!/usr/bin/env bash
# The power function against the C library's pow, and QQPTHXCURVEPP with 3,
# 4 and 5 levels on either: nanoseconds per call from Google Benchmark, then
# instructions per call from callgrind, in one run: bench/pow.sh [BUILD_DIR]
#
# POW_CALLS calls per case under callgrind (default 20000), POW_MIN_TIME
# seconds per timing (0.3).
set -euo pipefail
build=${1:-build}
calls=${POW_CALLS:-20000}
bench="$build/bench/bench_pow"
[ -x "$bench" ] || { echo "pow.sh: $bench not built (make bench builds it)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "pow.sh: valgrind not found" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# 64 calls per benchmark iteration: the items rate is calls per second.
# The best of POW_REPEAT runs of each case (5), the one least disturbed by
# whatever else the machine runs; the runs of all cases are interleaved,
# so both sides of a comparison see the same machine.
"$bench" --benchmark_min_time=${POW_MIN_TIME:-0.3} --benchmark_repetitions=${POW_REPEAT:-5} \
  --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/times.json"
"$bench" list >"$out/cases"
/usr/bin/python3 - "$out/times.json" "$out/cases" <<'PY' >"$out/ns"
import json, sys
best = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    best[b["run_name"]] = max(best.get(b["run_name"], 0.0), b["items_per_second"])
for name in open(sys.argv[2]).read().split():
    print(name, "%.2f" % (1e9 / best[name]))
PY

printf '%-36s %10s %12s\n' case ns/call instr/call
while read -r name ns; do
  f="$out/callgrind.$(echo "$name" | tr / _)"
  # The loop alone, its callees included; the set-up of the inputs is not.
  valgrind --tool=callgrind --toggle-collect='*power_calls*' --toggle-collect='*level_calls*' \
    --callgrind-out-file="$f" "$bench" count "$name" "$calls" >/dev/null 2>"$out/log" ||
    { cat "$out/log" >&2; exit 1; }
  total=$(awk '/^summary:/ {print $2}' "$f")
  printf '%-36s %10s %12d\n' "$name" "$ns" $(( (total + calls / 2) / calls ))
done <"$out/ns"
