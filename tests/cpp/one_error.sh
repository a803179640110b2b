#!/usr/bin/env bash
# A header compiled in a language or standard it does not support stops
# with one error, and that error names what the header needs.
#
#   one_error.sh NEEDS COMPILER ARGS...
set -u
needs=$1
shift
out=$("$@" 2>&1)
status=$?
errors=$(grep -E '(error|Error)[: ]' <<<"$out" | grep -v '^ *[0-9]* | ' || true)
count=$(grep -c . <<<"$errors")
if [ $status -eq 0 ]; then
  echo "FAIL: compiles: $*"; exit 1
fi
if [ "$count" -ne 1 ] || ! grep -qF "needs $needs" <<<"$errors"; then
  echo "FAIL: expected one error saying 'needs $needs', got $count:"
  echo "$out"
  exit 1
fi
