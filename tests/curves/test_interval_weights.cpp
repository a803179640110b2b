// The interval weights: temperature, enthalpy and bend shares, damping,
// the window, phase change and second fraction.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;

EACH_FORM(IntervalWeights);

vornel::CurveStorage &S = curvetest::STORAGE;

// -------------------------------------------------------- interval weights

// A working curve for level 1 set directly, with TSPAN, HSCALE and the
// main window as given.
void set_curve(const std::vector<double> &wt, const std::vector<double> &wh,
               const std::vector<std::int64_t> &cls, std::int64_t target,
               double TLO = 0.0, double THI = 1000.0, double HSCALE = 1.0) {
  vornel::reset_storage(vornel::Literal{}, S);
  S.window.TLO = TLO;
  S.window.THI = THI;
  S.scan.TSPAN = THI - TLO;
  S.scan.HSCALE = HSCALE;
  S.scan.NTARGET = target;
  S.curve.NW(1) = static_cast<std::int64_t>(wt.size());
  for (std::size_t p = 0; p < wt.size(); ++p) {
    S.curve.WT(p + 1, 1) = wt[p];
    S.curve.WH(p + 1, 1) = wh[p];
    S.curve.WY(p + 1, 1) = 0.0;
    S.curve.WCLS(p + 1, 1) = cls[p];
    S.curve.WIDX(p + 1, 1) = static_cast<std::int64_t>(p + 1);
  }
}

TEST_P(IntervalWeights, WorkedExampleThroughTheRoutine) {
  // TWIN (290, 340): TLO 290, THI 340, TSPAN 50; in-window enthalpies span
  // 150, so HSCALE = 100 x TSPAN = 5000.
  const Output out = run(make_input(
      6, {290, 340, 0, 0}, {Level{{{300.0, 1000.0, 0.0}, {310.0, 1100.0, 0.0}, {330.0, 1150.0, 0.0}}}}));
  ASSERT_EQ(S.curve.NW(1), 3);
  EXPECT_EQ(S.scan.TSPAN, 50.0);
  EXPECT_EQ(S.scan.HSCALE, 5000.0);
  EXPECT_EQ(S.intervals.M, 3);
  EXPECT_EQ(S.intervals.NIW, 2);
  // The shares after scaling, each the quotient of the steps as written.
  const double t1 = 10.0 / 50.0, t2 = 20.0 / 50.0;
  const double h1 = 100.0 / 5000.0, h2 = 50.0 / 5000.0;
  EXPECT_EQ(S.intervals.WTN(1), t1 / (t1 + t2));
  EXPECT_EQ(S.intervals.WTN(2), t2 / (t1 + t2));
  EXPECT_EQ(S.intervals.WHN(1), h1 / (h1 + h2));
  EXPECT_EQ(S.intervals.WHN(2), h2 / (h1 + h2));
  EXPECT_NEAR(S.intervals.WTN(1), 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(S.intervals.WHN(1), 2.0 / 3.0, 1e-15);
  EXPECT_EQ(S.intervals.WC(1), 0.5);
  EXPECT_EQ(S.intervals.WC(2), 0.5);
  EXPECT_EQ(S.intervals.W(1), 0.5);  // 1.5 / SW with SW = 3.0
  EXPECT_EQ(S.intervals.W(2), 0.5);
  EXPECT_EQ(S.intervals.E(1), 2.0);
  EXPECT_EQ(S.intervals.E(2), 2.0);
  EXPECT_EQ(S.curve.POSY(1), vornel::NO_POSITION);
  EXPECT_EQ(out.NOUT[0], 7);
}

TEST_P(IntervalWeights, StraightLineHasNoBendShare) {
  set_curve({300, 310, 320, 330}, {1000, 1100, 1200, 1300}, {1, 1, 1, 1}, 8);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  for (std::int64_t i = 1; i <= 3; ++i) EXPECT_EQ(S.intervals.WC(i), 0.0);
  EXPECT_EQ(S.intervals.NIW, 3);
}

// The largest odd number of intervals a level can be weighed with, 21 (a
// point must be wanted, so NW(k) < NTARGET <= 24): the weights of its last
// interval leave the rest of the level's column and the next level's
// working rows as they are.
TEST_P(IntervalWeights, OddLastIntervalStaysInsideItsLevel) {
  std::vector<double> wt, wh;
  for (int p = 0; p < 22; ++p) {
    wt.push_back(300.0 + 2.0 * p);
    wh.push_back(1000.0 + 50.0 * p + (p % 3) * 7.0);
  }
  set_curve(wt, wh, std::vector<std::int64_t>(22, 1), 24);
  for (const auto &[p, k] : {std::pair{24, 1}, std::pair{1, 2}}) {
    S.curve.WT(p, k) = 777.0;
    S.curve.WH(p, k) = 778.0;
    S.curve.WY(p, k) = 0.5;
    S.curve.WCLS(p, k) = 4;
  }
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.NIW, 21);
  for (const auto &[p, k] : {std::pair{24, 1}, std::pair{1, 2}}) {
    EXPECT_EQ(S.curve.WT(p, k), 777.0);
    EXPECT_EQ(S.curve.WH(p, k), 778.0);
    EXPECT_EQ(S.curve.WY(p, k), 0.5);
    EXPECT_EQ(S.curve.WCLS(p, k), 4);
  }
}

TEST_P(IntervalWeights, SmallBendsAreDampedQuadratically) {
  // Slopes 1.0 and 0.995 at point 2 (c = 0.005, damped to 0.0025), then a
  // bend of c = 0.5 at point 3; every step at least 0.995 in temperature.
  // WC before scaling = (2 c2, ..., 2 x 0.990025 x 0.5): their ratio
  // shows c at point 2.
  set_curve({300.0, 301.0, 301.995, 302.99}, {1000.0, 1001.0, 1002.0, 1004.0}, {1, 1, 1, 1}, 10);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  const double dT3 = 302.99 - 301.995;
  const double c2 = S.intervals.WC(1) / S.intervals.WC(3) * (dT3 * dT3) / 2.0;
  EXPECT_NEAR(c2, 0.0025, 1e-6);
}

TEST_P(IntervalWeights, DampingStartsBelowABendOfOneHundredth) {
  // Slope 1 before point 2 and rho after it (c2 = 1 - rho), half of rho
  // after point 3 (c3 = 0.5); unit steps before and after point 2, so that
  // WC(1) : WC(3) = c2 : c3. A bend of exactly 0.01 cannot occur: 1 - r
  // is exact for r in [0.5, 1] and no such difference equals 0.01.
  struct Case {
    double c;  // 1 - rho
    bool damped;
  };
  for (const Case &c : {Case{0.009995, true}, Case{0.01 - 1e-9, true}, Case{0.010005, false},
                        Case{0.01 + 1e-9, false}, Case{0.05, false}}) {
    SCOPED_TRACE(c.c);
    const double rho = 1.0 - c.c;
    set_curve({300.0, 301.0, 302.0, 304.0}, {0.0, 1.0, 1.0 + 1.0 / rho, 1.0 + 1.0 / rho + 4.0 / rho},
              {1, 1, 1, 1}, 10);
    stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
    const double c2 = S.intervals.WC(1) / S.intervals.WC(3) * 0.5;
    const double want = c.damped ? c.c * c.c / 0.01 : c.c;
    EXPECT_NEAR(c2, want, 1e-12 * want);
  }
}

TEST_P(IntervalWeights, ShortStepTakesAQuarterOfTheBend) {
  // One bend at point 2; the step after it is 0.5: WC = (2c, 2 x 0.25 c).
  set_curve({300.0, 310.0, 310.5}, {1000.0, 1010.0, 1020.0}, {1, 1, 1}, 6);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_NEAR(S.intervals.WC(1), 0.8, 1e-15);
  EXPECT_NEAR(S.intervals.WC(2), 0.2, 1e-15);
}

TEST_P(IntervalWeights, BreakPointGivesTheOtherEndTwice) {
  // Bubble point at working position 2: no bend there; the bend at 3 goes
  // twice into interval 2 and twice into interval 3, none into interval 1.
  set_curve({300.0, 310.0, 320.0, 340.0}, {1000.0, 1100.0, 1300.0, 1350.0}, {1, 2, 3, 3}, 10);
  S.curve.POSBUB(1) = 2;
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.WC(1), 0.0);
  EXPECT_EQ(S.intervals.WC(2), 0.5);
  EXPECT_EQ(S.intervals.WC(3), 0.5);
}

TEST_P(IntervalWeights, TemperatureShareCappedAtOne) {
  // WTN before the cap (0.2, 1.7) with TSPAN = 100.
  set_curve({300.0, 320.0, 490.0}, {1000.0, 1100.0, 1200.0}, {1, 1, 1}, 6, 300.0, 400.0);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.WTN(1), 0.2 / (0.2 + 1.0));
  EXPECT_EQ(S.intervals.WTN(2), 1.0 / (0.2 + 1.0));
  // The first share is capped too.
  set_curve({300.0, 470.0, 490.0}, {1000.0, 1100.0, 1200.0}, {1, 1, 1}, 6, 300.0, 400.0);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.WTN(1), 1.0 / (1.0 + 0.2));
  EXPECT_EQ(S.intervals.WTN(2), 0.2 / (1.0 + 0.2));
}

TEST_P(IntervalWeights, OutsideTheWindowCountsLess) {
  // Equal steps on a straight line: every share 0.5, so W is 1 : 1 before
  // the window factor; THI = 400.
  set_curve({395.0, 405.0, 415.0}, {1000.0, 1100.0, 1200.0}, {1, 1, 1}, 6, 300.0, 400.0);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.W(1), 1.0 / 1.2);
  EXPECT_EQ(S.intervals.W(2), 0.2 / 1.2);
  // An interval starting at THI + 0.0005 is still inside.
  set_curve({390.0005, 400.0005, 410.0005}, {1000.0, 1100.0, 1200.0}, {1, 1, 1}, 6, 300.0, 400.0);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_NEAR(S.intervals.W(1), 0.5, 1e-12);
  EXPECT_NEAR(S.intervals.W(2), 0.5, 1e-12);
}

TEST_P(IntervalWeights, WindowWidenedByAThousandth) {
  // Two equal intervals of a straight line; the first starts at the probe
  // temperature, on or just beyond TLO - 0.001 or THI + 0.001 (window 300
  // to 400). Outside, its weight is a fifth of the other's.
  struct Case {
    double T;
    bool outside;
  };
  const double lo = 300.0 - 0.001, hi = 400.0 + 0.001;
  for (const Case &c : {Case{lo, false}, Case{std::nextafter(lo, 0.0), true}, Case{hi, false},
                        Case{std::nextafter(hi, 1000.0), true}}) {
    SCOPED_TRACE(c.T);
    const double T2 = c.T < 350.0 ? 310.0 : 390.0;
    set_curve({c.T, T2, T2 + (T2 - c.T)}, {1000.0, 1100.0, 1200.0}, {1, 1, 1}, 6, 300.0, 400.0);
    stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
    EXPECT_EQ(S.intervals.W(1) == S.intervals.W(2), !c.outside);
    if (c.outside) {
      EXPECT_NEAR(S.intervals.W(1) / S.intervals.W(2), 0.2, 1e-12);
    }
  }
}

TEST_P(IntervalWeights, PhaseChangeCountsDouble) {
  // A straight line with equal steps: before the factors every interval
  // weighs the same, so each doubled one ends at twice the others.
  struct Case {
    std::vector<std::int64_t> cls;
    std::vector<bool> doubled;
  };
  const Case cases[] = {
      {{1, 3, 5, 5}, {true, true, false}},   // into and out of the two-phase region
      {{1, 2, 5, 5}, {false, true, false}},  // from the bubble point
      {{1, 1, 4, 5}, {false, true, false}},  // to the dew point
      {{5, 4, 2, 1}, {true, false, true}},   // to a dew point, from a bubble point
  };
  for (const Case &c : cases) {
    set_curve({300.0, 310.0, 320.0, 330.0}, {1000.0, 1100.0, 1200.0, 1300.0}, c.cls, 10);
    stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
    double single = 0.0;
    for (std::size_t i = 0; i < 3; ++i)
      if (!c.doubled[i]) single = S.intervals.W(static_cast<std::int64_t>(i) + 1);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i + 1);
      const double w = S.intervals.W(static_cast<std::int64_t>(i) + 1);
      if (single == 0.0) {
        EXPECT_NEAR(w, 1.0 / 3.0, 1e-15);
      } else {
        EXPECT_EQ(w, c.doubled[i] ? 2.0 * single : single);
      }
    }
  }
}

TEST_P(IntervalWeights, BendSharesFollowTheStepsBesideThem) {
  // Slopes 0.1, 0.05 and 1.0: bends c2 = 0.5 and c3 = 0.95. Steps 1, 0.5
  // and 1: WC before scaling = (2 c2, 0.25 c2 + 0.25 c3, 2 c3).
  set_curve({300.0, 301.0, 301.5, 302.5}, {1000.0, 1010.0, 1020.0, 1021.0}, {1, 1, 1, 1}, 10);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  const double c2 = 1.0 - 0.05 / 0.1, c3 = 1.0 - 0.05 / 1.0;
  EXPECT_NEAR(S.intervals.WC(2) / S.intervals.WC(1), (0.25 * c2 + 0.25 * c3) / (2.0 * c2), 1e-12);
  EXPECT_NEAR(S.intervals.WC(3) / S.intervals.WC(1), (2.0 * c3) / (2.0 * c2), 1e-12);
}

TEST_P(IntervalWeights, NarrowPhaseChangeWeightsNothingAcrossIt) {
  // Classes (1, 2, 4, 5): only the interval from bubble to dew point meets
  // the phase condition.
  set_curve({340.0, 350.0, 350.05, 360.0}, {1000.0, 1100.0, 3000.0, 3100.0}, {1, 2, 4, 5}, 10);
  S.scan.NARROW(1) = 1;
  S.curve.POSBUB(1) = 2;
  S.curve.POSDEW(1) = 3;
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.W(2), 0.0);
  EXPECT_GT(S.intervals.W(1), 0.0);
  EXPECT_GT(S.intervals.W(3), 0.0);
  // Without the narrow flag the same interval counts double.
  set_curve({340.0, 350.0, 360.0, 370.0}, {1000.0, 1100.0, 1200.0, 1300.0}, {1, 2, 4, 5}, 10);
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_NEAR(S.intervals.W(2), 0.5, 1e-15);
  EXPECT_NEAR(S.intervals.W(1), 0.25, 1e-15);
}

TEST_P(IntervalWeights, OnePointWantedWeighsEveryInterval) {
  set_curve({300, 310, 330}, {1000, 1100, 1150}, {1, 1, 1}, 4);
  // A weight left past this level's intervals takes no part in the sum.
  S.intervals.W(3) = 5.0;
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.intervals.M, 1);
  EXPECT_EQ(S.intervals.NIW, 2);
  EXPECT_NEAR(S.intervals.W(1) + S.intervals.W(2), 1.0, 1e-15);
}

TEST_P(IntervalWeights, NoWeightsWhenNoPointIsWanted) {
  for (std::int64_t target : {3, 2, 0}) {
    set_curve({300, 310, 330}, {1000, 1100, 1150}, {1, 1, 1}, target);
    // The second fraction falls away after the first point: with no
    // interval weighted, POSY is not set either.
    S.curve.WY(1, 1) = 0.02;
    stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
    EXPECT_EQ(S.intervals.NIW, 0);
    EXPECT_EQ(S.intervals.E(1), 0.0);
    EXPECT_EQ(S.curve.POSY(1), vornel::NO_POSITION);
  }
}

TEST_P(IntervalWeights, SecondFractionFallsBelow1e6) {
  // POSY is the last p with WY(p) > 1e-6 and WY(p + 1) < 1e-6, both strict.
  struct Case {
    std::vector<double> wy;
    std::int64_t posy;
  };
  const double above = std::nextafter(1.0e-6, 1.0), below = std::nextafter(1.0e-6, 0.0);
  const Case cases[] = {
      {{0.0, above, below, 0.0}, 2}, {{0.0, 1.0e-6, 0.0, 0.0}, 1000},
      {{0.0, 0.02, 1.0e-6, 0.0}, 1000}, {{0.02, 0.01, 0.01, 0.0}, 3},
  };
  for (const Case &c : cases) {
    set_curve({300.0, 310.0, 320.0, 340.0, 350.0}, {1000.0, 1100.0, 1300.0, 1350.0, 1500.0},
              {1, 1, 1, 1, 1}, 10);
    for (std::size_t p = 0; p < c.wy.size(); ++p)
      S.curve.WY(static_cast<std::int64_t>(p) + 1, 1) = c.wy[p];
    stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
    EXPECT_EQ(S.curve.POSY(1), c.posy);
  }
}

TEST_P(IntervalWeights, SecondFractionBreakPoint) {
  // The second fraction vanishes between positions 2 and 3: POSY = 2, a
  // break point, so only the bend at 3 counts.
  set_curve({300.0, 310.0, 320.0, 340.0}, {1000.0, 1100.0, 1300.0, 1350.0}, {1, 1, 1, 1}, 10);
  S.curve.WY(1, 1) = 0.02;
  S.curve.WY(2, 1) = 0.01;
  stage::weigh_intervals(S.window, S.scan, S.curve, S.intervals, 1);
  EXPECT_EQ(S.curve.POSY(1), 2);
  EXPECT_EQ(S.intervals.WC(1), 0.0);
  EXPECT_EQ(S.intervals.WC(2), 0.5);
}

}  // namespace
