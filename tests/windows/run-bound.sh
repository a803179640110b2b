#!/usr/bin/env bash
# A run that passes its time bound is stopped alone: another program
# running in the same wine prefix at that moment finishes as if nothing
# happened.
#
#   run-bound.sh WINE_RUN SLEEPER.exe
set -u
wine_run=$1 sleeper=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

bash "$wine_run" "$sleeper" 12 >"$out" 2>&1 &
other=$!
# Let the other run get going before this one starts and is cut short.
sleep 3
VORNEL_WINE_RUN_SECONDS=3 bash "$wine_run" "$sleeper" 300 >/dev/null 2>&1
status=$?
failed=0
if [ $status -ne 124 ]; then
  echo "FAIL: a run past its bound exits with $status, expected 124"
  failed=1
fi
wait $other
status=$?
if [ $status -ne 0 ] || ! grep -q '^slept 12 s' "$out"; then
  echo "FAIL: the other run in the prefix ended with $status:"
  cat "$out"
  failed=1
fi
exit $failed
