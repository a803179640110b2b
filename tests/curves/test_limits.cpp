// Input beyond the documented limits: refused counts, targets above 24,
// bubble and dew positions outside the level, levels too full for their
// reach points, levels without usable points. Every call goes through the
// guarded runner, which also proves that nothing is written outside the
// caller's output arrays; arrays that must not be read are passed as null.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;
vornel::CurveStorage &S = curvetest::STORAGE;
constexpr std::int64_t I64MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64MIN = std::numeric_limits<std::int64_t>::min();

EACH_FORM(Limits);

void expect_refused(const Output &out) {
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(out.TOUT[i], U);
    EXPECT_EQ(out.IOUT[i], 0);
    EXPECT_EQ(out.KOUT[i], 0);
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(out.NOUT[k], 0);
  EXPECT_EQ(out.ISTAT, (std::array<std::int64_t, 10>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(Limits, LevelCountsBeyondTheStorageAreRefused) {
  // No other array is read: all are null.
  for (std::int64_t nlev : {std::int64_t{-1}, std::int64_t{6}, I64MAX, I64MIN}) {
    SCOPED_TRACE(nlev);
    Input in;
    in.ICTL = {nlev, 12, 3, 3};
    expect_refused(run(in));
  }
}

TEST_P(Limits, PointCountsBeyondTheStorageAreRefused) {
  // NPTS is read, no point is: TIN, HIN, XIN, YIN, IBUB, IDEW are null.
  const std::vector<std::vector<std::int64_t>> counts = {
      {25}, {-1}, {3, 25}, {24, 24, 24, 24, 25}, {0, -5}, {I64MAX}, {I64MIN, 3}};
  for (const auto &npts : counts) {
    SCOPED_TRACE(npts.size());
    Input in;
    in.ICTL = {static_cast<std::int64_t>(npts.size()), 12, 3, 3};
    in.NPTS = npts;
    expect_refused(run(in));
  }
}

// Liquid, bubble, two-phase, dew, vapour: new points wherever the target
// asks for them.
Level phase_level(std::int64_t bub, std::int64_t dew) {
  return Level{{{320.0, 1000.0, 0.0}, {340.0, 1200.0, 0.0}, {350.0, 1600.0, 0.5},
                {360.0, 2000.0, 1.0}, {380.0, 2100.0, 1.0}},
               bub, dew};
}

TEST_P(Limits, TargetsAreTakenInto0To24) {
  const Output at24 = run(make_input(24, {300, 400, 0, 0}, {phase_level(2, 4), phase_level(2, 4)}));
  EXPECT_GE(at24.NOUT[0], 20);
  EXPECT_LE(at24.NOUT[0], 24);
  for (std::int64_t t : {std::int64_t{25}, std::int64_t{1000}, I64MAX}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(same_bits(run(make_input(t, {300, 400, 0, 0}, {phase_level(2, 4), phase_level(2, 4)})),
                          at24));
  }
  const Output at0 = run(make_input(0, {300, 400, 0, 0}, {phase_level(2, 4)}));
  EXPECT_EQ(at0.NOUT[0], 7);
  for (std::int64_t t : {std::int64_t{-1}, I64MIN}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(same_bits(run(make_input(t, {300, 400, 0, 0}, {phase_level(2, 4)})), at0));
  }
}

TEST_P(Limits, BubbleAndDewPositionsOutsideTheLevelNameNoPoint) {
  const Output none = run(make_input(12, {300, 400, 0, 0}, {phase_level(0, 0), phase_level(2, 4)}));
  for (std::int64_t pos : {std::int64_t{-1}, std::int64_t{6}, std::int64_t{7}, I64MAX, I64MIN}) {
    SCOPED_TRACE(pos);
    const Output out = run(make_input(12, {300, 400, 0, 0}, {phase_level(pos, pos), phase_level(2, 4)}));
    EXPECT_TRUE(same_bits(out, none));
    EXPECT_EQ(S.curve.POSBUB(1), 0);
    EXPECT_EQ(S.curve.POSDEW(1), 0);
  }
}

// n liquid points from 305 to 395 in the main window 300 to 400, with a
// secondary window 200 to 500 that asks for both reach points; `screened`
// of them have no temperature.
Level full_level(int n, int screened) {
  Level l;
  for (int i = 0; i < n; ++i) {
    const double T = 305.0 + 90.0 * i / (n - 1);
    l.pts.push_back({i < screened ? 0.0 : T, 10.0 * T, 0.0});
  }
  return l;
}

TEST_P(Limits, ReachPointsNeverTakeALevelPast24) {
  struct Case {
    const char *what;
    Level level;
    std::array<double, 4> win;
    std::int64_t nw, lowext, highext;
  };
  const Case cases[] = {
      {"24 usable points, both asked", full_level(24, 0), {300, 400, 200, 500}, 24, 0, 0},
      {"23 usable points, both asked: high dropped", full_level(23, 0), {300, 400, 200, 500}, 24, 1, 0},
      {"23 usable points, high only", full_level(23, 0), {300, 400, 500, 300}, 24, 0, 1},
      {"22 usable points, both fit", full_level(22, 0), {300, 400, 200, 500}, 24, 1, 1},
      {"24 points, one screened, both asked", full_level(24, 1), {300, 400, 200, 500}, 24, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A call leaves the columns of levels it does not have as it found
    // them: start from reset rows, so that a spill would show.
    vornel::reset_storage(vornel::Literal{}, S);
    const Output out = run(make_input(24, c.win, {c.level}));
    EXPECT_EQ(S.curve.NW(1), c.nw);
    EXPECT_EQ(S.reach.LOWEXT, c.lowext);
    EXPECT_EQ(S.reach.HIGHEXT, c.highext);
    EXPECT_EQ(out.NOUT[0], c.nw);
    EXPECT_EQ(out.IOUT[0] == 0, c.lowext == 1);
    EXPECT_EQ(out.IOUT[c.nw - 1] == 0, c.highext == 1);
    // Nothing spilled into the next level's column.
    EXPECT_EQ(S.curve.WH(1, 2), U);
    EXPECT_EQ(S.curve.WT(1, 2), U);
  }
}

TEST_P(Limits, ScreenedPlacesPast24OfTheLastLevelAreNotWritten) {
  // Level 5 has 24 points, one screened, and a low reach point: the
  // screened point's place would be position 25 of column 5, past the
  // end of the rows.
  const Output out = run(make_input(
      4, {300, 400, 200, 500},
      {full_level(3, 0), full_level(3, 0), full_level(3, 0), full_level(3, 0), full_level(24, 1)}));
  EXPECT_EQ(out.NOUT[4], 24);
  EXPECT_EQ(S.curve.WT(1, 1), 200.0);  // the low reach point at the reach target
  EXPECT_EQ(S.curve.WX(1, 1), 0.0);
  EXPECT_EQ(S.curve.WT(24, 5), 395.0);
}

TEST_P(Limits, LevelWithoutUsablePointsReturnsNothing) {
  // Level 2 has only points without temperature although the secondary
  // window asks for reach points; level 3 follows level 1 directly.
  const Output out = run(make_input(
      4, {300, 400, 200, 500},
      {full_level(3, 0), Level{{{0.0, 1000.0, 0.0}, {0.05, 1100.0, 0.0}}}, full_level(3, 0)}));
  EXPECT_EQ(out.NOUT, (std::array<std::int64_t, 5>{5, 0, 5, 0, 0}));
  EXPECT_EQ(S.curve.NW(2), 0);
  EXPECT_EQ(out.IOUT[6], 6);  // level 3's first input point, global position 6
  EXPECT_EQ(out.TOUT[10], U);
}

TEST_P(Limits, EmptyLevelWithBubbleAndDewPositions) {
  Level empty;
  empty.bub = 2;
  empty.dew = 3;
  const Output out = run(make_input(3, {300, 400, 0, 0}, {empty, full_level(3, 0)}));
  EXPECT_EQ(S.curve.POSBUB(1), 0);
  EXPECT_EQ(S.curve.POSDEW(1), 0);
  EXPECT_EQ(out.NOUT[0], 0);
  EXPECT_EQ(out.NOUT[1], 3);
  EXPECT_EQ(out.IOUT[0], 1);
  EXPECT_EQ(out.IOUT[2], 3);
}

// Random tables at the limits, with bad values mixed in: outputs stay in
// their extents and describe themselves consistently.
TEST_P(Limits, RandomTablesStayInBounds) {
  std::mt19937_64 rng(7);
  auto pick = [&](std::vector<double> v) { return v[rng() % v.size()]; };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Level> levels(1 + rng() % 5);
    for (Level &l : levels) {
      const int n = static_cast<int>(rng() % 25);
      for (int i = 0; i < n; ++i) {
        const double T = 250.0 + static_cast<double>(rng() % 2000) * 0.1;
        const double H = 1000.0 + static_cast<double>(rng() % 5000);
        const double X = pick({0.0, 0.0, 0.3, 1.0, 1.0e-6, 0.999999});
        const double Y = pick({0.0, 0.0, 0.01});
        l.pts.push_back({rng() % 17 == 0 ? pick({std::nan(""), 0.0, 3e30, -INFINITY}) : T,
                         rng() % 19 == 0 ? pick({std::nan(""), INFINITY, 1e25}) : H, X, Y});
      }
      l.bub = static_cast<std::int64_t>(rng() % 28) - 2;
      l.dew = static_cast<std::int64_t>(rng() % 28) - 2;
    }
    const std::array<double, 4> win = {pick({300.0, 2e30, 0.0}), pick({400.0, 350.0}),
                                       pick({0.0, 280.0, 330.0, 500.0}), pick({0.0, 420.0, 260.0})};
    const Input in = make_input(static_cast<std::int64_t>(rng() % 30) - 2, win, levels,
                                static_cast<std::int64_t>(1 + rng() % 5), static_cast<std::int64_t>(1 + rng() % 5));
    const Output out = run(in);
    std::int64_t total = 0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_GE(out.NOUT[k], 0);
      EXPECT_LE(out.NOUT[k], 24);
      total += out.NOUT[k];
    }
    const std::int64_t ntot = static_cast<std::int64_t>(in.TIN.size());
    for (std::int64_t i = 0; i < 120; ++i) {
      if (i < total) {
        EXPECT_GE(out.IOUT[i], 0);
        EXPECT_LE(out.IOUT[i], ntot);
        EXPECT_GE(out.KOUT[i], 1);
        EXPECT_LE(out.KOUT[i], 5);
        if (out.IOUT[i] != 0) {
          EXPECT_EQ(out.TOUT[i], in.TIN[out.IOUT[i] - 1]);
        }
      } else {
        EXPECT_EQ(out.TOUT[i], U);
        EXPECT_EQ(out.IOUT[i], 0);
        EXPECT_EQ(out.KOUT[i], 0);
      }
    }
  }
}

}  // namespace
