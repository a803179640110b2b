#!/usr/bin/env bash
# Builds the libFuzzer targets of the three entry points, FMTFIELD and the
# tool's readers (property files, flash tables, block lists) with clang-14
# (ASan + UBSan, every finding fatal) into build-fuzz/, then fuzzes each for
# a bounded time from a copy of the seed corpus.
#
#   bash fuzz/run.sh            FUZZ_SECONDS per target (default 60)
#   bash fuzz/run.sh --short    about 5 seconds per target (make test)
#   bash fuzz/run.sh --build    build only
#
# FUZZ_FORK=N spreads each target over N worker processes (default 1); a
# forked run goes on after a crash and keeps every reproducer, and still
# fails at the end.
# FUZZ_TARGETS="a b" limits the run to some targets.
# Exits non-zero on the first target that finds a crash, a leak, a timeout
# or a failed invariant, after printing the reproducer's path.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
fork="${FUZZ_FORK:-1}"
build_only=0
case "${1:-}" in
  --short) seconds=5 ;;
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--short|--build]" >&2; exit 2 ;;
esac

targets=(${FUZZ_TARGETS:-fuzz_qqpthxcurve fuzz_qqpthxcurvepp fuzz_uuwritepsf fuzz_fmtfield fuzz_psf_read
         fuzz_json_readers})

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

cxx="${CXX_FUZZ:-clang++-14}"
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (scripts/install-deps.sh installs clang-14)" >&2
  exit 1
fi

# The same arithmetic rules as the library build: no contraction, no
# fast-math. Coverage instrumentation for the library, the fuzzer's main
# for the targets.
common=(-std=c++20 -g -O1 -ffp-contract=off -fno-fast-math -fno-omit-frame-pointer
        -fsanitize=address,undefined -fno-sanitize-recover=all
        -I"$root" -I"$root/include")
mkdir -p "$build/obj"

# Library sources: everything of the frame, levels, curves, psf and units
# folders (the Windows load hook compiles to nothing here), and the tool's
# property-file commands and JSON readers, for the targets that fuzz them.
# The property-file reader (psfread/) is archived as the library the tool
# links. All are instrumented as the library is.
mapfile -t sources < <(cd "$root" && ls frame/*.cpp levels/*.cpp curves/*.cpp psf/*.cpp units/*.cpp \
                         tools/psf*.cpp tools/json_fields.cpp tools/flash_table.cpp 2>/dev/null)
mapfile -t reader_sources < <(cd "$root" && ls psfread/*.cpp)
objects=()
reader_objects=()
compile_jobs=()
for src in "${sources[@]}" "${reader_sources[@]}"; do
  obj="$build/obj/${src//\//_}.o"
  case $src in
    psfread/*) reader_objects+=("$obj") ;;
    *) objects+=("$obj") ;;
  esac
  if [ ! -f "$obj" ] || [ "$root/$src" -nt "$obj" ] || \
     [ -n "$(find "$root/frame" "$root/curves" "$root/psf" "$root/levels" "$root/units" "$root/include" \
              "$root/tools" "$root/psfread" -name '*.h' -newer "$obj" 2>/dev/null | head -1)" ]; then
    compile_jobs+=("$src")
  fi
done
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ ${#compile_jobs[@]} -gt 0 ]; then
  printf '%s\n' "${compile_jobs[@]}" | xargs -P "$jobs" -I{} sh -c '
    src="$1"; shift
    obj="'"$build"'/obj/$(echo "$src" | tr / _).o"
    exec "$@" -fsanitize=fuzzer-no-link -DVORNEL_BUILDING -DVORNEL_UNITS_BUILDING \
         -c "'"$root"'/$src" -o "$obj"' _ {} "$cxx" "${common[@]}"
fi

reader="$build/libvornel_psfread.a"
rm -f "$reader"
ar rcs "$reader" "${reader_objects[@]}"

# The targets themselves are not instrumented for coverage: their checks and
# reference transcriptions would only add noise to the library's features.
pids=()
for t in "${targets[@]}"; do
  ( "$cxx" "${common[@]}" -Wall -Wextra -Werror -c "$root/fuzz/$t.cpp" -o "$build/obj/$t.o" &&
    "$cxx" "${common[@]}" -fsanitize=fuzzer "$build/obj/$t.o" "${objects[@]}" "$reader" -o "$build/$t" ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || { echo "fuzz: building the targets failed" >&2; exit 1; }; done
echo "fuzz: built ${targets[*]} in $build"
[ "$build_only" -eq 1 ] && exit 0

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  # Seeds are copied, so the tree's corpus never changes.
  if [ -d "$root/fuzz/corpus/$t" ]; then cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true; fi
  log="$build/$t.log"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ "$fork" -gt 1 ] && args+=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  marker="$build/.started-$t"
  : >"$marker"
  before="$(ls "$artifacts" | wc -l)"
  echo "fuzz: $t for ${seconds}s (fork=$fork)"
  rc=0
  "$build/$t" "${args[@]}" "$corpus" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ] || [ "$(ls "$artifacts" | wc -l)" -ne "$before" ]; then
    echo "fuzz: $t FAILED; log $log" >&2
    grep -E 'ERROR|invariant failed|runtime error|SUMMARY' "$log" | head -5 >&2 || true
    find "$artifacts" -type f -newer "$marker" | while read -r f; do
      echo "fuzz: reproducer $f (rerun: FUZZ_SHOW=1 $build/$t $f)" >&2
    done
    status=1
    [ "$fork" -gt 1 ] || break
  fi
  grep -E '^#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|cov: ' "$log" | tail -2 || true
done
exit "$status"
