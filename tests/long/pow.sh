#!/usr/bin/env bash
# The step factor's power function against the decimal reference on ten
# million pseudo-random R (half over every positive double, half in
# 1e-9..1, the three exponents in turn), split over the cores; each worker
# has its own seed, so no two workers repeat a case.
#
#   bash tests/long/pow.sh [BUILD_DIR]      (make check-long runs it)
#
# POW_CASES sets the total (10000000), POW_JOBS the workers (nproc) and
# POW_SEED the first worker's seed (1000; worker i takes POW_SEED + i), so
# that a run on fresh cases is one setting away. POW_SEED=random draws one
# and prints it, for repeating the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
driver="$build/tests/levels/pow_driver"
[ -x "$driver" ] || { echo "pow.sh: $driver not built (make build)" >&2; exit 2; }
total=${POW_CASES:-10000000}
jobs=${POW_JOBS:-$(nproc)}
seed=${POW_SEED:-1000}
[ "$seed" = random ] && seed=$(( (RANDOM << 15 | RANDOM) + 2000 ))
case $seed in ''|*[!0-9]*) echo "pow.sh: POW_SEED must be a whole number or random" >&2; exit 2;; esac
echo "pow.sh: seeds $seed to $((seed + jobs - 1))"
per=$(( (total + jobs - 1) / jobs ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

started=$(date +%s)
pids=()
for i in $(seq 0 $((jobs - 1))); do
  VORNEL_POW_COUNT=$per VORNEL_POW_SEED=$((seed + i)) VORNEL_POW_DRIVER="$driver" \
  VORNEL_POW_CASES="$root/tests/levels/pow_hard_cases.txt" PYTHONPATH="$root/python/tests" \
  PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider -k random_cases \
      "$root/tests/levels/test_pow_reference.py" >"$logs/$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "pow.sh: worker $i (seed $((seed + i))) failed:"
    tail -20 "$logs/$i.log"
  fi
done
echo "pow.sh: $((per * jobs)) cases on $jobs workers in $(( $(date +%s) - started )) s: $([ $failed -eq 0 ] && echo all correctly rounded || echo FAILED)"
exit $failed
