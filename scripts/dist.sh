#!/usr/bin/env bash
# Release archives from built trees.
#
#   dist.sh linux BUILD OUT            OUT/vornel-VERSION-linux-ARCH.tar.gz
#   dist.sh windows BUILD_WIN OUT      OUT/vornel-VERSION-windows-x86_64.zip
#   dist.sh nuget BUILD BUILD_WIN OUT  OUT/Vornel.Net.VERSION.nupkg
#   dist.sh all BUILD BUILD_WIN OUT    all three
#
# ARCH is the processor of the Linux build tree's libraries: x86_64 for the
# plain build, aarch64 for the cross build (make arm). Each call also
# updates OUT/SHA256SUMS: the lines of the archives it made are replaced,
# those of other archives still in OUT are kept, so that the calls of one
# release add up (`sha256sum -c SHA256SUMS` checks them all). VERSION is
# the project version that the build trees were configured with; for `all`
# both must agree.
#
# Linux, on either processor: the installed tree (libraries with their SONAME links, headers,
# the tool, the CMake package, the pkg-config file, the examples and
# example hosts, the Fortran module source) with README.md, LICENSE,
# CHANGELOG.md and docs/ at the top.
# Windows: bin/ (Vornel.dll, vornel_units.dll, vornel.exe and the .NET
# binding Vornel.Net.dll), lib/ (the .def files, the .lib import libraries
# and the mingw .dll.a ones), include/, examples/ (flash tables and example
# hosts), fortran/ (the module source), and the same texts and docs/.
# The Linux trees hold the .NET binding in lib/ beside the libraries, with
# its library map for Mono (Vornel.Net.dll.config), when the tree built it.
# NuGet: the binding in lib/net48/, the x86-64 Linux libraries (as
# installed, under their SONAMEs) in runtimes/linux-x64/native/, the DLLs in
# runtimes/win-x64/native/, and build/net48/Vornel.Net.targets, which copies
# the platform's libraries beside a program; LICENSE at the top.
#
# Archive members are sorted, owned by 0:0 and dated by the last commit
# (SOURCE_DATE_EPOCH when set), so the same binaries give the same archive.
set -euo pipefail

usage() {
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
mode=$1
shift
case $mode in
linux | windows) [ $# -eq 2 ] || usage ;;
nuget | all) [ $# -eq 3 ] || usage ;;
*) usage ;;
esac

source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

# The project version a build tree was configured with.
build_version() {
  local cache=$1/CMakeCache.txt version
  [ -f "$cache" ] || { echo "dist.sh: $1 is not a configured build tree" >&2; exit 1; }
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")
  [ -n "$version" ] || { echo "dist.sh: no project version in $cache" >&2; exit 1; }
  echo "$version"
}

need() {
  [ -e "$1" ] || { echo "dist.sh: $1 is missing (build it first)" >&2; exit 1; }
}

# Same dates for every member: the archive then depends on contents alone.
stamp() {
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Whether a tree was configured with the .NET binding (mcs found).
has_dotnet() {
  grep -q '^VORNEL_MCS:FILEPATH=/' "$1/CMakeCache.txt"
}

add_texts() {
  cp "$source_dir/README.md" "$source_dir/LICENSE" "$source_dir/CHANGELOG.md" "$1/"
  mkdir -p "$1/docs"
  cp "$source_dir"/docs/*.md "$1/docs/"
}

# The processor a Linux build tree was built for, read off its library.
build_arch() {
  local library=$1/libVornel.so machine
  need "$library"
  machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
  case $machine in
  "Advanced Micro Devices X86-64") echo x86_64 ;;
  AArch64) echo aarch64 ;;
  *) echo "dist.sh: $library is built for '$machine', which has no release archive" >&2; exit 1 ;;
  esac
}

make_linux() {
  local build=$1 out=$2 version arch name stage f
  version=$(build_version "$build")
  arch=$(build_arch "$build")
  name=vornel-$version-linux-$arch
  stage=$work/$name
  cmake --install "$build" --prefix "$stage" >/dev/null
  # The installed texts move to the top of the archive, where a reader of
  # an unpacked release looks first.
  local doc=$stage/share/doc/Vornel
  for f in README.md LICENSE CHANGELOG.md docs; do
    need "$doc/$f"
    mv "$doc/$f" "$stage/"
  done
  rmdir --ignore-fail-on-non-empty "$doc" "$stage/share/doc"
  stamp "$stage"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$work" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
  archives+=("$name.tar.gz")
}

make_windows() {
  local build=$1 out=$2 version name stage f
  version=$(build_version "$build")
  name=vornel-$version-windows-x86_64
  stage=$work/$name
  mkdir -p "$stage/bin" "$stage/lib" "$stage/include/vornel" "$stage/examples"
  for f in Vornel.dll vornel_units.dll vornel.exe; do
    need "$build/$f"
    cp "$build/$f" "$stage/bin/"
  done
  # The binding beside the DLLs, where the program folder's loader and the
  # binding's own look for them.
  if has_dotnet "$build"; then
    need "$build/dotnet/Vornel.Net.dll"
    cp "$build/dotnet/Vornel.Net.dll" "$stage/bin/"
  fi
  for f in Vornel.lib vornel_units.lib libVornel.dll.a libvornel_units.dll.a; do
    need "$build/$f"
    cp "$build/$f" "$stage/lib/"
  done
  cp "$source_dir/frame/vornel.def" "$source_dir/units/vornel_units.def" "$stage/lib/"
  find "$source_dir/include/vornel" -maxdepth 1 -type f \( -name '*.h' -o -name '*.hpp' \) \
    -exec cp {} "$stage/include/vornel/" \;
  cp "$source_dir"/examples/*.json "$source_dir/examples/host.c" "$source_dir/examples/host.cpp" \
    "$source_dir/examples/host.f90" "$stage/examples/"
  mkdir -p "$stage/fortran"
  cp "$source_dir/fortran/vornel.f90" "$stage/fortran/"
  add_texts "$stage"
  stamp "$stage"
  rm -f "$out/$name.zip"
  (cd "$work" && find "$name" | sort | zip -X -D -q -9 "$out/$name.zip" -@)
  archives+=("$name.zip")
}

# The NuGet package of the binding, from the x86-64 Linux and the Windows
# tree; its members sorted and dated alike, as the archives'.
make_nuget() {
  local build=$1 build_win=$2 out=$3 version stage installed abi f
  version=$(build_version "$build")
  [ "$(build_version "$build_win")" = "$version" ] ||
    { echo "dist.sh: $build and $build_win are different versions" >&2; exit 1; }
  has_dotnet "$build" || { echo "dist.sh: $build has no .NET binding (mcs, mono-devel)" >&2; exit 1; }
  [ "$(build_arch "$build")" = x86_64 ] || { echo "dist.sh: the package's Linux libraries are x86-64" >&2; exit 1; }
  abi=$(sed -n 's/^CMAKE_PROJECT_VERSION_MAJOR:STATIC=//p' "$build/CMakeCache.txt")
  [ "$abi" = 0 ] && abi=0.$(sed -n 's/^CMAKE_PROJECT_VERSION_MINOR:STATIC=//p' "$build/CMakeCache.txt")
  installed=$work/nuget-installed
  cmake --install "$build" --prefix "$installed" >/dev/null
  stage=$work/nuget
  mkdir -p "$stage/lib/net48" "$stage/runtimes/linux-x64/native" "$stage/runtimes/win-x64/native" \
    "$stage/build/net48" "$stage/_rels"
  need "$installed/lib/Vornel.Net.dll"
  cp "$installed/lib/Vornel.Net.dll" "$installed/lib/Vornel.Net.dll.config" "$stage/lib/net48/"
  # One file per library, named by its SONAME, which is what libVornel.so
  # needs and the binding's map names: a package holds no symbolic links.
  for f in libVornel libvornel_units; do
    need "$installed/lib/$f.so.$version"
    cp "$installed/lib/$f.so.$version" "$stage/runtimes/linux-x64/native/$f.so.$abi"
  done
  for f in Vornel.dll vornel_units.dll; do
    need "$build_win/$f"
    cp "$build_win/$f" "$stage/runtimes/win-x64/native/"
  done
  cp "$source_dir/LICENSE" "$stage/"
  sed "s/@VERSION@/$version/g" "$source_dir/dotnet/Vornel.Net.nuspec.in" >"$stage/Vornel.Net.nuspec"
  cp "$source_dir/dotnet/Vornel.Net.targets" "$stage/build/net48/"
  cat >"$stage/[Content_Types].xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="config" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
  <Override PartName="/LICENSE" ContentType="application/octet" />
  <Override PartName="/runtimes/linux-x64/native/libVornel.so.ABI" ContentType="application/octet" />
  <Override PartName="/runtimes/linux-x64/native/libvornel_units.so.ABI" ContentType="application/octet" />
</Types>
XML
  sed -i "s/\.so\.ABI/.so.$abi/g" "$stage/[Content_Types].xml"
  cat >"$stage/_rels/.rels" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/Vornel.Net.nuspec" Id="R1" />
</Relationships>
XML
  stamp "$stage"
  local name=Vornel.Net.$version.nupkg
  rm -f "$out/$name"
  (cd "$stage" && find . -type f | sed 's|^\./||' | sort | zip -X -D -q -9 "$out/$name" -@)
  archives+=("$name")
}

mkdir -p "${!#}"
out=$(cd "${!#}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archives=()
case $mode in
linux) make_linux "$1" "$out" ;;
windows) make_windows "$1" "$out" ;;
nuget) make_nuget "$1" "$2" "$out" ;;
all)
  linux_version=$(build_version "$1") windows_version=$(build_version "$2")
  if [ "$linux_version" != "$windows_version" ]; then
    echo "dist.sh: $1 is version $linux_version but $2 is $windows_version" >&2
    exit 1
  fi
  make_linux "$1" "$out"
  make_windows "$2" "$out"
  if has_dotnet "$1"; then make_nuget "$1" "$2" "$out"; fi
  ;;
esac
# The sums of the archives made here, then those of the others still in OUT
# from an earlier call.
(
  cd "$out"
  sha256sum "${archives[@]}" >"$work/SHA256SUMS"
  if [ -f SHA256SUMS ]; then
    while read -r sum file; do
      file=${file#\*}
      for a in "${archives[@]}"; do [ "$file" = "$a" ] && continue 2; done
      if [ -f "$file" ]; then echo "$sum  $file"; fi
    done <SHA256SUMS >>"$work/SHA256SUMS"
  fi
  sort -k2 "$work/SHA256SUMS" >SHA256SUMS
)
for a in "${archives[@]}"; do echo "$out/$a"; done
echo "$out/SHA256SUMS"
