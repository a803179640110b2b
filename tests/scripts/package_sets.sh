#!/usr/bin/env bash
# scripts/install-deps.sh on made-up machines: which packages each set
# checks, what a user who is not root gets, and what root installs. The
# package database, the user id and apt-get are stand-ins on PATH.
#
#   package_sets.sh INSTALL_DEPS SCRATCH
set -u
script=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
grep -qx "$p" "$STUB_INSTALLED" && printf 'install ok installed'
STUB
cat >"$scratch/bin/id" <<'STUB'
#!/bin/sh
echo "$STUB_UID"
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_APT_LOG"
STUB
chmod +x "$scratch/bin/"*

demo="cmake g++ make libcli11-dev nlohmann-json3-dev"
plots="python3 python3-numpy python3-matplotlib"
# The test set as the script lists it.
everything=$(sed -n '/^test=(/,/^)/p' "$script" | grep -v '[()]' | tr '\n' ' ')
failed=0

# case NAME SET UID INSTALLED STATUS MUST_SAY MUST_NOT_SAY: MUST_SAY is a
# pattern of what the script prints (or of apt-get's install line, for
# root), MUST_NOT_SAY one it must not print ("-" for none).
case_() {
  local name=$1 set=$2 uid=$3 installed=$4 want=$5 say=$6 not_say=$7 status out
  tr ' ' '\n' <<<"$installed" >"$scratch/installed"
  : >"$scratch/apt.log"
  out=$(PATH="$scratch/bin:$PATH" STUB_INSTALLED="$scratch/installed" STUB_UID=$uid \
    STUB_APT_LOG="$scratch/apt.log" bash "$script" "$set" 2>&1)
  status=$?
  out+=$(cat "$scratch/apt.log")
  if [ "$status" != "$want" ]; then
    echo "FAIL: $name: status $status, expected $want:"; echo "$out"; failed=1; return
  fi
  if [ "$say" != - ] && ! grep -qE -- "$say" <<<"$out"; then
    echo "FAIL: $name: does not say /$say/:"; echo "$out"; failed=1
  fi
  if [ "$not_say" != - ] && grep -qE -- "$not_say" <<<"$out"; then
    echo "FAIL: $name: says /$not_say/:"; echo "$out"; failed=1
  fi
}

#     name                         set  uid  installed          status say                                  not say
case_ "demo, all there"            demo 1000 "$demo $plots"     0 -                                         "."
case_ "demo without plots"         demo 1000 "$demo python3"    0 "without python3-numpy python3-matplotlib" "wine"
case_ "demo without cmake"         demo 1000 "${demo#cmake }"   1 "install them: cmake"                     "wine|gtest"
case_ "test as a user"             test 1000 "$demo $plots"     1 "install them: .*wine64"                  -
case_ "test, all there"            test 1000 "$demo $plots $everything" 0 -                                   "."
# Nothing of Mono for the demo: the .NET binding is built and tested by the test set.
case_ "demo as root"               demo 0    ""                 0 "install -y -qq cmake .* python3-matplotlib" "wine|gtest|mono|nunit"
case_ "test as root"               test 0    "$demo $plots"     0 "install -y -qq .*libgtest-dev.*wine64"   "install -y -qq cmake"
case_ "test as root, no Mono"      test 0    "$demo $plots ${everything//mono-/x-}" 0 "install -y -qq mono-mcs mono-runtime mono-devel$" "wine|cmake"
case_ "unknown set"                all  1000 ""                 2 "usage"                                   -
exit $failed
