#!/usr/bin/env bash
# run.sh BUILD_DIR SCRATCH CONSUMER_SRC CC CMAKE PKG_CONFIG VERSION
set -euo pipefail
build=$1 scratch=$2 src=$3 cc=$4 cmake=$5 pkgconfig=$6 version=$7

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in include/vornel/vornel.h include/vornel/units.h \
         lib*/libVornel.so lib*/libvornel_units.so bin/vornel \
         share/vornel/examples/water.json share/vornel/examples/propane_butane.json \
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
libdir=$("$pkgconfig" --variable=libdir vornel)
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$scratch/pc-consumer" "$src/consumer.c" \
  $("$pkgconfig" --cflags --libs vornel) -Wl,-rpath,"$libdir"
"$scratch/pc-consumer" "$scratch/pc.psf"
cmp "$scratch/cmake.psf" "$scratch/pc.psf"

echo "== installed tool"
out=$(cd "$scratch" && "$prefix/bin/vornel" demo)
grep -q "examples in $prefix/share/vornel/examples" <<<"$out" || {
  echo "the installed tool did not use the installed examples:"; echo "$out"; exit 1; }
test -s "$scratch/out/sample.psf"
echo "install test passed"
