#!/usr/bin/env bash
# no_routine_copies.sh NM TOOL: fails when the tool defines one of the three
# entry points or their bodies itself: it must call the shared library's.
set -euo pipefail
nm=$1
tool=$2
own=$("$nm" -C --defined-only "$tool" |
  grep -E ' (QQPTHXCURVE|QQPTHXCURVEPP|UUWRITEPSF|vornel::(qqpthxcurve|qqpthxcurvepp|uuwritepsf))(\(|$)' || true)
if [ -n "$own" ]; then
  echo "$tool holds routines of its own instead of calling libVornel's:" >&2
  echo "$own" >&2
  exit 1
fi
called=$("$nm" -D --undefined-only "$tool")
for name in QQPTHXCURVE QQPTHXCURVEPP UUWRITEPSF; do
  grep -qx " *U $name" <<<"$called" ||
    { echo "$tool does not call $name from the shared library" >&2; exit 1; }
done
echo "the tool calls the library's three routines"
