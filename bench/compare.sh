#!/usr/bin/env bash
# Side-by-side timing of QQPTHXCURVE against an older commit:
#   bench/compare.sh OLD_COMMIT [ROUNDS]
# Builds the shared library of OLD_COMMIT (from `git archive`, in
# build-compare/OLD_COMMIT) and of the work tree (build/), then times both
# in one process, alternating them, on the three benchmark tables. Fails
# when the two give different outputs for any table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old=${1:?usage: bench/compare.sh OLD_COMMIT [ROUNDS]}
rounds=${2:-41}
jobs=${JOBS:-4}
rev=$(git -C "$root" rev-parse --short "$old^{commit}")
dir="$root/build-compare/$rev"

if [ ! -f "$dir/build/libVornel.so" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git -C "$root" archive "$rev" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DVORNEL_TESTS=OFF >/dev/null
  cmake --build "$dir/build" --target Vornel -j"$jobs" -- --no-print-directory >/dev/null
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target Vornel side_by_side -j"$jobs" -- --no-print-directory >/dev/null

echo "old: $rev   new: work tree at $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . || echo ' + changes')"
"$root/build/bench/side_by_side" "$dir/build/libVornel.so" "$root/build/libVornel.so" "$rounds"
