#!/usr/bin/env bash
# psf show on input it cannot read twice: a pipe is kept for the second
# reading up to 64 MiB and refused past that (exit 2), a pipe within it
# comes back as the file does.
#
#   bash tests/long/tool_show_stream.sh [BUILD_DIR]      (make check-long runs it)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tool="$build/tools/vornel"
[ -x "$tool" ] || { echo "tool_show_stream.sh: $tool not built (make build)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$tool" psf sample -o "$scratch/sample.psf"
# About 70 MiB of sound blocks: the sample, 13,000 times over.
for i in $(seq 1 13000); do cat "$scratch/sample.psf"; done >"$scratch/big.psf"
status=0
cat "$scratch/big.psf" | "$tool" psf show --json /dev/stdin >"$scratch/out" 2>"$scratch/err" || status=$?
if [ $status -ne 2 ] || [ -s "$scratch/out" ] || ! grep -q "more than 64 MiB that cannot be read twice" "$scratch/err"; then
  echo "FAIL: a 70 MiB pipe gives exit $status: $(cat "$scratch/err")"
  exit 1
fi
# Within the limit a pipe reads as the file.
head -c $((5349 * 6000)) "$scratch/big.psf" >"$scratch/part.psf"
"$tool" psf show --json "$scratch/part.psf" >"$scratch/file.json"
cat "$scratch/part.psf" | "$tool" psf show --json /dev/stdin >"$scratch/pipe.json"
cmp -s "$scratch/file.json" "$scratch/pipe.json" || { echo "FAIL: a 30 MiB pipe shows otherwise than the file"; exit 1; }
echo "psf show: a pipe past 64 MiB refused, one within it read as the file"
