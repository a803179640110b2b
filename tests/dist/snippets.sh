#!/usr/bin/env bash
# The documented ways of building a host, taken from the README and docs/
# as they are written and run against an unpacked Linux archive alone: the
# pkg-config lines for C and C++, the CMake lines, the C, C++ and Fortran
# snippets, and the example hosts that the archive ships. Every host built
# must start without LD_LIBRARY_PATH and pass its own checks.
#
#   snippets.sh TREE SCRATCH
set -euo pipefail
tree=$(cd "$1" && pwd) scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
docs=$tree/docs
examples=$tree/share/vornel/examples

rm -rf "$scratch"
mkdir -p "$scratch"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH

# snippet FILE LANGUAGE TEXT: the documented block, the unpacked README and
# docs being the ones a user reads.
snippet() { /usr/bin/python3 "$here/snippets.py" "$@"; }

# in_dir DIR: a fresh folder for one host, with the archive's C example
# host.
in_dir() {
  rm -rf "$1" && mkdir -p "$1"
  cp "$examples/host.c" "$1/host.c"
}

# runs HOST ARGS...: the host starts from another folder, with nothing in
# the environment to find the libraries, and passes its checks.
runs() {
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" && env -u LD_LIBRARY_PATH "$@" >/dev/null) ||
    { echo "$1 did not run as documented"; exit 1; }
}

# cpp_snippet DIR BODY: the C++ snippet BODY as a program of its own in DIR
# (its includes first, the rest as main's body), built through the
# archive's pkg-config file and run from DIR into DIR/out.txt.
cpp_snippet() {
  rm -rf "$1" && mkdir -p "$1"
  {
    grep '^#include' <<<"$2"
    echo "int main() {"
    grep -v '^#include' <<<"$2"
    echo "}"
  } >"$1/snippet.cpp"
  (cd "$1" && PKG_CONFIG_PATH=$tree/lib/pkgconfig bash -euc \
    'c++ -std=c++20 -Wall -Werror snippet.cpp $(pkg-config --cflags --libs vornel) -o snippet')
  (cd "$1" && env -u LD_LIBRARY_PATH ./snippet >out.txt)
}

echo "== README: the pkg-config lines for an unpacked archive"
in_dir "$scratch/readme-pc"
snippet "$tree/README.md" sh "pkg-config --cflags --libs vornel" |
  sed "s|/path/to/vornel-VERSION-linux-x86_64|$tree|g" >"$scratch/readme-pc/build.sh"
(cd "$scratch/readme-pc" && bash -eu build.sh)
runs "$scratch/readme-pc/host" "$scratch/readme-pc/host.psf"
cmp "$scratch/readme-pc/host.psf" "$here/consumer.psf"

echo "== docs/cli.md: the pkg-config line and the CMake lines"
in_dir "$scratch/cli-pc"
line=$(snippet "$docs/cli.md" sh "cc host.c \$(pkg-config")
(cd "$scratch/cli-pc" && PKG_CONFIG_PATH=$tree/lib/pkgconfig bash -euc "$line")
runs "$scratch/cli-pc/a.out" "$scratch/cli-pc/host.psf"
cmp "$scratch/cli-pc/host.psf" "$here/consumer.psf"
in_dir "$scratch/cli-cmake"
{
  echo "cmake_minimum_required(VERSION 3.25)"
  echo "project(host LANGUAGES C)"
  echo "add_executable(host host.c)"
  snippet "$docs/cli.md" cmake "find_package(Vornel"
} >"$scratch/cli-cmake/CMakeLists.txt"
cmake -S "$scratch/cli-cmake" -B "$scratch/cli-cmake/build" -DCMAKE_PREFIX_PATH="$tree" >/dev/null
cmake --build "$scratch/cli-cmake/build" >/dev/null
runs "$scratch/cli-cmake/build/host" "$scratch/cli-cmake/host.psf"

echo "== README and docs/cli.md: the C snippets"
# c_program FILE TEXT: the snippet as a program: as it stands when it has
# a main, else its #include lines, then its statements as the body of main.
c_program() {
  local body
  body=$(snippet "$1" c "$2")
  if grep -q '^int main(' <<<"$body"; then
    echo "$body"
    return
  fi
  grep '^#include' <<<"$body"
  echo "int main(void) {"
  grep -v '^#include' <<<"$body"
  echo "return 0;"
  echo "}"
}
grep -q '^int main(' <<<"$(snippet "$tree/README.md" c "UUWRITEPSF(&kind")" ||
  { echo "README.md: the C snippet is not a whole program"; exit 1; }
for doc in "$tree/README.md" "$docs/cli.md"; do
  d=$scratch/c-$(basename "$doc" .md)
  in_dir "$d"
  c_program "$doc" "UUWRITEPSF(&kind" >"$d/snippet.c"
  (cd "$d" && PKG_CONFIG_PATH=$tree/lib/pkgconfig bash -euc \
    'cc -std=c99 -Wall -Werror snippet.c $(pkg-config --cflags --libs vornel) -o snippet')
  (cd "$d" && env -u LD_LIBRARY_PATH ./snippet)
  grep -q '^301 My stream ' "$d/stream.psf" || { echo "$doc: the C snippet wrote no header"; exit 1; }
done

echo "== docs/cpp.md: the C++ snippet"
d=$scratch/cpp-snippet
body=$(snippet "$docs/cpp.md" cpp "vornel::refine(table)")
cpp_snippet "$d" "$body"
[ "$(wc -l <"$d/out.txt")" = 12 ] || { echo "the C++ snippet printed no 12 points:"; cat "$d/out.txt"; exit 1; }
grep -q '^301 My stream ' "$d/stream.psf" || { echo "the C++ snippet wrote no header"; exit 1; }

echo "== docs/cpp.md: one routine's header alone"
d=$scratch/cpp-levels
body=$(snippet "$docs/cpp.md" cpp "#include <vornel/levels.hpp>")
grep -q '#include <vornel/vornel.hpp>' <<<"$body" && { echo "the levels snippet includes vornel.hpp"; exit 1; }
cpp_snippet "$d" "$body"
[ "$(head -1 "$d/out.txt")" = 1000000 ] && [ "$(wc -l <"$d/out.txt")" = 3 ] ||
  { echo "the levels snippet printed no 3 levels:"; cat "$d/out.txt"; exit 1; }

echo "== docs/cpp.md: the C++ host through pkg-config"
d=$scratch/cpp-pc
rm -rf "$d" && mkdir -p "$d"
cp "$examples/host.cpp" "$d/"
line=$(snippet "$docs/cpp.md" sh "c++ -std=c++20 host.cpp")
(cd "$d" && PKG_CONFIG_PATH=$tree/lib/pkgconfig bash -euc "$line")
runs "$d/a.out" "$d/host.psf"

echo "== docs/cpp.md: the C++ host through find_package(Vornel) alone"
# The host's project names no C++ standard: the target brings C++20.
d=$scratch/cpp-cmake
rm -rf "$d" && mkdir -p "$d"
cp "$examples/host.cpp" "$d/"
grep -qF '`find_package(Vornel)`' "$docs/cpp.md" &&
  grep -qF '`target_link_libraries(host PRIVATE Vornel::Vornel)`' "$docs/cpp.md" ||
  { echo "docs/cpp.md no longer gives the CMake lines built here"; exit 1; }
cat >"$d/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES CXX)
find_package(Vornel)
add_executable(host host.cpp)
target_link_libraries(host PRIVATE Vornel::Vornel)
CMAKE
cmake -S "$d" -B "$d/build" -DCMAKE_PREFIX_PATH="$tree" >/dev/null
cmake --build "$d/build" >/dev/null
runs "$d/build/host" "$d/host.psf"

echo "== README and docs/cli.md: the tool on the documented JSON examples"
# Each runs as written, without a warning: the flash tables through
# `vornel curve`, the block list through `vornel psf write`, whose file
# `vornel psf check` passes.
d=$scratch/tool-json
rm -rf "$d" && mkdir -p "$d"
quiet() {  # NAME COMMAND...: succeeds with nothing on standard error
  local name=$1
  shift
  "$@" >"$d/$name.out" 2>"$d/$name.err" || { echo "$name failed:"; cat "$d/$name.err"; exit 1; }
  [ ! -s "$d/$name.err" ] || { echo "$name warned:"; cat "$d/$name.err"; exit 1; }
}
snippet "$tree/README.md" json '"levels"' >"$d/readme_table.json"
snippet "$docs/cli.md" json '"levels"' >"$d/cli_table.json"
snippet "$docs/cli.md" json '"blocks"' >"$d/blocks.json"
quiet readme_table "$tree/bin/vornel" curve "$d/readme_table.json"
quiet cli_table "$tree/bin/vornel" curve "$d/cli_table.json"
quiet blocks "$tree/bin/vornel" psf write "$d/blocks.json" -o "$d/blocks.psf"
quiet check "$tree/bin/vornel" psf check "$d/blocks.psf"

echo "== README and docs/fortran.md: the Fortran snippets and host"
if ! command -v gfortran >/dev/null; then
  echo "no gfortran: the Fortran snippets are not built"
  exit 0
fi
f90=$tree/share/vornel/fortran/vornel.f90
[ -f "$f90" ] || { echo "not in the archive: share/vornel/fortran/vornel.f90"; exit 1; }
d=$scratch/fortran
rm -rf "$d" && mkdir -p "$d"
fortran_build() {  # OUTPUT SOURCES...
  local out=$1
  shift
  (cd "$d" && gfortran -std=f2018 -o "$out" "$f90" "$@" -L"$tree/lib" -lVornel -lvornel_units \
    -Wl,-rpath,"$tree/lib")
}
# fortran_program FILE TEXT: the snippet as a program, `use vornel` first.
fortran_program() {
  echo "program snippet"
  echo "use vornel"
  snippet "$1" fortran "$2" | grep -v '^ *use vornel'
  echo "end program snippet"
}
fortran_program "$tree/README.md" "QQPTHXCURVEPP" >"$d/readme.f90"
fortran_program "$docs/fortran.md" "QQPTHXCURVEPP" >"$d/levels.f90"
fortran_program "$docs/fortran.md" "UUWRITEPSF" >"$d/writer.f90"
fortran_program "$docs/fortran.md" "QQPTHXCURVE(" >"$d/curve.f90"
for p in readme levels writer curve; do
  fortran_build "$p" "$p.f90"
  (cd "$d" && env -u LD_LIBRARY_PATH "./$p" >/dev/null) || { echo "Fortran snippet $p failed"; exit 1; }
done
grep -q '^301 My stream name ' "$d/stream.psf" || { echo "the Fortran writer snippet wrote no header"; exit 1; }
# What docs/fortran.md says of QQPTHXCURVE's unused argument: a scalar
# there is refused by the compiler.
sed 's/idew, ictl, tin/idew, 0_c_int64_t, tin/' "$d/curve.f90" >"$d/scalar.f90"
grep -q '0_c_int64_t, tin' "$d/scalar.f90" || { echo "the curve snippet no longer passes ictl as UNUSED"; exit 1; }
if msg=$(cd "$d" && gfortran -std=f2018 -c "$f90" scalar.f90 2>&1); then
  echo "a scalar as QQPTHXCURVE's unused argument compiles, which docs/fortran.md denies"; exit 1
fi
grep -qi 'rank mismatch' <<<"$msg" || { echo "the scalar is refused for another reason:"; echo "$msg"; exit 1; }
fortran_build host "$examples/host.f90"
runs "$d/host" "$d/host.psf"
echo "documented builds: as written"
