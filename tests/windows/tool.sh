#!/usr/bin/env bash
# Smoke test of vornel.exe under wine: what it prints and writes is what the
# Linux tool gives, byte for byte.
#
#   tool.sh VORNEL_EXE VERSION LEVELS_GOLDEN SAMPLE_GOLDEN SCRATCH
#
# LEVELS_GOLDEN is the Linux tool's `levels 1e6 1e5` text, SAMPLE_GOLDEN its
# `psf sample` property file (both are checked against the Linux tool by its
# own tests). The tool's own console text gets the Windows line end, CR LF,
# which is taken off before comparing; property-file records are written in
# binary mode and compared as they are.
set -u
exe=$1 version=$2 levels_golden=$3 sample_golden=$4 scratch=$5
wine_run=$(dirname "$0")/wine-run.sh

rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# run NAME ARGS...: the tool's standard output in $scratch/NAME, its exit
# status in $status.
run() {
  local name=$1
  shift
  bash "$wine_run" "$exe" "$@" >"$scratch/$name" 2>"$scratch/$name.err"
  status=$?
  last=$name
}

# What the last run wrote to standard error, for a failure message.
said() { tr -d '\r' <"$scratch/$last.err"; }

run version --version
[ $status -eq 0 ] || fail "--version exits with $status: $(said)"
got=$(tr -d '\r' <"$scratch/version")
[ "$got" = "vornel $version" ] || fail "--version prints '$got', expected 'vornel $version'"

run levels levels 1e6 1e5
[ $status -eq 0 ] || fail "levels exits with $status: $(said)"
tr -d '\r' <"$scratch/levels" | cmp -s - "$levels_golden" ||
  fail "levels 1e6 1e5 differs from the Linux output: $(tr -d '\r' <"$scratch/levels" | diff - "$levels_golden")"

# The same file through a file unit and through unit 6, standard output.
run sample-file psf sample -o "$scratch/sample.psf"
[ $status -eq 0 ] || fail "psf sample -o exits with $status: $(said)"
cmp "$scratch/sample.psf" "$sample_golden" || fail "psf sample -o differs from the Linux file"
run sample-stdout psf sample
[ $status -eq 0 ] || fail "psf sample exits with $status: $(said)"
cmp "$scratch/sample-stdout" "$sample_golden" || fail "psf sample to standard output differs from the Linux file"

# The file is read back, twice over for show, and comes back byte for byte.
run check psf check "$scratch/sample.psf"
[ $status -eq 0 ] || fail "psf check of the sample exits with $status: $(tr -d '\r' <"$scratch/check")"
run show psf show --json "$scratch/sample.psf"
[ $status -eq 0 ] || fail "psf show --json exits with $status: $(said)"
run rewrite psf write "$scratch/show" -o "$scratch/again.psf"
[ $status -eq 0 ] || fail "psf write of the shown list exits with $status: $(said)"
cmp "$scratch/again.psf" "$sample_golden" || fail "the sample does not come back through psf show --json and psf write"

# Exit statuses reach the caller: 2 for a usage error, 1 for a bad input.
# The missing file is given by an absolute path, which begins with a slash
# on Windows too: it must be read as a file, not as a /option.
run usage levels
[ $status -eq 2 ] || fail "levels without P1 exits with $status, expected 2"
run input curve "$scratch/no-such-table.json"
[ $status -eq 1 ] || fail "curve with a missing file exits with $status, expected 1"
grep -q "no-such-table.json" "$scratch/input.err" || fail "the missing file is not named: $(cat "$scratch/input.err")"

[ $failed -eq 0 ] && echo "vornel.exe under wine: as on Linux"
exit $failed
