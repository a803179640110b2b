#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent and quick when
# everything is present: apt-get runs only for packages that are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64 wine wine64
  g++-aarch64-linux-gnu qemu-user
  clang-14 libclang-rt-14-dev
  gfortran
  libcli11-dev nlohmann-json3-dev
  python3 python3-numpy python3-pytest python3-matplotlib python3-iapws
  python3-pandas python3-pip python3-setuptools python3-wheel python3-venv
  llvm-14 zip unzip
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing Debian packages; run as root or install them: ${missing[*]}" >&2
  exit 1
fi
