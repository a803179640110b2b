// The level scan: the status codes, the narrow phase change, the extents and scales.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;

EACH_FORM(LevelScan);

// NARROW, the extents and the scales are not in Output, so the tests read them from this storage
// after a call. Each call works on the same storage, so check its values before the next run
// replaces them.
vornel::CurveStorage &S = curvetest::STORAGE;

// ------------------------------------------------------ level scan, status

Level liquid(double T0) { return Level{{{T0, 1000.0, 0.0}, {T0 + 20.0, 1400.0, 0.0}}}; }
// The fraction y sits in the first point only, so one point is enough to give the whole level a
// second fraction. Both points stay liquid, which keeps ISTAT(1) at 0 in the rows built from this.
Level with_y(double T0, double y) {
  return Level{{{T0, 1000.0, 0.0, y}, {T0 + 20.0, 1400.0, 0.0, 0.0}}};
}
// Only the second point is two-phase, and no bubble or dew position is given, so a phase change
// here can come from the vapour fraction alone.
Level two_phase(double T0) { return Level{{{T0, 1000.0, 0.0}, {T0 + 20.0, 1400.0, 0.5}}}; }
Level vapour(double T0) { return Level{{{T0, 3000.0, 1.0}, {T0 + 20.0, 3400.0, 1.0}}}; }

// One call and its first three status codes. The window holds main low, main high, secondary low,
// secondary high. In a Level, the two numbers after the points are the 1-based bubble and dew
// positions, with 0 for none.
struct StatusCase {
  const char *what;
  std::vector<Level> levels;
  std::array<double, 4> win;
  // Expected ISTAT(1) to ISTAT(3), which are out.ISTAT[0] to [2].
  std::int64_t s1, s2, s3;
};

// The first two codes share a pattern: 0 when no level has the feature, 1 when every level has it,
// 2 when only some do. With no levels both are 1, since no level lacks it, and an empty level
// counts as lacking it. The third code depends on the second: rows with a second fraction in only
// some levels expect 0, and rows with it in all levels expect 1 once the largest exceeds 0.005,
// otherwise 2. The nextafter rows sit one double beside a limit, so swapping a strict and an
// inclusive comparison fails a row.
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
    // The scan cases must leave the other seven codes at 0, so a code set by a later stage would
    // show up here.
    for (int i = 3; i < 10; ++i) EXPECT_EQ(out.ISTAT[i], 0);
  }
}

struct NarrowCase {
  double tbub, tdew;
  std::int64_t narrow;
};

// Narrow needs a dew point less than about 0.1 above the bubble point and a bubble temperature
// strictly above 1.0. Thus 350.0 with 350.09995 is narrow and 350.0 with 350.1 is not. A dew point
// below the bubble point, 350.0 against 350.05, counts too. The pair 1.0 and 1.05 is refused
// although its dew point is above 1.0, so the bubble temperature decides.
TEST_P(LevelScan, NarrowPhaseChange) {
  const double above_one = std::nextafter(1.0, 2.0);
  const NarrowCase cases[] = {{350.0, 350.05, 1},           {350.0, 350.1, 0},  {0.9, 0.9, 0},
                              {350.05, 350.0, 1},           {350.0, 350.09995, 1},
                              {1.0, 1.05, 0},               {above_one, above_one + 0.05, 1}};
  for (const NarrowCase &c : cases) {
    SCOPED_TRACE(c.tdew);
    // The positions 1 and 2 name the bubble and dew points; without them the scan would have no
    // pair to compare.
    run(make_input(12, {300, 400, 0, 0},
                   {Level{{{c.tbub, 1000.0, 0.0}, {c.tdew, 3000.0, 1.0}}, 1, 2}}));
    EXPECT_EQ(S.scan.NARROW(1), c.narrow);
  }
}

TEST_P(LevelScan, ExtentsAndScales) {
  // A point exactly at TLO - 0.001 lies outside the extents.
  run(make_input(12, {300, 400, 0, 0},
                 {Level{{{300.0 - 0.001, 500.0, 0.0}, {310.0, 1000.0, 0.0}, {390.0, 21000.0, 0.0}}}}));
  // The point at 300.0 - 0.001 would have given 299.999 here and 500.0 for HMINW, so both minima
  // prove that it was left out.
  EXPECT_EQ(S.scan.TMINW(1), 310.0);
  EXPECT_EQ(S.scan.TMAXW(1), 390.0);
  EXPECT_EQ(S.scan.HMINW(1), 1000.0);
  EXPECT_EQ(S.scan.HMAXW(1), 21000.0);
  // The span is the width of the main window, 400 - 300, and not the 80 degrees that the points
  // cover.
  EXPECT_EQ(S.scan.TSPAN, 100.0);
  // In-window enthalpy range: 21000 - 1000 = 20000. The two closeness limits below are one
  // hundredth of their scales: 100 / 100 = 1.0 and 20000 / 100 = 200.
  EXPECT_EQ(S.scan.HSCALE, 20000.0);
  EXPECT_EQ(S.scan.DTCLOSE, 1.0);
  EXPECT_EQ(S.scan.DHCLOSE, 200.0);

  run(make_input(12, {300, 305, 0, 0}, {liquid(301)}));
  // One hundredth of the 5 degree window would be 0.05, so this checks the lower bound of 0.1.
  EXPECT_EQ(S.scan.DTCLOSE, 0.1);

  // The main window widened by 0.001, strict on both sides.
  struct EdgeCase {
    double T;
    bool inside;
  };
  // The lower edge itself is covered by the first call of this test; these rows add the upper edge
  // and the nearest double inside each side.
  for (const EdgeCase &c : {EdgeCase{400.0 + 0.001, false}, EdgeCase{std::nextafter(400.0 + 0.001, 0.0), true},
                            EdgeCase{std::nextafter(300.0 - 0.001, 400.0), true}}) {
    SCOPED_TRACE(c.T);
    // The point at 350 is inside in every row, so an excluded probe leaves the extent at 350 and
    // not at its reset value.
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
  // For 1.0005e20 the minimum stays at the reset 1e20 and the maximum becomes the point, which
  // gives 5e16. For -1.0005e20 the roles are swapped. The expected values are written as
  // subtractions so that they round as the computed difference does and can be compared exactly.
  for (const ResetCase &c : {ResetCase{9.995e19, 10000.0}, ResetCase{1.0005e20, 1.0005e20 - 1.0e20},
                             ResetCase{-9.995e19, 10000.0}, ResetCase{-1.0005e20, -1.0e20 + 1.0005e20}}) {
    SCOPED_TRACE(c.H);
    run(make_input(12, {300, 400, 0, 0}, {Level{{{350.0, c.H, 0.0}}}}));
    EXPECT_EQ(S.scan.HSCALE, c.HSCALE);
  }

  // No point inside the main window.
  run(make_input(12, {300, 400, 0, 0}, {liquid(500)}));
  // With no point inside, the enthalpy extent runs from 1e20 down to -1e20 and is not positive, so
  // HSCALE falls back to 100 times the span of 100.
  EXPECT_EQ(S.scan.HSCALE, 100.0 * 100.0);
  EXPECT_EQ(S.scan.TMINW(1), 1.0e20);
  EXPECT_EQ(S.scan.HMINW(1), 1.0e20);
  // The maximum temperature resets to 0.0, unlike the maximum enthalpy with its -1e20. Code that
  // looks for a level without in-window points has to expect this pair of 1e20 and 0.0.
  EXPECT_EQ(S.scan.TMAXW(1), 0.0);
  EXPECT_EQ(S.scan.HMAXW(1), -1.0e20);
}

}  // namespace
