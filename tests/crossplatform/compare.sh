#!/usr/bin/env bash
# Runs the same pseudo-random calls on Linux and on Windows (under wine,
# through tests/windows/wine-run.sh) and fails on any difference.
#
#   compare.sh LINUX_HOST WINDOWS_HOST.exe [LEVELS CURVES BLOCKS]
#
# Exits 77 (skipped) when the Windows host has not been built (make win).
# On a difference, prints the first differing lines and the cases of that
# thousand one by one, so the case itself is named.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
linux=$1 windows=$2
shift 2
counts=("$@")
if [ ! -f "$windows" ]; then
  echo "crossplatform: $windows not built (make win); skipped"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

started=$(date +%s)
"$linux" "${counts[@]}" >"$out/linux" || { echo "crossplatform: the Linux host failed"; exit 1; }
VORNEL_WINE_RUN_SECONDS=${VORNEL_WINE_RUN_SECONDS:-240} \
  bash "$here/../windows/wine-run.sh" "$windows" "${counts[@]}" >"$out/windows.crlf"
status=$?
[ $status -eq 0 ] || { echo "crossplatform: the Windows host failed (status $status)"; exit 1; }
tr -d '\r' <"$out/windows.crlf" >"$out/windows"

lines=$(wc -l <"$out/linux")
if [ "$lines" -eq 0 ]; then
  echo "crossplatform: no output"
  exit 1
fi
if cmp -s "$out/linux" "$out/windows"; then
  echo "crossplatform: Linux and Windows agree bit for bit on all $lines digests" \
       "($(( $(date +%s) - started )) s)"
  exit 0
fi
echo "crossplatform: Linux and Windows differ:"
diff "$out/linux" "$out/windows" | head -20
echo "(rerun one host with --each to name the cases)"
exit 1
