// Point screening and the reach rules: the sort keys of a level, the points
// screened out, and how far the working curve reaches.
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

EACH_FORM(PointScreening);

vornel::CurveStorage &S = curvetest::STORAGE;
const double ABOVE_TENTH = std::nextafter(0.1, 1.0);

// -------------------------------------------------------------- screening

std::vector<double> keys(std::int64_t k, std::int64_t n) {
  std::vector<double> v;
  for (std::int64_t j = 1; j <= n; ++j) v.push_back(S.curve.WH(j, k));
  return v;
}

TEST_P(PointScreening, WorkedExample) {
  const Input in = worked_six(12);
  Output out;
  const vornel::CurveArgs A = args_of(in, out);
  run_until_scan(A);
  EXPECT_EQ(out.ISTAT[0], 1);
  EXPECT_EQ(S.scan.DTCLOSE, 1.0);
  EXPECT_EQ(S.scan.DHCLOSE, 100.0);

  stage::screen_points(A, S.scan, S.curve, 1);
  EXPECT_EQ(keys(1, 6), (std::vector<double>{1000.0, 1400.0, 1.0e20, 1.0e20, 3000.0, 2000.0}));

  stage::reach_rules(S.window, S.scan, S.reach, 1);
  EXPECT_EQ(S.reach.LOWEXT, 0);
  EXPECT_EQ(S.reach.HIGHEXT, 1);
  EXPECT_EQ(S.reach.DTLOW, -10.0);
  EXPECT_EQ(S.reach.DTHIGH, 10.0);

  stage::order_points(A, S.curve, 1);
  EXPECT_EQ(keys(1, 6), (std::vector<double>{1000.0, 1400.0, 2000.0, 3000.0, 1.0e20, 1.0e20}));
  for (std::int64_t j = 1; j <= 6; ++j)
    EXPECT_EQ(S.curve.RANK(j), (std::array<std::int64_t, 6>{1, 2, 5, 6, 4, 3}[j - 1]));
}

struct KeyCase {
  const char *what;
  std::int64_t c3, c4;
  Pt probe;        // screened or not
  bool screened;
  bool force_one_phase = false;  // ISTAT(1) = 0 although the probe is two-phase
};

// Reference points: a liquid pair (or a vapour pair for ICTL(3) = 5) that
// never is screened, and the probe as the third point.
const KeyCase kKeyCases[] = {
    {"temperature 0.05", 3, 3, {0.05, 1200.0, 0.0}, true},
    {"temperature 0.1 is a temperature", 3, 3, {0.1, 1200.0, 0.0}, false},
    {"temperature just below 0.1", 3, 3, {std::nextafter(0.1, 0.0), 1200.0, 0.0}, true},
    {"temperature 1e30 is supplied", 3, 3, {1.0e30, 1200.0, 0.0}, false},
    {"temperature 2e30", 3, 3, {2.0e30, 1200.0, 0.0}, true},
    {"temperature NaN", 3, 3, {NaN, 1200.0, 0.0}, true},
    {"enthalpy NaN", 3, 3, {340.0, NaN, 0.0}, true},
    {"liquid stream keeps vapour fraction 1e-6", 1, 1, {340.0, 1200.0, 1.0e-6}, false},
    {"liquid stream drops a vapour point", 1, 1, {340.0, 1200.0, 1.0}, true},
    {"liquid stream drops vapour fraction 2e-6", 1, 1, {340.0, 1200.0, 2.0e-6}, true, true},
    {"liquid stream drops vapour fraction just above 1e-6", 1, 1,
     {340.0, 1200.0, std::nextafter(1.0e-6, 1.0)}, true, true},
    {"vapour stream drops vapour fraction just below 0.999999", 5, 5,
     {340.0, 1200.0, std::nextafter(0.999999, 0.0)}, true, true},
    {"vapour stream keeps vapour fraction 0.999999", 5, 5, {340.0, 1200.0, 0.999999}, false, true},
    {"vapour stream drops vapour fraction 0.9999", 5, 5, {340.0, 1200.0, 0.9999}, true, true},
    {"vapour stream drops a liquid point", 5, 5, {340.0, 1200.0, 0.0}, true},
    {"codes 1 and 5 screen nothing", 1, 5, {340.0, 1200.0, 1.0}, false},
    {"a phase change anywhere screens nothing", 1, 1, {340.0, 1200.0, 2.0e-6}, false},
};

TEST_P(PointScreening, Rules) {
  for (const KeyCase &c : kKeyCases) {
    SCOPED_TRACE(c.what);
    const double x = c.c3 == 5 ? 1.0 : 0.0;
    const Input in = make_input(12, {300, 400, 0, 0},
                                {Level{{{310.0, 1000.0, x}, {320.0, 1100.0, x}, c.probe}}}, c.c3, c.c4);
    Output out;
    const vornel::CurveArgs A = args_of(in, out);
    run_until_scan(A);
    // These fractions are two-phase points, which make ISTAT(1) nonzero
    // through the routine; the rule itself is checked at ISTAT(1) = 0.
    if (c.force_one_phase) out.ISTAT[0] = 0;
    stage::screen_points(A, S.scan, S.curve, 1);
    EXPECT_EQ(S.curve.WH(1, 1), 1000.0);
    EXPECT_EQ(S.curve.WH(2, 1), 1100.0);
    EXPECT_EQ(S.curve.WH(3, 1), c.screened ? 1.0e20 : c.probe.H);
  }
}

TEST_P(PointScreening, NarrowPhaseChangeDropsTwoPhasePoints) {
  // Bubble point 3 and dew point 7 of a pure component 0.05 apart.
  std::vector<Pt> pts = {{300.0, 800.0, 0.0}, {320.0, 900.0, 0.0}, {350.0, 1000.0, 0.0},
                         {350.02, 1500.0, 0.5}, {350.03, 1600.0, 0.6}, {350.04, 1700.0, 0.7},
                         {350.05, 3000.0, 1.0}};
  for (std::int64_t bub : {3, 0}) {
    SCOPED_TRACE(bub);
    const Input in = make_input(12, {300, 400, 0, 0}, {Level{pts, bub, 7}});
    Output out;
    const vornel::CurveArgs A = args_of(in, out);
    run_until_scan(A);
    if (bub == 0) S.scan.NARROW(1) = 1;  // the rule needs both positions
    stage::screen_points(A, S.scan, S.curve, 1);
    // The two-phase points all lie far from the bubble and dew points in
    // enthalpy, so only the narrow rule can screen them.
    EXPECT_EQ(S.curve.WH(4, 1), bub == 3 ? 1.0e20 : 1500.0);
    EXPECT_EQ(S.curve.WH(3, 1), 1000.0);
    EXPECT_EQ(S.curve.WH(7, 1), 3000.0);
  }
}

TEST_P(PointScreening, NarrowPhaseChangeFractionsAndPositions) {
  // Bubble point 350.0 and dew point 350.05, one of them in row 1; the
  // probe between them is dropped when its vapour fraction is two-phase.
  struct Case {
    bool dew_first;
    double X;
    bool screened;
  };
  const double above = std::nextafter(1.0e-6, 1.0), below = std::nextafter(0.999999, 0.0);
  for (const Case &c : {Case{false, 0.5, true}, Case{true, 0.5, true}, Case{false, 1.0e-6, false},
                        Case{false, above, true}, Case{false, 0.999999, false}, Case{false, below, true}}) {
    SCOPED_TRACE(c.X);
    const Pt bubble{350.0, 1000.0, 0.0}, dew{350.05, 3000.0, 1.0}, probe{350.02, 1500.0, c.X};
    const Level lev = c.dew_first ? Level{{dew, probe, bubble}, 3, 1} : Level{{bubble, probe, dew}, 1, 3};
    const Input in = make_input(12, {300, 400, 0, 0}, {lev});
    Output out;
    const vornel::CurveArgs A = args_of(in, out);
    run_until_scan(A);
    ASSERT_EQ(S.scan.NARROW(1), 1);
    stage::screen_points(A, S.scan, S.curve, 1);
    EXPECT_EQ(S.curve.WH(2, 1), c.screened ? 1.0e20 : 1500.0);
  }
}

TEST_P(PointScreening, NearDuplicatesOfBubbleAndDewPoints) {
  // Window 325 to 375: DTCLOSE = 0.5, DHCLOSE = 50.0.
  const Input in = make_input(12, {325, 375, 0, 0},
                              {Level{{{350.0, 1000.0, 0.0},
                                      {350.3, 1040.0, 0.0},
                                      {350.3, 1060.0, 0.0},
                                      {350.6, 1000.0, 0.0},
                                      {360.0, 3000.0, 1.0},
                                      {359.7, 2960.0, 1.0},
                                      {349.7, 960.0, 0.0},
                                      // exactly DTCLOSE or DHCLOSE away: kept
                                      {350.5, 1000.0, 0.0},
                                      {350.3, 1050.0, 0.0},
                                      {359.5, 3000.0, 1.0},
                                      {359.7, 2950.0, 1.0}},
                                     1, 5}});
  Output out;
  const vornel::CurveArgs A = args_of(in, out);
  run_until_scan(A);
  ASSERT_EQ(S.scan.DTCLOSE, 0.5);
  ASSERT_EQ(S.scan.DHCLOSE, 50.0);
  stage::screen_points(A, S.scan, S.curve, 1);
  EXPECT_EQ(keys(1, 11), (std::vector<double>{1000.0, 1.0e20, 1060.0, 1000.0, 3000.0, 1.0e20, 1.0e20,
                                               1000.0, 1050.0, 3000.0, 2950.0}));
}

// A level without a bubble (or dew) point keeps the reset values 0.0 and
// 1e20 in the near-duplicate test. With in-window enthalpies down to -2e22,
// DHCLOSE (2e20) exceeds 1e20, so the temperature alone decides: a probe
// point within DTCLOSE = 1.0 of 0.0 is screened.
TEST_P(PointScreening, ResetBubbleAndDewValuesInTheNearDuplicateTest) {
  struct Case {
    const char *what;
    std::int64_t bub, dew;
    double T;
    bool screened;
  };
  const Case cases[] = {
      {"no bubble point, probe inside", 0, 4, 0.9995, true},
      {"no bubble point, probe outside", 0, 4, 1.0005, false},
      {"no dew point, probe inside", 4, 0, 0.9995, true},
      {"no dew point, probe outside", 4, 0, 1.0005, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Input in = make_input(
        12, {300, 400, 0, 0},
        {Level{{{350.0, -2.0e22, 0.0}, {360.0, 1000.0, 0.0}, {c.T, 0.0, 0.0}, {380.0, 2000.0, 0.0}},
               c.bub, c.dew}});
    Output out;
    const vornel::CurveArgs A = args_of(in, out);
    run_until_scan(A);
    ASSERT_EQ(S.scan.DTCLOSE, 1.0);
    ASSERT_GT(S.scan.DHCLOSE, 1.0e20);
    stage::screen_points(A, S.scan, S.curve, 1);
    EXPECT_EQ(S.curve.WH(3, 1), c.screened ? 1.0e20 : 0.0);
  }
}

// ------------------------------------------------------------ reach rules

struct ReachCase {
  const char *what;
  double TLO2, THI2, TREACH, TMINW, TMAXW;
  std::int64_t low, high;
  double dtlow, dthigh;
};

const ReachCase kReachCases[] = {
    {"secondary = main window, 10 short at both ends", 300, 400, 0, 320, 380, 1, 1, -10, 10},
    {"nothing to reach", 300, 400, 0, 305, 395, 0, 0, -10, 10},
    {"exactly 10.0 short reaches nothing", 300, 400, 0, 310, 390, 0, 0, -10, 10},
    {"just over 10.0 short reaches", 300, 400, 0, 310.005, 389.995, 1, 1, -10, 10},
    {"one in-window temperature still measures the reach target", 300, 400, 365, 350, 350, 1, 1, -10, 15},
    {"reach target exactly 2.0 below", 300, 400, 303, 305, 395, 0, 0, -10, 10},
    {"reach target just over 2.0 below", 300, 400, 302.999, 305, 395, 1, 0, 302.999 - 305.0, 10},
    {"reach target just over 2.0 above", 300, 400, 397.001, 305, 395, 0, 1, -10, 397.001 - 395.0},
    {"reach target just above 0.1 is a target below", 300, 400, ABOVE_TENTH, 305, 395, 1, 0,
     ABOVE_TENTH - 305.0, 10},
    {"reach target below", 305, 395, 305, 320, 380, 1, 1, -15, 10},
    {"reach target above", 330, 390, 390, 330, 385, 0, 1, -10, 5},
    {"reach target within 2.0 below", 300, 400, 304, 305, 395, 0, 0, -10, 10},
    {"reach target exactly 2.0 above", 300, 400, 397, 305, 395, 0, 0, -10, 10},
    {"reach target 0.1 is no target below", 300, 400, 0.1, 305, 395, 0, 0, -10, 10},
    // No in-window point: the reach target is not measured from the
    // reset extents; the default offsets stand.
    {"no in-window point, reach target", 300, 400, 350, 1.0e20, 0, 1, 1, -10, 10},
    {"no in-window point, THI2 <= 10", 1, 9, 0, 1.0e20, 0, 1, 0, -10, 10},
};

TEST(ReachRules, Table) {
  for (const ReachCase &c : kReachCases) {
    SCOPED_TRACE(c.what);
    vornel::reset_storage(vornel::Literal{}, S);
    S.window.TLO2 = c.TLO2;
    S.window.THI2 = c.THI2;
    S.window.TREACH = c.TREACH;
    S.scan.TMINW(2) = c.TMINW;
    S.scan.TMAXW(2) = c.TMAXW;
    stage::reach_rules(S.window, S.scan, S.reach, 2);
    EXPECT_EQ(S.reach.LOWEXT, c.low);
    EXPECT_EQ(S.reach.HIGHEXT, c.high);
    EXPECT_EQ(S.reach.DTLOW, c.dtlow);
    EXPECT_EQ(S.reach.DTHIGH, c.dthigh);
  }
}

}  // namespace
