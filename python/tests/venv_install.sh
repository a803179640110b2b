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

# A python3 without wheel and numpy: the install says what is missing and
# what to run, before anything is built.
/usr/bin/python3 -m venv "$scratch/bare"
if VORNEL_BUILD_DIR="$build" "$scratch/bare/bin/python" -m pip install -q --no-cache-dir \
    --no-build-isolation --no-index "$src" >"$scratch/bare.log" 2>&1; then
  echo "pip install into a venv without wheel and numpy succeeded" >&2; exit 1
fi
# It names the Python it ran under, and whom Debian's packages serve.
for want in "lacks wheel and numpy: make the venv with \`/usr/bin/python3 -m venv" \
    "apt-get install python3-wheel python3-numpy" \
    "this Python ($scratch/bare/bin/python, a venv of the Python in /usr)" "serve /usr/bin/python3"; do
  grep -q "$want" "$scratch/bare.log" || {
    echo "pip install without wheel and numpy did not say: $want" >&2
    cat "$scratch/bare.log" >&2; exit 1; }
done

cp "$src/python/tests/installed_check.py" "$scratch/elsewhere/"
cd "$scratch/elsewhere"
env -u VORNEL_LIBRARY_PATH -u VORNEL_TOOL -u PYTHONPATH -u LD_LIBRARY_PATH \
  "$scratch/venv/bin/python" installed_check.py "$src/CMakeLists.txt" "$scratch/venv"
