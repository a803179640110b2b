#!/usr/bin/env bash
# Runs every built benchmark of a build tree: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 ${BENCH_ARGS:-}
done
[ "$found" -eq 1 ] || { echo "no benchmarks built in $build" >&2; exit 1; }
