// The stages of QQPTHXCURVE one at a time, through the working storage:
// window values, level scan and status, screening keys, reach rules,
// working curve, interval weights and point allocation.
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

EACH_FORM(LevelScan);
EACH_FORM(PointScreening);
EACH_FORM(WorkingCurve);
EACH_FORM(IntervalWeights);
EACH_FORM(PointAllocation);

vornel::CurveStorage &S = curvetest::STORAGE;
const double ABOVE_TENTH = std::nextafter(0.1, 1.0);

// ---------------------------------------------------------------- windows

struct WindowCase {
  const char *what;
  double t1, t2, t3, t5;
  double TLO, THI, TLO2, THI2, TREACH;
};

const WindowCase kWindowCases[] = {
    {"narrow pair widened to 2.0", 300.0, 300.5, 0, 0, 299.25, 301.25, 299.25, 301.25, 0.0},
    {"equal pair", 300.0, 300.0, 0, 0, 299.0, 301.0, 299.0, 301.0, 0.0},
    {"reversed pair", 400.0, 300.0, 0, 0, 300.0, 400.0, 300.0, 400.0, 0.0},
    {"absent first value", 2.0e30, 300.0, 0, 0, U, 300.0, U, 300.0, 0.0},
    {"secondary window and reach target", 300.0, 400.0, 350.0, 320.0, 300.0, 400.0, 320.0, 350.0, 350.0},
    {"TWIN(3) = 0: secondary is the main window", 300.0, 400.0, 0.0, 320.0, 300.0, 400.0, 300.0, 400.0, 0.0},
    {"TWIN(5) = 0.05: secondary is the main window", 300.0, 400.0, 350.0, 0.05, 300.0, 400.0, 300.0, 400.0, 350.0},
    {"absent reach target", 300.0, 400.0, 2.0e30, 320.0, 300.0, 400.0, 300.0, 400.0, U},
    {"1e30 itself is supplied", 300.0, 1.0e30, 0, 0, 300.0, 1.0e30, 300.0, 1.0e30, 0.0},
    {"TWIN(3) exactly 0.1 is not supplied", 300.0, 400.0, 0.1, 320.0, 300.0, 400.0, 300.0, 400.0, 0.1},
    {"TWIN(5) exactly 0.1 is not supplied", 300.0, 400.0, 350.0, 0.1, 300.0, 400.0, 300.0, 400.0, 350.0},
    {"both just above 0.1 are supplied", 300.0, 400.0, ABOVE_TENTH, ABOVE_TENTH, 300.0, 400.0,
     ABOVE_TENTH, ABOVE_TENTH, ABOVE_TENTH},
};

TEST(WindowScreening, Table) {
  for (const WindowCase &c : kWindowCases) {
    SCOPED_TRACE(c.what);
    Input in = make_input(12, {c.t1, c.t2, c.t3, c.t5}, {});
    Output out;
    stage::screen_window(args_of(in, out), S.window);
    EXPECT_EQ(S.window.TLO, c.TLO);
    EXPECT_EQ(S.window.THI, c.THI);
    EXPECT_EQ(S.window.TLO2, c.TLO2);
    EXPECT_EQ(S.window.THI2, c.THI2);
    EXPECT_EQ(S.window.TREACH, c.TREACH);
  }
}

// ------------------------------------------------------ level scan, status

Level liquid(double T0) { return Level{{{T0, 1000.0, 0.0}, {T0 + 20.0, 1400.0, 0.0}}}; }
Level with_y(double T0, double y) {
  return Level{{{T0, 1000.0, 0.0, y}, {T0 + 20.0, 1400.0, 0.0, 0.0}}};
}
Level two_phase(double T0) { return Level{{{T0, 1000.0, 0.0}, {T0 + 20.0, 1400.0, 0.5}}}; }
Level vapour(double T0) { return Level{{{T0, 3000.0, 1.0}, {T0 + 20.0, 3400.0, 1.0}}}; }

struct StatusCase {
  const char *what;
  std::vector<Level> levels;
  std::array<double, 4> win;
  std::int64_t s1, s2, s3;
};

const StatusCase kStatusCases[] = {
    {"no levels", {}, {300, 400, 0, 0}, 1, 1, 2},
    {"one liquid level", {liquid(320)}, {300, 400, 0, 0}, 0, 0, 2},
    {"second fraction 0.01 in level 1 only", {with_y(320, 0.01), liquid(320)}, {300, 400, 0, 0}, 0, 2, 0},
    {"second fraction 0.003 in both levels", {with_y(320, 0.003), with_y(330, 0.003)}, {300, 400, 0, 0}, 0, 1, 2},
    {"second fraction 0.01 in both levels", {with_y(320, 0.01), with_y(330, 0.004)}, {300, 400, 0, 0}, 0, 1, 1},
    {"second fraction 1e-6 is none", {with_y(320, 1.0e-6)}, {300, 400, 0, 0}, 0, 0, 2},
    {"second fraction just above 1e-6", {with_y(320, std::nextafter(1.0e-6, 1.0))}, {300, 400, 0, 0}, 0, 1, 2},
    {"second fraction 0.005 in both levels is not above 0.005",
     {with_y(320, 0.005), with_y(330, 0.005)}, {300, 400, 0, 0}, 0, 1, 2},
    {"second fraction just above 0.005 in both levels",
     {with_y(320, std::nextafter(0.005, 1.0)), with_y(330, 0.005)}, {300, 400, 0, 0}, 0, 1, 1},
    {"second fraction just above 0.005 in one level of two",
     {with_y(320, std::nextafter(0.005, 1.0)), liquid(320)}, {300, 400, 0, 0}, 0, 2, 0},
    {"two-phase level and vapour level", {two_phase(320), vapour(340)}, {300, 400, 0, 0}, 2, 0, 2},
    {"every level two-phase", {two_phase(320), two_phase(330)}, {300, 400, 0, 0}, 1, 0, 2},
    {"an empty level among two-phase levels", {two_phase(320), Level{}, two_phase(330)}, {300, 400, 0, 0}, 2, 0, 2},
    // The dew test sees TBUB still 0.0 when the dew point is listed first,
    // so the level shows a phase change whatever its bubble temperature.
    {"dew point listed before the bubble point",
     {Level{{{320.0, 3000.0, 1.0}, {500.0, 1000.0, 0.0}}, 2, 1}}, {300, 360, 0, 0}, 1, 0, 2},
    {"bubble point listed before a dew point in the window",
     {Level{{{500.0, 1000.0, 0.0}, {320.0, 3000.0, 1.0}}, 1, 2}}, {300, 360, 0, 0}, 0, 0, 2},
    {"bubble point exactly at TLO2 - 0.001",
     {Level{{{300.0 - 0.001, 1000.0, 0.0}, {310.0, 1100.0, 0.0}}, 1, 0}}, {300, 400, 0, 0}, 1, 0, 2},
    {"bubble point just below TLO2 - 0.001",
     {Level{{{std::nextafter(300.0 - 0.001, 0.0), 1000.0, 0.0}, {310.0, 1100.0, 0.0}}, 1, 0}},
     {300, 400, 0, 0}, 0, 0, 2},
    {"bubble point in the secondary window only",
     {Level{{{450.0, 1000.0, 0.0}, {310.0, 1100.0, 0.0}}, 1, 0}}, {300, 400, 420, 460}, 1, 0, 2},
    {"dew point exactly at TLO2 - 0.001",
     {Level{{{300.0 - 0.001, 3000.0, 1.0}, {310.0, 3100.0, 1.0}}, 0, 1}}, {300, 400, 0, 0}, 1, 0, 2},
    {"dew point just below TLO2 - 0.001",
     {Level{{{std::nextafter(300.0 - 0.001, 0.0), 3000.0, 1.0}, {310.0, 3100.0, 1.0}}, 0, 1}},
     {300, 400, 0, 0}, 0, 0, 2},
    {"bubble point just above THI2 + 0.001 before an in-window dew point",
     {Level{{{std::nextafter(400.0 + 0.001, 500.0), 1000.0, 0.0}, {350.0, 3000.0, 1.0}}, 1, 2}},
     {300, 400, 0, 0}, 0, 0, 2},
    {"vapour fraction 1e-6 is liquid", {Level{{{320.0, 1000.0, 0.0}, {340.0, 1400.0, 1.0e-6}}}},
     {300, 400, 0, 0}, 0, 0, 2},
    {"vapour fraction just above 1e-6 is two-phase",
     {Level{{{320.0, 1000.0, 0.0}, {340.0, 1400.0, std::nextafter(1.0e-6, 1.0)}}}}, {300, 400, 0, 0}, 1, 0, 2},
    {"vapour fraction 0.999999 is vapour", {Level{{{320.0, 1000.0, 1.0}, {340.0, 1400.0, 0.999999}}}},
     {300, 400, 0, 0}, 0, 0, 2},
    {"vapour fraction just below 0.999999 is two-phase",
     {Level{{{320.0, 1000.0, 1.0}, {340.0, 1400.0, std::nextafter(0.999999, 0.0)}}}}, {300, 400, 0, 0}, 1, 0, 2},
    {"bubble point exactly at THI2 + 0.001",
     {Level{{{400.0 + 0.001, 1000.0, 0.0}, {310.0, 1100.0, 0.0}}, 1, 0}}, {300, 400, 0, 0}, 1, 0, 2},
    {"bubble point just above THI2 + 0.001",
     {Level{{{std::nextafter(400.0 + 0.001, 500.0), 1000.0, 0.0}, {310.0, 1100.0, 0.0}}, 1, 0}},
     {300, 400, 0, 0}, 0, 0, 2},
    // Below zero the dew test sees the bubble temperature still at its
    // reset value 0.0: with THI2 = -0.001 that is exactly THI2 + 0.001, so
    // every level's dew point shows a phase change (five levels: every
    // per-level slot takes part); with THI2 = -0.0015 none does.
    {"no bubble point, reset 0.0 exactly at THI2 + 0.001",
     std::vector<Level>(5, Level{{{-2.0, 900.0, 1.0}, {-1.0, 1000.0, 1.0}}, 0, 2}),
     {-3.0, -0.001, 0, 0}, 1, 0, 2},
    {"no bubble point, reset 0.0 just above THI2 + 0.001",
     {Level{{{-2.0, 900.0, 1.0}, {-1.0, 1000.0, 1.0}}, 0, 2}}, {-3.0, -0.0015, 0, 0}, 0, 0, 2},
};

TEST_P(LevelScan, StatusCodes) {
  for (const StatusCase &c : kStatusCases) {
    SCOPED_TRACE(c.what);
    const Output out = run(make_input(12, c.win, c.levels));
    EXPECT_EQ(out.ISTAT[0], c.s1);
    EXPECT_EQ(out.ISTAT[1], c.s2);
    EXPECT_EQ(out.ISTAT[2], c.s3);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(out.ISTAT[i], 0);
  }
}

struct NarrowCase {
  double tbub, tdew;
  std::int64_t narrow;
};

TEST_P(LevelScan, NarrowPhaseChange) {
  const double above_one = std::nextafter(1.0, 2.0);
  const NarrowCase cases[] = {{350.0, 350.05, 1},           {350.0, 350.1, 0},  {0.9, 0.9, 0},
                              {350.05, 350.0, 1},           {350.0, 350.09995, 1},
                              {1.0, 1.05, 0},               {above_one, above_one + 0.05, 1}};
  for (const NarrowCase &c : cases) {
    SCOPED_TRACE(c.tdew);
    run(make_input(12, {300, 400, 0, 0},
                   {Level{{{c.tbub, 1000.0, 0.0}, {c.tdew, 3000.0, 1.0}}, 1, 2}}));
    EXPECT_EQ(S.scan.NARROW(1), c.narrow);
  }
}

TEST_P(LevelScan, ExtentsAndScales) {
  // A point exactly at TLO - 0.001 lies outside the extents.
  run(make_input(12, {300, 400, 0, 0},
                 {Level{{{300.0 - 0.001, 500.0, 0.0}, {310.0, 1000.0, 0.0}, {390.0, 21000.0, 0.0}}}}));
  EXPECT_EQ(S.scan.TMINW(1), 310.0);
  EXPECT_EQ(S.scan.TMAXW(1), 390.0);
  EXPECT_EQ(S.scan.HMINW(1), 1000.0);
  EXPECT_EQ(S.scan.HMAXW(1), 21000.0);
  EXPECT_EQ(S.scan.TSPAN, 100.0);
  EXPECT_EQ(S.scan.HSCALE, 20000.0);
  EXPECT_EQ(S.scan.DTCLOSE, 1.0);
  EXPECT_EQ(S.scan.DHCLOSE, 200.0);

  run(make_input(12, {300, 305, 0, 0}, {liquid(301)}));
  EXPECT_EQ(S.scan.DTCLOSE, 0.1);

  // The main window widened by 0.001, strict on both sides.
  struct EdgeCase {
    double T;
    bool inside;
  };
  for (const EdgeCase &c : {EdgeCase{400.0 + 0.001, false}, EdgeCase{std::nextafter(400.0 + 0.001, 0.0), true},
                            EdgeCase{std::nextafter(300.0 - 0.001, 400.0), true}}) {
    SCOPED_TRACE(c.T);
    run(make_input(12, {300, 400, 0, 0}, {Level{{{350.0, 1000.0, 0.0}, {c.T, 2000.0, 0.0}}}}));
    EXPECT_EQ(c.T > 350.0 ? S.scan.TMAXW(1) : S.scan.TMINW(1), c.inside ? c.T : 350.0);
  }

  // The reset extents 1e20 and -1e20 take part in the enthalpy extent of
  // the whole call: in-window enthalpies beyond them stretch HSCALE from
  // the reset value, ones just inside leave the extent 0 and HSCALE at
  // 100 x TSPAN.
  struct ResetCase {
    double H, HSCALE;
  };
  for (const ResetCase &c : {ResetCase{9.995e19, 10000.0}, ResetCase{1.0005e20, 1.0005e20 - 1.0e20},
                             ResetCase{-9.995e19, 10000.0}, ResetCase{-1.0005e20, -1.0e20 + 1.0005e20}}) {
    SCOPED_TRACE(c.H);
    run(make_input(12, {300, 400, 0, 0}, {Level{{{350.0, c.H, 0.0}}}}));
    EXPECT_EQ(S.scan.HSCALE, c.HSCALE);
  }

  // No point inside the main window.
  run(make_input(12, {300, 400, 0, 0}, {liquid(500)}));
  EXPECT_EQ(S.scan.HSCALE, 100.0 * 100.0);
  EXPECT_EQ(S.scan.TMINW(1), 1.0e20);
  EXPECT_EQ(S.scan.HMINW(1), 1.0e20);
  EXPECT_EQ(S.scan.TMAXW(1), 0.0);
  EXPECT_EQ(S.scan.HMAXW(1), -1.0e20);
}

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

// -------------------------------------------------------- point allocation

struct AllocCase {
  const char *what;
  std::vector<double> E;
  std::int64_t M, NW;
  std::vector<std::int64_t> nadd;
};

const double BIG = 9.2233720368547748e18;  // the double just below 2^63
const double TWO63 = 9.2233720368547758e18;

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
  S.allocation.NADD.fill(7);
  S.intervals.NIW = 0;
  stage::allocate_points(S.curve, S.intervals, S.allocation, 1);
  for (std::int64_t i = 1; i <= 24; ++i) EXPECT_EQ(S.allocation.NADD(i), 0);
}

}  // namespace

namespace {

// The ladder exactly as the allocation rule states it, one offset after
// the other, copying NSAVE at every short try: an oracle for the search.
std::vector<std::int64_t> ladder(const std::vector<double> &E, std::int64_t M, std::int64_t NW) {
  const std::size_t n = E.size();
  std::vector<std::int64_t> nadd(n, 0), nsave(n, 0);
  std::int64_t lastok = -100;
  long double sum = 0;  // wide enough for huge counts
  for (std::int64_t kk = -10; kk <= 20; ++kk) {
    const double o = static_cast<double>(kk) * 0.05;
    sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = E[i] + o;
      nadd[i] = (x >= 1.0 && x < 9.2233720368547758e18) ? static_cast<std::int64_t>(x) : 0;
      sum += static_cast<long double>(nadd[i]);
    }
    if (sum >= M) break;
    nsave = nadd;
    lastok = kk;
  }
  if (sum + NW > 24) nadd = lastok == -100 ? std::vector<std::int64_t>(n, 0) : nsave;
  return nadd;
}

TEST_P(PointAllocation, AgreesWithTheLadderOneOffsetAtATime) {
  std::mt19937_64 rng(99);
  const double specials[] = {NaN, INFINITY, -INFINITY, 0.0, -1.0, 0.95, 1.0, 0.75, 1.0e18, BIG, 5e18};
  for (int trial = 0; trial < 3000; ++trial) {
    const std::int64_t niw = 1 + static_cast<std::int64_t>(rng() % 23);
    const std::int64_t nw = niw + 1;
    const std::int64_t M = static_cast<std::int64_t>(rng() % 24) - nw + 1;
    if (M < 1) continue;
    std::vector<double> E(niw);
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
