#!/usr/bin/env bash
# The NuGet package of the .NET binding, taken as a program takes it: made
# by scripts/dist.sh from the plain and the Windows tree, its members
# listed, the same bytes when made twice, unpacked, and the example host run
# under Mono against it without LD_LIBRARY_PATH, once with the package in
# place (the assembly in lib/net48/) and once built by Mono's xbuild with
# the package's .targets, from the program folder that the build makes. Each run must write the C host's property
# file and load one units library, the package's, although a second copy
# lies beside the program. The Windows libraries are checked by name: the
# same files as the Windows tree's (whose exports the .NET suite reads),
# Vornel.dll importing vornel_units.dll.
#
#   package.sh BUILD BUILD_WIN SCRATCH DOTNET_DIR OBJDUMP XBUILD
set -euo pipefail
build=$1 build_win=$2 scratch=$3 dotnet=$4 objdump=${5:-} xbuild=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ ! -f "$build_win/Vornel.dll" ]; then
  echo "dotnet_package: no Windows tree in $build_win (make win); skipped"
  exit 77
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
abi=$(sed -n 's/^CMAKE_PROJECT_VERSION_MAJOR:STATIC=//p' "$build/CMakeCache.txt")
[ "$abi" = 0 ] && abi=0.$(sed -n 's/^CMAKE_PROJECT_VERSION_MINOR:STATIC=//p' "$build/CMakeCache.txt")
name=Vornel.Net.$version.nupkg

rm -rf "$scratch"
mkdir -p "$scratch"
bash "$source_dir/scripts/dist.sh" nuget "$build" "$build_win" "$scratch/dist" >/dev/null
(cd "$scratch/dist" && sha256sum --quiet -c SHA256SUMS)
first=$(sha256sum <"$scratch/dist/$name")
bash "$source_dir/scripts/dist.sh" nuget "$build" "$build_win" "$scratch/dist" >/dev/null
[ "$(sha256sum <"$scratch/dist/$name")" = "$first" ] || { echo "$name differs when made again"; exit 1; }

members=$(unzip -Z1 "$scratch/dist/$name" | tr '\n' ' ')
want="LICENSE Vornel.Net.nuspec [Content_Types].xml _rels/.rels build/net48/Vornel.Net.targets \
lib/net48/Vornel.Net.dll lib/net48/Vornel.Net.dll.config runtimes/linux-x64/native/libVornel.so.$abi \
runtimes/linux-x64/native/libvornel_units.so.$abi runtimes/win-x64/native/Vornel.dll \
runtimes/win-x64/native/vornel_units.dll "
[ "$members" = "$want" ] || { echo "$name holds: $members"; exit 1; }
pkg=$scratch/pkg
mkdir -p "$pkg"
unzip -q "$scratch/dist/$name" -d "$pkg"
/usr/bin/python3 - "$pkg/Vornel.Net.nuspec" "$version" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
meta = ET.parse(sys.argv[1]).getroot().find("n:metadata", ns)
got = (meta.findtext("n:id", None, ns), meta.findtext("n:version", None, ns))
assert got == ("Vornel.Net", sys.argv[2]), got
PY
for f in Vornel.dll vornel_units.dll; do
  cmp "$pkg/runtimes/win-x64/native/$f" "$build_win/$f"
done
if [ -n "$objdump" ]; then
  imports=$("$objdump" -p "$pkg/runtimes/win-x64/native/Vornel.dll")
  grep -q "DLL Name: vornel_units.dll" <<<"$imports" ||
    { echo "the package's Vornel.dll does not import vornel_units.dll"; exit 1; }
fi

# run DIR ARGS...: the example host in DIR, nothing in the environment to
# find the libraries, the loader's list of the files it opened kept.
run() {
  local dir=$1
  shift
  (cd "$dir" && env -u LD_LIBRARY_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$dir/ld" "$@" mono VornelHost.exe host.psf >/dev/null)
  cmp "$dir/host.psf" "$source_dir/tests/dist/consumer.psf"
}
# loaded DIR LIBRARY FOLDER: LIBRARY initialised once, from FOLDER.
loaded() {
  local inits
  inits=$(cat "$1"/ld.* | sed -n "s/.*calling init: \(.*\/$2\.so[.0-9]*\)$/\1/p" | sort -u)
  [ "$(wc -l <<<"$inits")" = 1 ] && [ "$(dirname "$(readlink -f "$inits")")" = "$(readlink -f "$3")" ] ||
    { echo "$1: $2 initialised from: $inits (expected once, from $3)"; exit 1; }
}

echo "== the package in place"
app=$scratch/app
mkdir -p "$app"
cp "$dotnet/VornelHost.exe" "$app/"
# A stray copy beside the program must not become a second table.
cp "$pkg/runtimes/linux-x64/native/libvornel_units.so.$abi" "$app/"
run "$app" MONO_PATH="$pkg/lib/net48"
loaded "$app" libvornel_units "$pkg/runtimes/linux-x64/native"
loaded "$app" libVornel "$pkg/runtimes/linux-x64/native"

echo "== a program built with the package's .targets"
proj=$scratch/project
mkdir -p "$proj"
cat >"$proj/host.csproj" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="4.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>VornelHost</AssemblyName>
    <OutputPath>out/</OutputPath>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="Vornel.Net"><HintPath>$pkg/lib/net48/Vornel.Net.dll</HintPath></Reference>
    <Compile Include="$source_dir/examples/Host.cs" />
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)/Microsoft.CSharp.targets" />
  <Import Project="$pkg/build/net48/Vornel.Net.targets" />
</Project>
XML
out=$proj/out
if [ -n "$xbuild" ]; then
  (cd "$proj" && "$xbuild" /nologo /v:quiet host.csproj >"$proj/build.log" 2>&1) || { cat "$proj/build.log"; exit 1; }
else
  echo "no xbuild (mono-xbuild): the program folder is laid out as the .targets would"
  mkdir -p "$out"
  cp "$dotnet/VornelHost.exe" "$pkg/lib/net48/"* "$pkg/runtimes/linux-x64/native/"* "$out/"
fi
run "$out"
loaded "$out" libvornel_units "$out"
loaded "$out" libVornel "$out"
echo "NuGet package: loads its own libraries, one units library"
