#!/bin/bash
# Mutation runner: lists every small change to the library that the quick
# suites do not catch. Options: see `tests/mutation/run.sh --help`.
exec /usr/bin/python3 "$(dirname "$0")/mutate.py" "$@"
