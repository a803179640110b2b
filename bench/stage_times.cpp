// Where the time of a call goes, stage by stage: stage_times [ROUNDS]
//
// Runs the call's data path on each benchmark table cut after each stage
// (the setup, then the level scan, then per level the screening and reach
// rules, the ordering, the working curve, the weights, the allocation and
// the output) and times every cut in the same rounds, alternating them; a
// stage's time is the difference between the cut that ends with it and
// the one before. The stages are called here as functions of their own, so
// the whole path takes a little longer than the routine, in which they are
// inlined into one body; the shares are what this shows.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/tables.h"
#include "curves/state.h"

namespace {

using namespace vornel;

constexpr int STAGES = 8;
const char *const NAMES[STAGES] = {"setup (window, outputs, reset, counts)",
                                   "level scan",
                                   "screening and reach rules",
                                   "ordering",
                                   "working curve",
                                   "interval weights",
                                   "point allocation",
                                   "output"};

// The fast data path of refine_curves, stopped after stage `last`.
[[gnu::noinline]] void path(const CurveArgs &A, int last) {
  CurveStorage S;
  screen_window(A, S.window);
  initialise_outputs(Fast{}, A);
  reset_storage(Fast{}, S);
  if (!accept_counts(A, S.scan)) return;
  compute_offsets(A, S.scan);
  if (last < 1) return;
  scan_levels(Fast{}, A, S.window, S.scan);
  if (last < 2) return;
  for (std::int64_t k = 1; k <= S.scan.NLEV; ++k) {
    screen_points(A, S.scan, S.curve, k);
    reach_rules(S.window, S.scan, S.reach, k);
    if (last < 3) continue;
    order_points(Fast{}, A, S.curve, k);
    if (last < 4) continue;
    build_working_curve(Fast{}, A, S.scan, S.reach, S.curve, k);
    if (last < 5) continue;
    weigh_intervals(Fast{}, S.window, S.scan, S.curve, S.intervals, k);
    if (last < 6) continue;
    allocate_points(Fast{}, S.curve, S.intervals, S.allocation, k);
    if (last < 7) continue;
    write_level(A, S.curve, S.allocation, S.NPOS, k);
  }
}

double batch(const CurveArgs &A, int last, long calls, bench::Outputs &o) {
  return bench::ns_per_call(calls, o, [&] { path(A, last); });
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  for (const bench::Case &c : bench::CASES) {
    const bench::Table t = c.make();
    bench::Outputs o;
    std::memset(&o, 0, sizeof o);
    const CurveArgs A{{t.ICTL},        {t.TWIN},        {t.NPTS.data()}, {t.IBUB.data()},
                      {t.IDEW.data()}, {t.TIN.data()},  {t.HIN.data()},  {t.XIN.data()},
                      {t.YIN.data()},  {o.TOUT},        {o.NOUT},        {o.IOUT},
                      {o.KOUT},        {o.ISTAT}};
    const double probe = batch(A, STAGES - 1, 2000, o);
    const long calls = std::max(200L, static_cast<long>(0.5e6 / probe));
    std::vector<double> times[STAGES];
    for (int r = 0; r < rounds; ++r)
      for (int s = 0; s < STAGES; ++s) {
        const int last = r % 2 == 0 ? s : STAGES - 1 - s;
        times[last].push_back(batch(A, last, calls, o));
      }
    std::printf("table (%s) %s: ns per call\n", c.name, c.what);
    double before = 0.0;
    const double whole = bench::median(times[STAGES - 1]);
    for (int s = 0; s < STAGES; ++s) {
      const double upto = bench::median(times[s]);
      std::printf("  %-40s %8.1f  %5.1f%%\n", NAMES[s], upto - before,
                  100.0 * (upto - before) / whole);
      before = upto;
    }
    std::printf("  %-40s %8.1f\n", "whole path", whole);
  }
  return 0;
}
