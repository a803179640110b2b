#!/usr/bin/env bash
# The Windows release archive of this build, taken as a user takes it: made
# by scripts/dist.sh, checked against its SHA-256 list, unpacked into a
# scratch folder; the C example host is linked with the mingw toolchain
# against the archive's Vornel.lib and vornel_units.lib alone, which proves
# them usable import libraries, and run under wine beside the archive's
# DLLs. Its property file must equal the Linux host's, byte for byte. The
# README's mingw lines for the three example hosts run as written.
#
#   windows.sh BUILD_WIN SCRATCH CC VERSION
set -euo pipefail
build=$1 scratch=$2 cc=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
wine_run=$source_dir/tests/windows/wine-run.sh
name=vornel-$version-windows-x86_64
objdump=${cc%gcc}objdump

rm -rf "$scratch"
mkdir -p "$scratch"
bash "$source_dir/scripts/dist.sh" windows "$build" "$scratch/dist" >/dev/null
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS)

if unzip -Z1 "$scratch/dist/$name.zip" | grep -v "^$name/"; then
  echo "members outside $name/"; exit 1
fi
mkdir "$scratch/unpacked"
unzip -q "$scratch/dist/$name.zip" -d "$scratch/unpacked"
tree=$scratch/unpacked/$name
for f in README.md LICENSE CHANGELOG.md bin/Vornel.dll bin/vornel_units.dll bin/vornel.exe \
         lib/Vornel.lib lib/vornel_units.lib lib/libVornel.dll.a lib/libvornel_units.dll.a \
         lib/vornel.def lib/vornel_units.def include/vornel/vornel.h include/vornel/units.h include/vornel/psf_layout.h \
         examples/water.json examples/propane_butane.json examples/wet_stream.json \
         examples/host.c examples/host.cpp examples/host.f90 \
         fortran/vornel.f90 docs/cli.md docs/cpp.md docs/fortran.md docs/python.md; do
  [ -f "$tree/$f" ] || { echo "not in the archive: $f"; exit 1; }
done

# The .NET binding beside the DLLs, where the tree built it.
if grep -q '^VORNEL_MCS:FILEPATH=/' "$build/CMakeCache.txt"; then
  [ -f "$tree/bin/Vornel.Net.dll" ] || { echo "not in the archive: bin/Vornel.Net.dll"; exit 1; }
  cmp "$tree/bin/Vornel.Net.dll" "$build/dotnet/Vornel.Net.dll"
fi

# Only the archive's headers and .lib files: no -L, so neither the build
# tree nor the mingw .dll.a import libraries can stand in.
"$cc" -std=c99 -Wall -Wextra -Werror -I"$tree/include" -o "$tree/bin/consumer.exe" \
  "$tree/examples/host.c" "$tree/lib/Vornel.lib" "$tree/lib/vornel_units.lib"
imports=$("$objdump" -p "$tree/bin/consumer.exe" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' |
  grep -i vornel | sort | tr '\n' ' ')
[ "$imports" = "Vornel.dll vornel_units.dll " ] || { echo "consumer.exe imports '$imports'"; exit 1; }

# The host stands beside the DLLs, where the Windows loader looks first; it
# writes into its own folder, and a run is bounded in time by wine-run.sh.
(cd "$tree/bin" && timeout -k 10 200 bash "$wine_run" ./consumer.exe consumer.psf)
cmp "$tree/bin/consumer.psf" "$here/consumer.psf"

# The README's mingw lines, run as written in the unpacked zip: the C, C++
# and Fortran example hosts start under wine beside the DLLs, with nothing
# of mingw's runtimes there, and pass their own checks.
/usr/bin/python3 "$here/snippets.py" "$tree/README.md" sh "x86_64-w64-mingw32-g++" >"$scratch/mingw.sh"
(cd "$tree" && find . -type f | sort) >"$scratch/before.txt"
(cd "$tree" && bash -eu "$scratch/mingw.sh")
# They add the three hosts and the Fortran module beside its source, and
# nothing else (no vornel.mod at the top of the unpacked zip).
(cd "$tree" && find . -type f | sort) >"$scratch/after.txt"
added=$(comm -13 "$scratch/before.txt" "$scratch/after.txt" | tr '\n' ' ')
[ "$added" = "./bin/host.exe ./bin/host_cpp.exe ./bin/host_f90.exe ./fortran/vornel.mod " ] ||
  { echo "the README's mingw lines added: $added"; exit 1; }
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libgfortran-5.dll; do
  [ ! -e "$tree/bin/$dll" ] || { echo "$dll is in the unpacked bin/"; exit 1; }
done
for host in host host_cpp host_f90; do
  [ -f "$tree/bin/$host.exe" ] || { echo "the README's mingw lines made no bin/$host.exe"; exit 1; }
  (cd "$tree/bin" && timeout -k 10 200 bash "$wine_run" "./$host.exe" "$host.psf" >"$scratch/$host.out") ||
    { echo "bin/$host.exe did not run as documented:"; cat "$scratch/$host.out"; exit 1; }
done
cmp "$tree/bin/host.psf" "$here/consumer.psf"

got=$(cd "$tree/bin" && timeout -k 10 200 bash "$wine_run" ./vornel.exe --version | tr -d '\r')
[ "$got" = "vornel $version" ] || { echo "vornel.exe --version gives '$got'"; exit 1; }
# The tool finds the examples beside its own folder, as they are unpacked,
# whatever the current folder is.
mkdir "$scratch/elsewhere"
demo=$(cd "$scratch/elsewhere" && timeout -k 10 200 bash "$wine_run" "$tree/bin/vornel.exe" demo | tr -d '\r')
grep -qF "examples in " <<<"$demo" && grep -qF "$name\\examples" <<<"$demo" ||
  { echo "vornel.exe demo did not use the unpacked examples:"; echo "$demo"; exit 1; }
cmp "$scratch/elsewhere/out/sample.psf" "$source_dir/tests/psf/sample_nrow11.psf"
echo "windows release archive: as on Linux"
