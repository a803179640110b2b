#!/usr/bin/env bash
# venv_install.sh BUILD_DIR SOURCE_DIR
# pip-installs the checkout into a fresh venv (the native parts taken from
# BUILD_DIR, no network) and runs installed_check.py there, venv and working
# directory both outside the checkout, with none of the variables that point
# at a build.
set -euo pipefail
build=$1 src=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vornel-venv.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/elsewhere"
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
VORNEL_BUILD_DIR="$build" "$scratch/venv/bin/python" -m pip install -q --no-cache-dir \
  --no-build-isolation --no-index "$src"
cp "$src/python/tests/installed_check.py" "$scratch/elsewhere/"
cd "$scratch/elsewhere"
env -u VORNEL_LIBRARY_PATH -u VORNEL_TOOL -u PYTHONPATH -u LD_LIBRARY_PATH \
  "$scratch/venv/bin/python" installed_check.py "$src/CMakeLists.txt" "$scratch/venv"
