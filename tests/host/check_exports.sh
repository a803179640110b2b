#!/usr/bin/env bash
# check_exports.sh LIBVORNEL LIBUNITS: fails unless each library defines
# exactly its documented dynamic symbols.
set -euo pipefail
defined() { nm -D --defined-only "$1" | awk '{print $3}' | sort; }

want_vornel=$'QQPTHXCURVE\nQQPTHXCURVEPP\nUUWRITEPSF'
got=$(defined "$1")
if [ "$got" != "$want_vornel" ]; then
  echo "libVornel.so defines other symbols than the three entry points:" >&2
  diff <(echo "$want_vornel") <(echo "$got") >&2 || true
  exit 1
fi

extra=$(defined "$2" | grep -v '^vornel_unit_' || true)
if [ -n "$extra" ]; then
  echo "libvornel_units.so defines symbols outside vornel_unit_*:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "exports ok: $(echo $got)"
