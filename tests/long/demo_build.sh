#!/bin/bash
# `make demo` builds what the demo runs and nothing else: its own build
# commands (as `make -n demo` prints them) run in a fresh tree must give
# the tool and the libraries, and no test program.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each cmake line without what it does with its output (the build's goes to
# a log, and a failure shows the log's end).
commands=$(make -s -n -C "$here" demo JOBS=4 | grep -E '^cmake ' | sed "s| *>.*\$||; s| -B build | -B $scratch |; s|--build build |--build $scratch |")
[ "$(grep -c -- '--build' <<<"$commands")" = 1 ] || { echo "make demo builds in more than one step:"; echo "$commands"; exit 1; }
(cd "$here" && eval "$commands")
for f in tools/vornel libVornel.so units/libvornel_units.so; do
  [ -e "$scratch/$f" ] || { echo "make demo did not build $f"; exit 1; }
done
built_tests=$(find "$scratch" -path "$scratch/tests/*" -type f -executable -name 'test_*' | head -5)
[ -z "$built_tests" ] || { echo "make demo built test programs:"; echo "$built_tests"; exit 1; }
echo "make demo: the tool and the libraries only"
