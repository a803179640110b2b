#!/usr/bin/env bash
# check_imports.sh LIBVORNEL: fails when libVornel.so calls anything from
# the C and C++ runtimes beyond what vornel.h says it calls (memchr,
# memmove, memset, memcpy and std::to_chars; the units library aside).
set -euo pipefail
allowed='^(memchr|memmove|memset|memcpy|_ZSt8to_charsPcS_dSt12chars_formati|vornel_unit_[a-z_]+|__cxa_finalize|__gmon_start__|_ITM_(de)?registerTMCloneTable)$'
extra=$(nm -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//' | grep -Ev "$allowed" || true)
if [ -n "$extra" ]; then
  echo "libVornel.so calls what vornel.h does not say it calls:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "imports ok"
