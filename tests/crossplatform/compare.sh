#!/usr/bin/env bash
# Runs the same pseudo-random calls on x86-64 Linux and on another platform
# and fails on any difference: Windows under wine (through
# tests/windows/wine-run.sh), 64-bit ARM Linux under qemu's user-mode
# emulator, as cmake/aarch64-linux-gnu.cmake runs its tests.
#
#   compare.sh windows|aarch64 LINUX_HOST OTHER_HOST [LEVELS CURVES BLOCKS]
#
# Exits 77 (skipped) when the other host has not been built (make win,
# make arm). On a difference, prints the first differing lines; rerun both
# hosts with --each to name the case.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
platform=$1 linux=$2 other=$3
shift 3
counts=("$@")
case $platform in
windows) name=Windows build="make win" ;;
aarch64) name=aarch64 build="make arm" ;;
*) echo "usage: compare.sh windows|aarch64 LINUX_HOST OTHER_HOST [LEVELS CURVES BLOCKS]" >&2; exit 2 ;;
esac
if [ ! -f "$other" ]; then
  echo "crossplatform: $other not built ($build); skipped"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

started=$(date +%s)
"$linux" "${counts[@]}" >"$out/linux" || { echo "crossplatform: the Linux host failed"; exit 1; }
case $platform in
windows)
  VORNEL_WINE_RUN_SECONDS=${VORNEL_WINE_RUN_SECONDS:-240} \
    bash "$here/../windows/wine-run.sh" "$other" "${counts[@]}" >"$out/other.crlf"
  status=$?
  tr -d '\r' <"$out/other.crlf" >"$out/other"
  ;;
aarch64)
  timeout 240 qemu-aarch64 -L /usr/aarch64-linux-gnu "$other" "${counts[@]}" >"$out/other"
  status=$?
  ;;
esac
[ $status -eq 0 ] || { echo "crossplatform: the $name host failed (status $status)"; exit 1; }

lines=$(wc -l <"$out/linux")
if [ "$lines" -eq 0 ]; then
  echo "crossplatform: no output"
  exit 1
fi
if cmp -s "$out/linux" "$out/other"; then
  echo "crossplatform: Linux and $name agree bit for bit on all $lines digests" \
       "($(( $(date +%s) - started )) s)"
  exit 0
fi
echo "crossplatform: Linux and $name differ:"
diff "$out/linux" "$out/other" | head -20
echo "(rerun both hosts with --each to name the cases)"
exit 1
