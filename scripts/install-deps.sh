#!/usr/bin/env bash
# Installs the Debian packages of one set of the project's targets.
#
#   install-deps.sh demo    what `make demo` runs: the tool and the libraries,
#                           and for its plots numpy and matplotlib
#   install-deps.sh [test]  all of it: the demo's packages and every test,
#                           cross build, benchmark and fuzzing tool
#
# Idempotent and quick when everything is present: apt-get runs only for
# packages that are missing. As root it installs them; any other user gets
# their names and exit status 1. Packages that a set only wants (the demo's
# plots) are named but fail nothing.
set -euo pipefail

# The demo: configure and build the tool and the two libraries.
demo=(cmake g++ make libcli11-dev nlohmann-json3-dev)
# The demo's plots, drawn when these are there.
demo_wanted=(python3 python3-numpy python3-matplotlib)
# Everything else `make test` (and bench, fuzz, dist, mutants) uses.
test=(
  pkg-config git
  libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 wine wine64
  g++-aarch64-linux-gnu qemu-user
  clang-14 libclang-rt-14-dev llvm-14
  gfortran
  python3-pytest python3-iapws python3-pandas python3-pip python3-setuptools python3-wheel python3-venv
  zip unzip
  valgrind
  mono-mcs mono-runtime mono-devel nunit-console libnunit-cil-dev
)

case ${1:-test} in
demo) needed=("${demo[@]}") wanted=("${demo_wanted[@]}") ;;
test) needed=("${demo[@]}" "${demo_wanted[@]}" "${test[@]}") wanted=() ;;
*) echo "usage: install-deps.sh [demo|test]" >&2; exit 2 ;;
esac

# missing NAME...: those of the packages that are not installed.
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing_needed < <(missing "${needed[@]}")
mapfile -t missing_wanted < <(missing "${wanted[@]}")
[ ${#missing_needed[@]} -eq 0 ] && [ ${#missing_wanted[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing_needed[*]} ${missing_wanted[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing_needed[@]}" "${missing_wanted[@]}" >/dev/null
  exit 0
fi
if [ ${#missing_needed[@]} -gt 0 ]; then
  echo "missing Debian packages; run as root or install them: ${missing_needed[*]} ${missing_wanted[*]}" >&2
  exit 1
fi
echo "without ${missing_wanted[*]} the demo draws no plots (as root: apt-get install ${missing_wanted[*]})" >&2
