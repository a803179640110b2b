// The working curve: the screened positions, the reach points along the
// slope, and the classes of the working points.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;

EACH_FORM(WorkingCurve);

vornel::CurveStorage &S = curvetest::STORAGE;

// ---------------------------------------------------------- working curve

TEST_P(WorkingCurve, ScreenedPositionsHoldTheMarker) {
  // Sorted keys (310, 420, 1e20, 1e20); no reach point.
  const Output out = run(make_input(2, {305, 325, 0, 0},
                                    {Level{{{0.05, 500.0, 0.0}, {320.0, 420.0, 0.0},
                                            {2.0e30, 100.0, 0.0}, {310.0, 310.0, 0.0}}}}));
  EXPECT_EQ(S.curve.NVAL(1), 2);
  EXPECT_EQ(S.curve.NW(1), 2);
  for (std::int64_t p : {3, 4}) {
    EXPECT_EQ(S.curve.WT(p, 1), U);
    EXPECT_EQ(S.curve.WH(p, 1), U);
    EXPECT_EQ(S.curve.WX(p, 1), U);
    EXPECT_EQ(S.curve.WY(p, 1), U);
  }
  EXPECT_EQ(out.NOUT[0], 2);
  EXPECT_EQ(out.TOUT[0], 310.0);
  EXPECT_EQ(out.IOUT[0], 4);
  EXPECT_EQ(out.TOUT[1], 320.0);
  EXPECT_EQ(out.IOUT[1], 2);
}

TEST_P(WorkingCurve, LowReachPointAlongTheSlope) {
  // In-window slope (1080 - 1000) / (370 - 350) = 4.0; the first usable
  // point is the bubble point.
  const Output out = run(make_input(4, {300, 400, 0, 0},
                                    {Level{{{350.0, 1000.0, 0.0}, {370.0, 1080.0, 0.0}}, 1, 0}}));
  ASSERT_EQ(S.curve.NW(1), 4);
  EXPECT_EQ(S.curve.WT(1, 1), 340.0);
  EXPECT_EQ(S.curve.WH(1, 1), 960.0);
  EXPECT_EQ(S.curve.WCLS(1, 1), 1);
  EXPECT_EQ(S.curve.WIDX(1, 1), 0);
  EXPECT_EQ(S.curve.WCLS(2, 1), 2);
  EXPECT_EQ(S.curve.WT(4, 1), 380.0);
  EXPECT_EQ(S.curve.WH(4, 1), 10.0 * 4.0 + 1080.0);
  EXPECT_EQ(out.TOUT[0], 340.0);
  EXPECT_EQ(out.IOUT[0], 0);
  EXPECT_EQ(out.KOUT[0], 1);
}

struct SlopeCase {
  const char *what;
  std::vector<Pt> pts;
  double slope;
};

TEST_P(WorkingCurve, SlopeOfTheReachPoints) {
  const SlopeCase cases[] = {
      {"ratio 3500 capped", {{350.0, 1000.0, 0.0}, {352.0, 8000.0, 0.0}}, 2000.0},
      {"infinite ratio capped", {{350.0, 1000.0, 0.0}, {350.0, 8000.0, 0.0}}, 2000.0},
      {"ratio 2000 kept", {{350.0, 1000.0, 0.0}, {352.0, 5000.0, 0.0}}, 2000.0},
      {"ratio 2001 capped", {{350.0, 1000.0, 0.0}, {352.0, 5002.0, 0.0}}, 2000.0},
      {"ratio 1999 kept", {{350.0, 1000.0, 0.0}, {352.0, 4998.0, 0.0}}, 1999.0},
      {"no in-window point", {{500.0, 1000.0, 0.0}, {520.0, 8000.0, 0.0}}, 2.0},
  };
  for (const SlopeCase &c : cases) {
    SCOPED_TRACE(c.what);
    run(make_input(4, {300, 400, 0, 0}, {Level{c.pts}}));
    ASSERT_EQ(S.reach.LOWEXT, 1);
    EXPECT_EQ(S.curve.WH(1, 1), -10.0 * c.slope + S.curve.WH(2, 1));
  }
  // A single in-window temperature with a single enthalpy: 0 / 0.
  run(make_input(4, {300, 400, 0, 0}, {Level{{{350.0, 1000.0, 0.0}}}}));
  EXPECT_TRUE(std::isnan(S.curve.WH(1, 1)));
  EXPECT_EQ(S.curve.WT(1, 1), 340.0);
}

TEST_P(WorkingCurve, KeysBelow1e19AreUsable) {
  for (const double H : {1.0e19, std::nextafter(1.0e19, 0.0)}) {
    SCOPED_TRACE(H);
    run(make_input(3, {300, 400, 0, 0}, {Level{{{310.0, 1000.0, 0.0}, {320.0, H, 0.0}, {330.0, 2000.0, 0.0}}}}));
    EXPECT_EQ(S.curve.NVAL(1), H < 1.0e19 ? 3 : 2);
  }
}

TEST_P(WorkingCurve, ClassesFromTheVapourFraction) {
  struct Case {
    double X;
    std::int64_t cls;
  };
  for (const Case &c : {Case{std::nextafter(1.0e-6, 0.0), 1}, Case{1.0e-6, 3}, Case{0.999999, 3},
                        Case{std::nextafter(0.999999, 1.0), 5}}) {
    SCOPED_TRACE(c.X);
    run(make_input(2, {300, 400, 0, 0}, {Level{{{320.0, 1000.0, c.X}, {340.0, 1400.0, 0.0}}}}));
    ASSERT_EQ(S.reach.LOWEXT, 1);
    EXPECT_EQ(S.curve.WCLS(2, 1), c.cls);
    // The high reach point above the liquid point stays liquid.
    ASSERT_EQ(S.curve.NW(1), 4);
    EXPECT_EQ(S.curve.WCLS(4, 1), 1);
  }
}

TEST_P(WorkingCurve, BubbleAndDewClasses) {
  // Liquid at the bubble position is the bubble point; a point that is
  // both the bubble and the dew point is the dew point.
  run(make_input(2, {345, 365, 0, 0},
                 {Level{{{350.0, 1000.0, 0.0}, {355.0, 3000.0, 1.0}, {360.0, 3100.0, 1.0}}, 1, 2}}));
  EXPECT_EQ(S.curve.WCLS(1, 1), 2);
  EXPECT_EQ(S.curve.WCLS(2, 1), 4);
  EXPECT_EQ(S.curve.WCLS(3, 1), 5);
  run(make_input(2, {345, 365, 0, 0}, {Level{{{350.0, 1000.0, 0.0}, {355.0, 3000.0, 1.0}}, 2, 2}}));
  EXPECT_EQ(S.curve.WCLS(1, 1), 1);
  EXPECT_EQ(S.curve.WCLS(2, 1), 4);
}

}  // namespace
