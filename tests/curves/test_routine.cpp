// QQPTHXCURVE end to end: the worked examples, packing of several levels,
// phase classes of the output, NaN input, independence of calls, and the
// stack a call needs.
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;
vornel::CurveStorage &S = curvetest::STORAGE;
const double NaN = std::nan("");

EACH_FORM(Routine);

// The working curve WT = (300, 310, 330), WH = (1000, 1100, 1150), all
// liquid; main window 290 to 340 (TSPAN 50, HSCALE 5000), NTARGET 6.
Level worked_three() {
  return Level{{{300.0, 1000.0, 0.0}, {310.0, 1100.0, 0.0}, {330.0, 1150.0, 0.0}}};
}

TEST_P(Routine, WorkedExampleOfWeightsAllocationAndOutput) {
  const Output out = run(make_input(6, {290, 340, 0, 0}, {worked_three(), worked_three()}));
  const double h1 = (310.0 - 300.0) / 3.0, h2 = (330.0 - 310.0) / 3.0;
  const double want[7] = {300.0, 1.0 * h1 + 300.0, 2.0 * h1 + 300.0, 310.0,
                          1.0 * h2 + 310.0, 2.0 * h2 + 310.0, 330.0};
  const std::int64_t iout[7] = {1, 0, 0, 2, 0, 0, 3};
  EXPECT_EQ(out.NOUT[0], 7);
  EXPECT_EQ(out.NOUT[1], 7);  // the second level starts at position 8
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(out.TOUT[i], want[i]) << i;
    EXPECT_EQ(out.IOUT[i], iout[i]) << i;
    EXPECT_EQ(out.KOUT[i], 1) << i;
    EXPECT_EQ(out.TOUT[7 + i], want[i]) << i;
    EXPECT_EQ(out.IOUT[7 + i], iout[i] == 0 ? 0 : iout[i] + 3) << i;
  }
  EXPECT_NEAR(out.TOUT[1], 300.0 + 10.0 / 3.0, 1e-12);
  EXPECT_NEAR(out.TOUT[5], 310.0 + 40.0 / 3.0, 1e-12);
  EXPECT_EQ(out.TOUT[14], U);
  EXPECT_EQ(out.NOUT[2], 0);
  EXPECT_EQ(S.allocation.NADD(1), 2);
  EXPECT_EQ(S.allocation.NADD(2), 2);
}

TEST_P(Routine, TemperatureStepsThatCancelKeepTheirShares) {
  // Steps of +10 and -10 in temperature (TSPAN 30): shares 1/3 and -1/3
  // whose sum is exactly 0, so they are not scaled. With the enthalpy and
  // bend shares (1/2 each) the weights are 4/3 and 2/3 of SW = 2, and
  // M + 1 = 3 gives expected numbers 2 and 1 that are whole: any change to
  // the temperature shares, however small, moves the allocation (2, 1).
  const Output out = run(make_input(
      5, {290, 320, 0, 0},
      {Level{{{300.0, 1000.0, 0.0}, {310.0, 1100.0, 0.0}, {300.0, 1200.0, 0.0}}}}));
  const double h1 = (310.0 - 300.0) / 3.0, h2 = (300.0 - 310.0) / 2.0;
  const double want[6] = {300.0, 1.0 * h1 + 300.0, 2.0 * h1 + 300.0, 310.0, 1.0 * h2 + 310.0, 300.0};
  const std::int64_t iout[6] = {1, 0, 0, 2, 0, 3};
  ASSERT_EQ(out.NOUT[0], 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out.TOUT[i], want[i]) << i;
    EXPECT_EQ(out.IOUT[i], iout[i]) << i;
    EXPECT_EQ(out.KOUT[i], 1) << i;
  }
}

TEST_P(Routine, WorkedExampleOfScreeningEndToEnd) {
  // Six points: a near-duplicate of the bubble point and a point without
  // temperature are screened; the dew point (360, 3000) sorts after the
  // point (380, 2000); a high reach point follows the dew point.
  const Output out = run(worked_six(12));
  EXPECT_EQ(out.ISTAT[0], 1);
  EXPECT_EQ(out.ISTAT[1], 0);
  EXPECT_EQ(out.ISTAT[2], 2);
  ASSERT_EQ(S.curve.NW(1), 5);
  EXPECT_EQ(working_T(1), (std::vector<double>{310.0, 330.0, 380.0, 360.0, 370.0}));
  EXPECT_EQ(S.curve.POSBUB(1), 2);
  EXPECT_EQ(S.curve.POSDEW(1), 4);
  EXPECT_EQ(S.curve.WH(5, 1), 10.0 * (2000.0 / 70.0) + 3000.0);
  // M = 7 new points: NADD = (0, 5, 2, 0), 12 points in all.
  EXPECT_EQ(S.allocation.NADD(1), 0);
  EXPECT_EQ(S.allocation.NADD(2), 5);
  EXPECT_EQ(S.allocation.NADD(3), 2);
  EXPECT_EQ(S.allocation.NADD(4), 0);
  ASSERT_EQ(out.NOUT[0], 12);
  const double h2 = (380.0 - 330.0) / 6.0, h3 = (360.0 - 380.0) / 3.0;
  const std::vector<double> T(out.TOUT.begin(), out.TOUT.begin() + 12);
  EXPECT_EQ(T, (std::vector<double>{310.0, 330.0, 1.0 * h2 + 330.0, 2.0 * h2 + 330.0,
                                    3.0 * h2 + 330.0, 4.0 * h2 + 330.0, 5.0 * h2 + 330.0, 380.0,
                                    1.0 * h3 + 380.0, 2.0 * h3 + 380.0, 360.0, 370.0}));
  const std::vector<std::int64_t> I(out.IOUT.begin(), out.IOUT.begin() + 12);
  const std::vector<std::int64_t> K(out.KOUT.begin(), out.KOUT.begin() + 12);
  EXPECT_EQ(I, (std::vector<std::int64_t>{1, 2, 0, 0, 0, 0, 0, 6, 0, 0, 5, 0}));
  EXPECT_EQ(K, (std::vector<std::int64_t>{1, 2, 3, 3, 3, 3, 3, 5, 5, 5, 4, 5}));
}

// A liquid level of n points from 305 to 395, listed in reverse when asked.
Level straight(int n, bool reversed) {
  Level l;
  for (int i = 0; i < n; ++i) {
    const double T = 305.0 + 90.0 * i / (n - 1);
    l.pts.push_back({T, 10.0 * T, 0.0});
  }
  if (reversed) std::reverse(l.pts.begin(), l.pts.end());
  return l;
}

TEST_P(Routine, ThreeLevelsPackedOneAfterAnother) {
  // NTARGET 5: each level returns its working curve of 7, 5 and 9 points.
  const Output out = run(make_input(5, {300, 400, 0, 0},
                                    {straight(7, true), straight(5, false), straight(9, true)}));
  EXPECT_EQ(out.NOUT, (std::array<std::int64_t, 5>{7, 5, 9, 0, 0}));
  const std::vector<std::int64_t> I(out.IOUT.begin(), out.IOUT.begin() + 21);
  EXPECT_EQ(I, (std::vector<std::int64_t>{7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12,
                                          21, 20, 19, 18, 17, 16, 15, 14, 13}));
  EXPECT_EQ(out.TOUT[0], 305.0);
  EXPECT_EQ(out.TOUT[6], 395.0);
  EXPECT_EQ(out.TOUT[7], 305.0);
  EXPECT_EQ(out.TOUT[12], 305.0);
  EXPECT_EQ(out.TOUT[20], 395.0);
  for (int i = 21; i < 120; ++i) {
    EXPECT_EQ(out.TOUT[i], U);
    EXPECT_EQ(out.IOUT[i], 0);
    EXPECT_EQ(out.KOUT[i], 0);
  }
}

TEST_P(Routine, PhaseClassesAtBubbleDewAndReachPoints) {
  // Liquid, bubble, two-phase, dew, vapour, with a reach point at each end
  // and five new points.
  const Output out = run(make_input(12, {300, 400, 0, 0},
                                    {Level{{{320.0, 1000.0, 0.0},
                                            {340.0, 1200.0, 0.0},
                                            {350.0, 1600.0, 0.5},
                                            {360.0, 2000.0, 1.0},
                                            {380.0, 2100.0, 1.0}},
                                           2, 4}}));
  const std::int64_t n = out.NOUT[0];
  ASSERT_GE(n, 12);
  EXPECT_EQ(out.TOUT[0], 310.0);
  EXPECT_EQ(out.IOUT[0], 0);
  EXPECT_EQ(out.KOUT[0], 1);
  EXPECT_EQ(out.TOUT[n - 1], 390.0);
  EXPECT_EQ(out.IOUT[n - 1], 0);
  EXPECT_EQ(out.KOUT[n - 1], 5);
  // Every repeated input point keeps its class; a new point takes the
  // class past the working point before it.
  const std::int64_t cls_of_input[6] = {0, 1, 2, 3, 4, 5};
  const std::int64_t after[6] = {0, 1, 3, 3, 5, 5};
  std::int64_t last = out.KOUT[0];
  int new_points = 0;
  for (std::int64_t i = 1; i < n - 1; ++i) {
    if (out.IOUT[i] != 0) {
      EXPECT_EQ(out.KOUT[i], cls_of_input[out.IOUT[i]]) << i;
      last = out.KOUT[i];
    } else {
      EXPECT_EQ(out.KOUT[i], after[last]) << i;
      ++new_points;
    }
  }
  EXPECT_EQ(new_points, n - 7);

  // A low reach point below a dew point is two-phase; a high reach point
  // above a bubble point too.
  const Output d = run(make_input(2, {300, 400, 0, 0},
                                  {Level{{{360.0, 2000.0, 1.0}, {380.0, 2100.0, 1.0}}, 0, 1},
                                   Level{{{320.0, 1000.0, 0.0}, {340.0, 1200.0, 0.0}}, 2, 0}}));
  ASSERT_EQ(d.NOUT[0], 4);
  EXPECT_EQ(d.KOUT[0], 3);
  EXPECT_EQ(d.KOUT[1], 4);
  EXPECT_EQ(d.KOUT[3], 5);
  ASSERT_EQ(d.NOUT[1], 4);
  EXPECT_EQ(d.KOUT[4], 1);
  EXPECT_EQ(d.KOUT[6], 2);
  EXPECT_EQ(d.KOUT[7], 3);
}

// Five levels, so that every per-level slot is in use. Level 1's dew
// temperature and its bubble point's enthalpy lie within 0.1 of each
// other: numbers of different kinds, which the narrow test must never
// compare. Level 1 keeps its bubble point at row 2.
TEST_P(Routine, FiveLevelsKeepTheirOwnBubblePoints) {
  std::vector<Level> levels = {Level{{{330.0, 100.0, 0.0}, {340.0, 350.05, 0.0}, {350.0, 2000.0, 1.0}}, 2, 3}};
  for (int k = 0; k < 4; ++k) levels.push_back(Level{{{320.0, 1000.0, 0.0}, {340.0, 1400.0, 0.0}}});
  const Output out = run(make_input(2, {300, 400, 0, 0}, levels));
  ASSERT_EQ(out.NOUT[0], 5);
  // Low reach point, liquid, bubble point, dew point, high reach point.
  EXPECT_EQ((std::vector<std::int64_t>(out.KOUT.begin(), out.KOUT.begin() + 5)),
            (std::vector<std::int64_t>{1, 1, 2, 4, 5}));
  EXPECT_EQ((std::vector<std::int64_t>(out.IOUT.begin(), out.IOUT.begin() + 5)),
            (std::vector<std::int64_t>{0, 1, 2, 3, 0}));
}

struct NoPointCase {
  const char *what;
  Input in;
  std::vector<double> tout;  // the whole output: working points only
};

TEST_P(Routine, NaNWeightsAddNoPoint) {
  const NoPointCase cases[] = {
      {"three equal temperatures: a 0 / 0 bend",
       make_input(12, {290, 350, 0, 0},
                  {Level{{{300.0, 1000.0, 0.0}, {320.0, 1100.0, 0.0}, {320.0, 1200.0, 0.0},
                          {320.0, 1300.0, 0.0}, {340.0, 1400.0, 0.0}}}}),
       {300.0, 320.0, 320.0, 320.0, 340.0}},
      {"narrow phase change: every weight removed",
       make_input(12, {345, 355, 0, 0}, {Level{{{350.0, 1000.0, 0.0}, {350.05, 3000.0, 1.0}}, 1, 2}}),
       {350.0, 350.05}},
      // The scan reads the NaN enthalpy as it is: the level's enthalpy
      // extent and with it the reach slope become NaN, and so do the
      // weights. The point itself is screened.
      {"NaN enthalpy as the last in-window point",
       make_input(12, {300, 400, 0, 0},
                  {Level{{{320.0, 1000.0, 0.0}, {360.0, 1400.0, 0.0}, {340.0, NaN, 0.0}}}}),
       {310.0, 320.0, 360.0, 370.0}},
  };
  for (const NoPointCase &c : cases) {
    SCOPED_TRACE(c.what);
    const Output out = run(c.in);
    ASSERT_EQ(out.NOUT[0], static_cast<std::int64_t>(c.tout.size()));
    for (std::size_t i = 0; i < c.tout.size(); ++i) EXPECT_EQ(out.TOUT[i], c.tout[i]) << i;
    EXPECT_GT(S.intervals.NIW, 0);
    for (std::int64_t i = 1; i <= S.intervals.NIW; ++i)
      EXPECT_FALSE(S.intervals.E(i) == S.intervals.E(i)) << "E finite " << i;
  }
}

TEST_P(Routine, NaNTemperatureIsNoTemperature) {
  auto level = [](double t) {
    return Level{{{320.0, 1000.0, 0.0}, {t, 1200.0, 0.0}, {360.0, 1400.0, 0.0}}};
  };
  const Output nan = run(make_input(12, {300, 400, 0, 0}, {level(NaN)}));
  const Output none = run(make_input(12, {300, 400, 0, 0}, {level(0.0)}));
  EXPECT_TRUE(same_bits(nan, none));
  for (std::int64_t i = 0; i < nan.NOUT[0]; ++i) {
    EXPECT_FALSE(std::isnan(nan.TOUT[i])) << i;
    EXPECT_NE(nan.IOUT[i], 2) << i;
  }
  // A NaN enthalpy is screened the same way; without the guard its key
  // would break the order of the sort.
  const Output h = run(make_input(
      12, {300, 400, 0, 0},
      {Level{{{380.0, 1800.0, 0.0}, {330.0, NaN, 0.0}, {320.0, 1000.0, 0.0}, {360.0, 1400.0, 0.0}}}}));
  EXPECT_EQ(S.curve.NVAL(1), 3);
  EXPECT_EQ(working_T(1)[1], 320.0);
  EXPECT_EQ(working_T(1)[2], 360.0);
  EXPECT_EQ(working_T(1)[3], 380.0);
  for (std::int64_t i = 0; i < h.NOUT[0]; ++i) EXPECT_NE(h.IOUT[i], 2) << i;
}

TEST_P(Routine, ReachTargetNeedsAnInWindowPoint) {
  // Both points above the main window; reach target 350. The default
  // offsets of 10.0 stand instead of 350 - 1e20.
  const Output out = run(make_input(4, {300, 400, 350, 0},
                                    {Level{{{500.0, 1000.0, 0.0}, {520.0, 1100.0, 0.0}}}}));
  EXPECT_EQ(S.reach.DTLOW, -10.0);
  EXPECT_EQ(S.reach.DTHIGH, 10.0);
  ASSERT_EQ(out.NOUT[0], 4);
  EXPECT_EQ(out.TOUT[0], 490.0);
  EXPECT_EQ(out.TOUT[3], 530.0);
  // With an in-window point the reach target applies as before.
  run(make_input(4, {300, 400, 305, 395}, {Level{{{320.0, 1000.0, 0.0}, {380.0, 1100.0, 0.0}}}}));
  EXPECT_EQ(S.reach.DTLOW, -15.0);
  EXPECT_EQ(S.curve.WT(1, 1), 305.0);
}

TEST_P(Routine, LiquidStreamDropsVapourPoints) {
  const Output out = run(make_input(2, {300, 400, 0, 0},
                                    {Level{{{310.0, 1000.0, 0.0}, {350.0, 3000.0, 1.0}, {390.0, 1400.0, 0.0}}}},
                                    1, 1));
  EXPECT_EQ(out.ISTAT[0], 0);
  ASSERT_EQ(out.NOUT[0], 2);
  EXPECT_EQ(out.IOUT[0], 1);
  EXPECT_EQ(out.IOUT[1], 3);
}

TEST_P(Routine, SingleWorkingPoint) {
  // One point in a window that asks for no reach: NOUT = 1.
  const Output out = run(make_input(12, {345, 355, 0, 0}, {Level{{{350.0, 1000.0, 0.0}}}}));
  EXPECT_EQ(out.NOUT[0], 1);
  EXPECT_EQ(out.TOUT[0], 350.0);
  EXPECT_EQ(out.IOUT[0], 1);
  EXPECT_EQ(out.KOUT[0], 1);
  EXPECT_EQ(out.TOUT[1], U);
}

TEST_P(Routine, NoNewPointsWhenTheTargetIsMet) {
  for (std::int64_t target : {3, 1, 0}) {
    const Output out = run(make_input(target, {290, 340, 0, 0}, {worked_three()}));
    EXPECT_EQ(out.NOUT[0], 3);
    EXPECT_EQ(out.IOUT[2], 3);
  }
}

TEST_P(Routine, CallsAreIndependent) {
  const Input a = make_input(12, {300, 400, 0, 0},
                             {Level{{{320.0, 1000.0, 0.0}, {340.0, 1200.0, 0.0}, {350.0, 1600.0, 0.5},
                                     {360.0, 2000.0, 1.0}, {380.0, 2100.0, 1.0, 0.02}},
                                    2, 4}});
  const Input b = make_input(24, {250, 450, 260, 440},
                             {straight(20, true), straight(9, false), Level{}, straight(24, true),
                              worked_three()});
  const Output first = run(a);
  const Output other = run(b);
  const Output again = run(a);
  EXPECT_TRUE(same_bits(first, again));
  EXPECT_FALSE(same_bits(first, other));
  EXPECT_TRUE(same_bits(run(a), first));
}

// The working storage lives in the call's frame: a call of five full levels
// must fit in a small thread stack. A frame that grew past it (say a second
// copy of the storage) would overflow into the guard page and fault.
void *full_call_on_this_thread(void *result) {
  const Input in = make_input(24, {250, 450, 260, 440},
                              {straight(24, true), straight(24, false), straight(24, true),
                               straight(24, false), straight(24, true)});
  Output out;
  QQPTHXCURVE(in.ICTL.data(), in.TWIN.data(), in.NPTS.data(), in.IBUB.data(), in.IDEW.data(),
              nullptr, in.TIN.data(), in.HIN.data(), in.XIN.data(), in.YIN.data(),
              out.TOUT.data(), out.NOUT.data(), out.IOUT.data(), out.KOUT.data(),
              out.ISTAT.data());
  std::memcpy(result, &out, sizeof out);
  return nullptr;
}

TEST_P(Routine, ACallFitsInA64KBThreadStack) {
  Output small{};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, full_call_on_this_thread, &small), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);

  Output big{};
  full_call_on_this_thread(&big);
  EXPECT_TRUE(same_bits(small, big));
  EXPECT_EQ(small.NOUT[4], 24);
}

}  // namespace
