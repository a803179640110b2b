#!/usr/bin/env bash
# run.sh BUILD_DIR SCRATCH CONSUMER_SRC CC CMAKE PKG_CONFIG VERSION
set -euo pipefail
build=$1 scratch=$2 src=$3 cc=$4 cmake=$5 pkgconfig=$6 version=$7

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in include/vornel/vornel.h include/vornel/units.h include/vornel/vornel.hpp include/vornel/words.hpp include/vornel/psf_layout.h \
         include/vornel/shortest_text.hpp include/vornel/checks.hpp include/vornel/levels.hpp \
         include/vornel/curves.hpp include/vornel/psf_writer.hpp \
         lib*/libVornel.so lib*/libvornel_units.so bin/vornel \
         share/vornel/examples/water.json share/vornel/examples/propane_butane.json \
         share/vornel/examples/wet_stream.json \
         share/vornel/examples/host.cpp share/vornel/examples/host.f90 \
         share/doc/Vornel/docs/cli.md share/doc/Vornel/docs/cpp.md \
         lib*/cmake/Vornel/VornelConfig.cmake lib*/cmake/Vornel/VornelConfigVersion.cmake \
         lib*/pkgconfig/vornel.pc; do
  compgen -G "$prefix/$f" >/dev/null || { echo "not installed: $f"; exit 1; }
done

# Nothing may find the libraries through the environment: the installed
# tree has to stand alone.
unset LD_LIBRARY_PATH

echo "== find_package(Vornel)"
"$cmake" -S "$src" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DVORNEL_REQUIRED_VERSION="$version" >/dev/null
"$cmake" --build "$scratch/cmake-build" >/dev/null
"$scratch/cmake-build/consumer" "$scratch/cmake.psf"

echo "== pkg-config vornel"
export PKG_CONFIG_PATH=$(dirname "$(compgen -G "$prefix/lib*/pkgconfig/vornel.pc")")
# The run path comes from vornel.pc: the host starts without one of its own.
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$scratch/pc-consumer" "$src/consumer.c" \
  $("$pkgconfig" --cflags --libs vornel)
"$scratch/pc-consumer" "$scratch/pc.psf"
cmp "$scratch/cmake.psf" "$scratch/pc.psf"

echo "== installed tool"
out=$(cd "$scratch" && "$prefix/bin/vornel" demo)
grep -q "examples in $prefix/share/vornel/examples" <<<"$out" || {
  echo "the installed tool did not use the installed examples:"; echo "$out"; exit 1; }
test -s "$scratch/out/sample.psf"
echo "== installed Python package"
pydir=$(sed -n 's/^VORNEL_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
test -f "$prefix/$pydir/vornel/_install.py" || { echo "not installed: $pydir/vornel"; exit 1; }
(cd "$scratch" && env -u VORNEL_LIBRARY_PATH -u VORNEL_TOOL PYTHONPATH="$prefix/$pydir" \
  /usr/bin/python3 "$src/../../../python/tests/installed_check.py" \
  "$src/../../../CMakeLists.txt" "$prefix")

echo "== installed Fortran module source"
f90=$prefix/share/vornel/fortran/vornel.f90
test -f "$f90" || { echo "not installed: share/vornel/fortran/vornel.f90"; exit 1; }
if command -v gfortran >/dev/null; then
  libdir=$(dirname "$(compgen -G "$prefix/lib*/libVornel.so")")
  mkdir -p "$scratch/fortran"
  (cd "$scratch/fortran" && gfortran -std=f2018 -Werror -o host "$f90" \
     "$src/../../../examples/host.f90" -L"$libdir" -lVornel -lvornel_units \
     -Wl,-rpath,"$libdir" && ./host host.psf >/dev/null)
fi
echo "install test passed"
