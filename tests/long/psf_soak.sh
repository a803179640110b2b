#!/usr/bin/env bash
# 300,000 random header and table blocks, in two runs of their own seeds,
# through psf write, check, show --json and write again (make test runs
# 4,000 of them, psf_soak_short).
#
#   bash tests/long/psf_soak.sh [BUILD_DIR]      (make check-long runs it)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tool="$build/tools/vornel"
[ -x "$tool" ] || { echo "psf_soak.sh: $tool not built (make build)" >&2; exit 2; }
/usr/bin/python3 "$root/tests/long/psf_soak.py" --tool "$tool" --blocks 200000 --seed 1
/usr/bin/python3 "$root/tests/long/psf_soak.py" --tool "$tool" --blocks 100000 --seed 2
