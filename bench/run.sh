#!/usr/bin/env bash
# Runs every built benchmark of a build tree: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
found=0
# Debian builds libbenchmark without NDEBUG, and every program then warns
# "Library was built as DEBUG. Timings may be affected." That concerns the
# benchmark library's own code, which runs between the timed batches; the
# timed loops are inline code of the programs, built with this tree's
# flags. The line is dropped, and what it means said once.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
note_shown=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  if [ $note_shown -eq 0 ]; then
    echo "(Debian's Google Benchmark calls itself a DEBUG build: that is its own code between"
    echo " the timed batches; the code measured is built as ${build_type:-configured})"
    note_shown=1
  fi
  echo "== $(basename "$b")"
  { "$b" --benchmark_min_time=0.2 ${BENCH_ARGS:-} 2>&1 1>&3 |
    sed '/Library was built as DEBUG/d' >&2; } 3>&1
done
if [ -f "$build/libVornel.so" ] && [ -x /usr/bin/python3 ]; then
  found=1
  echo "== python_refine"
  here=$(cd "$(dirname "$0")/.." && pwd)
  VORNEL_LIBRARY_PATH="$build:$build/units" PYTHONPATH="$here/python" \
    /usr/bin/python3 "$here/bench/python_refine.py"
fi
[ "$found" -eq 1 ] || { echo "no benchmarks built in $build" >&2; exit 1; }
