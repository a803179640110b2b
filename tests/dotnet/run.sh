#!/usr/bin/env bash
# The .NET suite under Mono: the C host's pseudo-random calls (whose output
# the NUnit suite must give again through the binding), the export lists of
# the .def files and of the cross-built DLLs, the NUnit run, and the example
# host, whose property file must be the C host's. Ends with the line
# "N passed, N failed".
#
#   run.sh TESTS_DIR DOTNET_DIR XHOST NUNIT_CONSOLE [BUILD_WIN OBJDUMP]
set -euo pipefail
tests=$1 dotnet=$2 xhost=$3 nunit=$4 build_win=${5:-} objdump=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$tests/run
rm -rf "$work"
mkdir -p "$work"

counts="2000 1000 1000"
# shellcheck disable=SC2086
"$xhost" $counts >"$work/xhost.txt"

# MODULE NAME lines: from each .def file's LIBRARY and EXPORTS.
def_exports() {
  awk '/^LIBRARY/ {m = $2} /^ +[A-Za-z_]/ && m != "" && $1 != "EXPORTS" {print m, $1}' "$@" | sort
}
def_exports "$source_dir/frame/vornel.def" "$source_dir/units/vornel_units.def" >"$work/exports-def.txt"
lists=$work/exports-def.txt
# The same from the DLLs' export tables, where the Windows tree is built.
if [ -n "$objdump" ] && [ -f "$build_win/Vornel.dll" ] && [ -f "$build_win/vornel_units.dll" ]; then
  for dll in "$build_win/Vornel.dll" "$build_win/vornel_units.dll"; do
    module=$(basename "$dll" .dll)
    "$objdump" -p "$dll" | awk -v m="$module" '
      /^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
      on && /^\t\[ *[0-9]+\]/ {print m, $NF; next}
      on && !/^\t/ {on = 0}'
  done | sort >"$work/exports-dll.txt"
  lists=$lists:$work/exports-dll.txt
else
  echo "dotnet: no cross-built DLLs in $build_win (make win): their export tables are not read"
fi

export VORNEL_XHOST_COUNTS=$counts VORNEL_XHOST_OUTPUT=$work/xhost.txt
export VORNEL_WORDS_HPP=$source_dir/include/vornel/words.hpp VORNEL_EXPORTS=$lists
export MONO_PATH=$dotnet
unset LD_LIBRARY_PATH
status=0
(cd "$work" && "$nunit" -nologo -noshadow -nothread -domain=None -process=Single \
  -result="$work/TestResult.xml" "$tests/Vornel.Net.Tests.dll" >"$work/nunit.txt" 2>&1) || status=$?
summary=$(grep -E '^Tests run: ' "$work/nunit.txt" || true)
if [ -z "$summary" ]; then
  cat "$work/nunit.txt"
  echo "0 passed, 1 failed"
  exit 1
fi
number() { sed -n "s/.*$1: \([0-9]*\).*/\1/p" <<<"$summary"; }
run=$(number "Tests run") errors=$(number Errors) failures=$(number Failures)
failed=$((errors + failures))
passed=$((run - failed))
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  sed -n '/^Errors and Failures:/,/^Tests Not Run:/p' "$work/nunit.txt"
  [ "$failed" -ne 0 ] || failed=1
fi

# The example host writes what examples/host.c writes.
(cd "$work" && mono "$dotnet/VornelHost.exe" host.psf >/dev/null) &&
  cmp "$work/host.psf" "$source_dir/tests/dist/consumer.psf" &&
  passed=$((passed + 1)) || { echo "examples/Host.cs: its file is not the C host's"; failed=$((failed + 1)); }

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
