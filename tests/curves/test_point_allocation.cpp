// Point allocation: the new points per interval, from the expected numbers,
// against the ladder the rule states.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;
const double NaN = std::nan("");

EACH_FORM(PointAllocation);

vornel::CurveStorage &S = curvetest::STORAGE;

// -------------------------------------------------------- point allocation

struct AllocCase {
  // E holds the expected number of new points per interval, M the new points wanted and NW the
  // points the level already has. An allocation that would take NW plus the new points past 24 is
  // given up.
  const char *what;
  std::vector<double> E;
  std::int64_t M, NW;
  std::vector<std::int64_t> nadd;
};

// This is the largest double that still converts to a 64-bit integer. 2^63 itself does not fit, so
// it must be caught before the cast.
const double BIG = 9.2233720368547748e18;  // the double just below 2^63
const double TWO63 = 9.2233720368547758e18;

// Offsets rise from -0.5 in steps of 0.05 until the truncated sums reach M. In the worked example
// 2.0 truncates to 1 below offset 0, a sum of 2, and at 0 the sum is 4, so the search stops. In
// the 0.9, 0.9, 1.2 row the offset 0.1 gives 1, 1, 1, and 22 + 3 exceeds 24, so the last short try
// 0, 0, 1 stands.
const AllocCase kAllocCases[] = {
    {"worked example", {2.0, 2.0}, 3, 3, {2, 2}},
    {"stops where the sum reaches M", {2.5, 1.25, 0.25}, 3, 4, {2, 1, 0}},
    {"0.75 rounds up from the offset 0.25", {0.75}, 1, 2, {1}},
    {"0.75 with every offset short", {0.75}, 5, 2, {1}},
    {"overfill falls back to nothing",
     {1.0, 1.0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 22,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"reaches M at the first offset but overfills", {10.0, 10.0}, 4, 20, {0, 0}},
    {"overfill falls back to the last short allocation", {0.9, 0.9, 1.2}, 2, 22, {0, 0, 1}},
    {"NaN gives nothing", {NaN, NaN}, 3, 3, {0, 0}},
    {"infinities give nothing", {INFINITY, -INFINITY}, 3, 3, {0, 0}},
    {"2^63 is beyond the range", {9.2233720368547758e18, 0.5}, 3, 3, {0, 1}},
    {"huge counts overfill without overflow", {BIG, BIG, BIG}, 3, 3, {0, 0, 0}},
    {"the sum reaches M only from the offset 0.5 and overfills", {0.5}, 1, 24, {0}},
    // An expected number beyond 2^63 gives 0 at every offset; the other
    // interval then shows the ends of the ladder, -0.5 and 1.0.
    {"every offset short: the last is 1.0", {TWO63, 0.02}, 3, 3, {0, 1}},
    {"every offset short: none beyond 1.0", {TWO63, 0.98}, 5, 3, {0, 1}},
    {"the first offset is -0.5", {TWO63, 2.46}, 1, 3, {0, 1}},
    {"nothing falls short before -0.5", {TWO63, 2.5}, 2, 24, {0, 0}},
    {"a sum past the range overfills", {BIG, BIG}, 3, 3, {0, 0}},
};

TEST_P(PointAllocation, Table) {
  for (const AllocCase &c : kAllocCases) {
    SCOPED_TRACE(c.what);
    vornel::reset_storage(vornel::Literal{}, S);
    S.intervals.NIW = static_cast<std::int64_t>(c.E.size());
    S.intervals.M = c.M;
    S.curve.NW(1) = c.NW;
    for (std::size_t i = 0; i < c.E.size(); ++i) S.intervals.E(i + 1) = c.E[i];
    // The filler -1 is never a valid count, so a slot the stage fails to write is caught,
    // including those after NIW.
    S.allocation.NADD.fill(-1);
    stage::allocate_points(S.curve, S.intervals, S.allocation, 1);
    for (std::size_t i = 0; i < c.nadd.size(); ++i)
      EXPECT_EQ(S.allocation.NADD(i + 1), c.nadd[i]) << i;
    for (std::int64_t i = S.intervals.NIW + 1; i <= 24; ++i)
      EXPECT_EQ(S.allocation.NADD(i), 0) << i;
  }
}

TEST_P(PointAllocation, NothingWhenNoIntervalIsWeighted) {
  vornel::reset_storage(vornel::Literal{}, S);
  // Old counts must be cleared even when there is no interval to work on.
  S.allocation.NADD.fill(7);
  S.intervals.NIW = 0;
  stage::allocate_points(S.curve, S.intervals, S.allocation, 1);
  for (std::int64_t i = 1; i <= 24; ++i) EXPECT_EQ(S.allocation.NADD(i), 0);
}


// The ladder exactly as the allocation rule states it, one offset after
// the other, copying NSAVE at every short try: an oracle for the search.
std::vector<std::int64_t> ladder(const std::vector<double> &E, std::int64_t M, std::int64_t NW) {
  const std::size_t n = E.size();
  std::vector<std::int64_t> nadd(n, 0), nsave(n, 0);
  // A value outside -10 to 20, meaning that no offset has fallen short yet and there is nothing to
  // fall back to.
  std::int64_t lastok = -100;
  long double sum = 0;  // wide enough for huge counts
  for (std::int64_t kk = -10; kk <= 20; ++kk) {
    // Multiplying afresh for each step keeps rounding errors from adding up, so offset 0 is exact.
    const double o = static_cast<double>(kk) * 0.05;
    sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = E[i] + o;
      // NaN fails both comparisons and gives 0, and the upper bound keeps the cast within range.
      nadd[i] = (x >= 1.0 && x < 9.2233720368547758e18) ? static_cast<std::int64_t>(x) : 0;
      sum += static_cast<long double>(nadd[i]);
    }
    // Leaving here keeps the reaching try in nadd and the last short one in nsave. If no offset
    // reaches M, nadd keeps the try at 1.0.
    if (sum >= M) break;
    nsave = nadd;
    lastok = kk;
  }
  // The sum is that of the last offset tried, so the capacity test applies to the allocation about
  // to be returned.
  if (sum + NW > 24) nadd = lastok == -100 ? std::vector<std::int64_t>(n, 0) : nsave;
  return nadd;
}

TEST_P(PointAllocation, AgreesWithTheLadderOneOffsetAtATime) {
  std::mt19937_64 rng(99);
  const double specials[] = {NaN, INFINITY, -INFINITY, 0.0, -1.0, 0.95, 1.0, 0.75, 1.0e18, BIG, 5e18};
  for (int trial = 0; trial < 3000; ++trial) {
    const std::int64_t niw = 1 + static_cast<std::int64_t>(rng() % 23);
    const std::int64_t nw = niw + 1;
    // M is a target of 1 to 24 less the points present; draws that ask for no new point are
    // skipped.
    const std::int64_t M = static_cast<std::int64_t>(rng() % 24) - nw + 1;
    if (M < 1) continue;
    std::vector<double> E(niw);
    // About one value in 13 is a special. The rest lie below 4, and a third of those are scaled
    // below 0.2, so that many intervals get nothing until late offsets.
    for (double &e : E)
      e = rng() % 13 == 0 ? specials[rng() % 11]
                          : static_cast<double>(rng() % 4000) / 1000.0 * (rng() % 3 == 0 ? 0.05 : 1.0);
    vornel::reset_storage(vornel::Literal{}, S);
    S.intervals.NIW = niw;
    S.intervals.M = M;
    S.curve.NW(1) = nw;
    for (std::int64_t i = 1; i <= niw; ++i) S.intervals.E(i) = E[i - 1];
    stage::allocate_points(S.curve, S.intervals, S.allocation, 1);
    const std::vector<std::int64_t> want = ladder(E, M, nw);
    for (std::int64_t i = 1; i <= niw; ++i)
      ASSERT_EQ(S.allocation.NADD(i), want[i - 1]) << trial << " " << i;
  }
}

}  // namespace
