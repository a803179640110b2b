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
if [ -f "$build/libVornel.so" ] && [ -x /usr/bin/python3 ]; then
  found=1
  echo "== python_refine"
  here=$(cd "$(dirname "$0")/.." && pwd)
  VORNEL_LIBRARY_PATH="$build:$build/units" PYTHONPATH="$here/python" \
    /usr/bin/python3 "$here/bench/python_refine.py"
fi
[ "$found" -eq 1 ] || { echo "no benchmarks built in $build" >&2; exit 1; }
