#!/bin/bash
# A million boundary-seeking curve tables, and as many pressure-level cases,
# against the Python model, split across LONG_JOBS processes (4 by default).
# Needs the plain build in BUILD (build by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$here/build}
export VORNEL_LIBRARY_PATH="$build:$build/units"
export PYTHONPATH="$here/python"
export PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 "$here/python/tests/boundaries.py" \
  --tables "${LONG_TABLES:-1000000}" --workers "${LONG_JOBS:-4}" --seed "${LONG_SEED:-1}"
