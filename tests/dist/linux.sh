#!/usr/bin/env bash
# The Linux release archive of this build, taken as a user takes it: made by
# scripts/dist.sh, checked against its SHA-256 list, unpacked into a scratch
# folder, and a C host built and run against the unpacked tree alone,
# through the CMake package and through pkg-config.
#
#   linux.sh BUILD SCRATCH CC CMAKE PKG_CONFIG VERSION ARCH [TOOLCHAIN EMULATOR...]
#
# A build for another processor (ARCH aarch64) is given its toolchain file,
# with which the hosts are built, and its user-mode emulator (qemu), under
# which they and the unpacked tool run. The documented build lines of the
# README and docs/ are for the build machine's compilers and run only in
# the native case.
set -euo pipefail
build=$1 scratch=$2 cc=$3 cmake=$4 pkgconfig=$5 version=$6 arch=$7
toolchain=${8:-}
emulator=("${@:9}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
name=vornel-$version-linux-$arch

# run PROGRAM ARGS...: PROGRAM on the archive's processor.
run() { "${emulator[@]}" "$@"; }
# loaded PROGRAM: the libraries the loader finds for PROGRAM, as ldd shows
# them.
loaded() {
  if [ ${#emulator[@]} -eq 0 ]; then
    ldd "$1"
  else
    "${emulator[@]}" -E LD_TRACE_LOADED_OBJECTS=1 "$1"
  fi
}

rm -rf "$scratch"
mkdir -p "$scratch"
bash "$source_dir/scripts/dist.sh" linux "$build" "$scratch/dist" >/dev/null
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS)

# Calls into one folder add up, as `make dist` makes the archives: a second
# call replaces its archive's line (here made wrong first), keeps the line
# of another archive still in the folder and drops that of one removed.
other=vornel-$version-other.tar.gz
(
  cd "$scratch/dist"
  echo other >"$other"
  { sed "s/^[0-9a-f]*/$(printf '0%.0s' {1..64})/" SHA256SUMS; sha256sum "$other"
    echo "$(printf '1%.0s' {1..64})  vornel-$version-removed.tar.gz"; } >SHA256SUMS.new
  mv SHA256SUMS.new SHA256SUMS
)
bash "$source_dir/scripts/dist.sh" linux "$build" "$scratch/dist" >/dev/null
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS)
listed=$(awk '{print $2}' "$scratch/dist/SHA256SUMS" | tr '\n' ' ')
[ "$listed" = "$name.tar.gz $other " ] || { echo "SHA256SUMS after a second call lists: $listed"; exit 1; }
rm "$scratch/dist/$other"

# Everything under one top folder named after the release.
if tar -tzf "$scratch/dist/$name.tar.gz" | grep -v "^$name/"; then
  echo "members outside $name/"; exit 1
fi
mkdir "$scratch/unpacked"
tar -xzf "$scratch/dist/$name.tar.gz" -C "$scratch/unpacked"
tree=$scratch/unpacked/$name
for f in README.md LICENSE CHANGELOG.md include/vornel/vornel.h include/vornel/units.h include/vornel/psf_layout.h \
         bin/vornel lib/cmake/Vornel/VornelConfig.cmake lib/cmake/Vornel/VornelConfigVersion.cmake \
         lib/pkgconfig/vornel.pc share/vornel/examples/water.json \
         share/vornel/examples/propane_butane.json share/vornel/examples/wet_stream.json \
         share/vornel/examples/host.cpp \
         share/vornel/examples/host.f90 share/vornel/examples/host.c share/vornel/fortran/vornel.f90 \
         docs/cli.md docs/cpp.md docs/fortran.md docs/python.md; do
  [ -f "$tree/$f" ] || { echo "not in the archive: $f"; exit 1; }
done
grep -q "^## $version" "$tree/CHANGELOG.md" || { echo "CHANGELOG.md has no entry for $version"; exit 1; }
# The Python package that the README's table lists, usable from the
# unpacked tree as it says.
python_dir=$(echo "$tree"/lib/python3.*/dist-packages)
[ -f "$python_dir/vornel/__init__.py" ] || { echo "not in the archive: lib/python3.X/dist-packages/vornel"; exit 1; }
# It loads the archive's own libraries, so only a Python of the archive's
# processor can run it: the build machine's runs it for a native archive.
if [ ${#emulator[@]} -eq 0 ]; then
  (cd "$scratch" && env -u VORNEL_LIBRARY_PATH -u VORNEL_TOOL -u LD_LIBRARY_PATH PYTHONPATH="$python_dir" \
    /usr/bin/python3 -c 'import vornel; assert len(vornel.pressure_levels(1e6, 1e5)) == 5') ||
    { echo "the archive's Python package does not work from the unpacked tree"; exit 1; }
fi

# Each library: the file of the full version, the SONAME link to it and the
# unversioned link that hosts load by name; the SONAME names the link.
soversion=$(sed -n 's/^CMAKE_PROJECT_VERSION_MAJOR:STATIC=//p' "$build/CMakeCache.txt")
[ "$soversion" = 0 ] && soversion=0.$(sed -n 's/^CMAKE_PROJECT_VERSION_MINOR:STATIC=//p' "$build/CMakeCache.txt")
for lib in libVornel libvornel_units; do
  [ -f "$tree/lib/$lib.so.$version" ] && [ ! -L "$tree/lib/$lib.so.$version" ] ||
    { echo "no file lib/$lib.so.$version"; exit 1; }
  [ "$(readlink "$tree/lib/$lib.so.$soversion")" = "$lib.so.$version" ] ||
    { echo "lib/$lib.so.$soversion is not a link to $lib.so.$version"; exit 1; }
  [ "$(readlink "$tree/lib/$lib.so")" = "$lib.so.$soversion" ] ||
    { echo "lib/$lib.so is not a link to $lib.so.$soversion"; exit 1; }
  soname=$(readelf -d "$tree/lib/$lib.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$lib.so.$soversion" ] || { echo "$lib: SONAME is '$soname'"; exit 1; }
done
bash "$source_dir/tests/host/check_exports.sh" "$tree/lib/libVornel.so" "$tree/lib/libvornel_units.so"

# Nothing may come from the build tree or the environment.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH
# check_linked PROGRAM: PROGRAM binds to the ABI versions of both libraries
# and the loader finds them in the unpacked tree.
check_linked() {
  local needed lib resolved
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep vornel -i | sort | tr '\n' ' ')
  [ "$needed" = "libVornel.so.$soversion libvornel_units.so.$soversion " ] ||
    { echo "$(basename "$1") needs '$needed'"; exit 1; }
  for lib in libVornel libvornel_units; do
    resolved=$(loaded "$1" | sed -n "s/^[[:space:]]*$lib\.so\.[0-9.]* => \([^ ]*\).*/\1/p")
    resolved=$(readlink -f -- "$resolved" || true)
    case $resolved in
    "$(readlink -f -- "$tree")"/lib/*) ;;
    *) echo "$(basename "$1") finds $lib at '$resolved', not in the unpacked tree"; exit 1 ;;
    esac
  done
}

echo "== find_package(Vornel $version)"
"$cmake" -S "$here/consumer" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$tree" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
  -DCMAKE_C_COMPILER="$cc" -DVORNEL_REQUIRED_VERSION="$version" \
  -DVORNEL_HOST_C="$tree/share/vornel/examples/host.c" >/dev/null
"$cmake" --build "$scratch/cmake-build" >/dev/null
check_linked "$scratch/cmake-build/consumer"
run "$scratch/cmake-build/consumer" "$scratch/cmake.psf"
cmp "$scratch/cmake.psf" "$here/consumer.psf"

echo "== pkg-config vornel"
export PKG_CONFIG_LIBDIR=$tree/lib/pkgconfig
[ "$("$pkgconfig" --modversion vornel)" = "$version" ] || { echo "vornel.pc: version is not $version"; exit 1; }
# No run path of our own: the one vornel.pc gives must do.
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$scratch/pc-consumer" "$tree/share/vornel/examples/host.c" \
  $("$pkgconfig" --cflags --libs vornel)
check_linked "$scratch/pc-consumer"
run "$scratch/pc-consumer" "$scratch/pc.psf"
cmp "$scratch/pc.psf" "$here/consumer.psf"
unset PKG_CONFIG_LIBDIR

# The README's and the docs' own lines, as written.
if [ -z "$toolchain" ]; then
  bash "$here/snippets.sh" "$tree" "$scratch/snippets"
  check_linked "$scratch/snippets/readme-pc/host"
fi

# The .NET binding, where the tree built it: beside the libraries with its
# map for Mono; on this processor the guide's build lines for a host, run
# as written, and the example host, with the assembly from the archive.
if [ -f "$build/dotnet/Vornel.Net.dll" ]; then
  for f in lib/Vornel.Net.dll lib/Vornel.Net.dll.config docs/dotnet.md; do
    [ -f "$tree/$f" ] || { echo "not in the archive: $f"; exit 1; }
  done
  grep -q "target=\"libvornel_units.so.$soversion\"" "$tree/lib/Vornel.Net.dll.config" ||
    { echo "lib/Vornel.Net.dll.config does not map vornel_units to libvornel_units.so.$soversion"; exit 1; }
  if [ ${#emulator[@]} -eq 0 ] && command -v mono >/dev/null; then
    echo "== docs/dotnet.md: a host against the unpacked archive"
    d=$scratch/dotnet
    mkdir -p "$d"
    /usr/bin/python3 "$here/snippets.py" "$tree/docs/dotnet.md" csharp "static class Example" >"$d/host.cs"
    /usr/bin/python3 "$here/snippets.py" "$tree/docs/dotnet.md" sh "mcs -r:" |
      sed "s|/path/to/vornel-VERSION-linux-x86_64|$tree|g" >"$d/build.sh"
    (cd "$d" && bash -eu build.sh >"$d/out.txt")
    [ "$(wc -l <"$d/out.txt")" = 12 ] || { echo "the guide's host printed no 12 points:"; cat "$d/out.txt"; exit 1; }
    grep -q '^301 My stream ' "$d/stream.psf" || { echo "the guide's host wrote no header"; exit 1; }
    if [ -f "$build/dotnet/VornelHost.exe" ]; then
      cp "$build/dotnet/VornelHost.exe" "$d/"
      (cd "$d" && MONO_PATH=$tree/lib mono VornelHost.exe host.psf >/dev/null)
      cmp "$d/host.psf" "$here/consumer.psf"
    fi
  fi
fi

echo "== the unpacked tool"
[ "$(run "$tree/bin/vornel" --version)" = "vornel $version" ] || { echo "vornel --version is not $version"; exit 1; }
check_linked "$tree/bin/vornel"
# Every guide the tool's help points at is in the archive.
for sub in "" levels curve "psf sample" "psf write" "psf check" "psf show" demo; do
  # shellcheck disable=SC2086
  for doc in $(run "$tree/bin/vornel" $sub --help 2>&1 | grep -o 'docs/[a-z_]*\.md' || true); do
    [ -f "$tree/$doc" ] || { echo "vornel $sub --help points at $doc, which the archive lacks"; exit 1; }
  done
done
(cd "$scratch" && run "$tree/bin/vornel" psf sample -o sample.psf)
cmp "$scratch/sample.psf" "$source_dir/tests/psf/sample_nrow11.psf"
echo "linux $arch release archive: as documented"
