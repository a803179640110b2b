// vornel::refine: the packed input it builds, what it makes of the outputs,
// the decoded status, and what it refuses.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cpp/fixtures.h"
#include "vornel/curves.hpp"

namespace {

using vornel::origin;
using vornel::phase_class;

constexpr origin I = origin::input_point, N = origin::new_point, R = origin::reach_point;

// One wanted output point, compared member by member in expect_level.
struct Expected {
  double temperature;
  origin source;
  // Both count from 1, position over the whole table and row within the level. Both are 0 for new
  // and reach points, so 0 means that no input row stands behind the point.
  std::int64_t position, row;
  phase_class phase;
};

// Compares one refined level with its expected list, in order. The size check comes first because
// the loop indexes got by the length of want; when it fails, ASSERT_EQ leaves this helper but not
// the test that called it.
void expect_level(const std::vector<vornel::refined_point> &got, const std::vector<Expected> &want,
                  const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The comparison is exact, with no tolerance. Expected temperatures are therefore written as
    // the same k * step + start expressions, since a rounded decimal such as 303.333 would fail.
    EXPECT_EQ(got[i].temperature, want[i].temperature) << what << " point " << i + 1;
    EXPECT_EQ(got[i].source, want[i].source) << what << " point " << i + 1;
    EXPECT_EQ(got[i].position, want[i].position) << what << " point " << i + 1;
    EXPECT_EQ(got[i].row, want[i].row) << what << " point " << i + 1;
    EXPECT_EQ(got[i].phase, want[i].phase) << what << " point " << i + 1;
  }
}

// The six-point level refined: input, new and reach points with their rows
// and classes. h is the step of the five new points after the bubble point.
std::vector<Expected> six_points_refined(std::int64_t offset) {
  // Five new points cut the stretch from 330 to 380 into six steps of about 8.33 K. Two new points
  // cut the stretch from 380 to 360 into three steps, and h2 is negative (about -6.67 K) because
  // the curve falls back there.
  const double h = (380.0 - 330.0) / 6.0, h2 = (360.0 - 380.0) / 3.0;
  const phase_class L = phase_class::liquid, B = phase_class::bubble_point,
                    T = phase_class::two_phase, D = phase_class::dew_point, V = phase_class::vapour;
  // The order is that of the curve, not of temperature: row 6 at 380 K comes before row 5 at 360
  // K, and the reach point closes the list. Rows 3 and 4 have no point here. The offset moves
  // positions but leaves rows alone, so with offset 6 row 5 has position 11.
  return {{310.0, I, offset + 1, 1, L},       {330.0, I, offset + 2, 2, B},
          {1.0 * h + 330.0, N, 0, 0, T},      {2.0 * h + 330.0, N, 0, 0, T},
          {3.0 * h + 330.0, N, 0, 0, T},      {4.0 * h + 330.0, N, 0, 0, T},
          {5.0 * h + 330.0, N, 0, 0, T},      {380.0, I, offset + 6, 6, V},
          {1.0 * h2 + 380.0, N, 0, 0, V},     {2.0 * h2 + 380.0, N, 0, 0, V},
          {360.0, I, offset + 5, 5, D},       {370.0, R, 0, 0, V}};
}

// The step is set for each interval by itself: 10/3 K between 300 and 310, 20/3 K between 310 and
// 330. Three input points and four new ones make seven, so a target of 6 is not an upper bound on
// the number of points returned.
TEST(Refine, ThreeLiquidPointsGainTwoNewPointsPerInterval) {
  const vornel::refinement r = vornel::refine(cpptest::three_liquid_points());
  // An ASSERT, because levels[0] is read next and would be out of range in an empty list.
  ASSERT_EQ(r.levels.size(), 1u);
  const phase_class L = phase_class::liquid;
  expect_level(r.levels[0],
               {{300.0, I, 1, 1, L},
                {1.0 * (10.0 / 3.0) + 300.0, N, 0, 0, L},
                {2.0 * (10.0 / 3.0) + 300.0, N, 0, 0, L},
                {310.0, I, 2, 2, L},
                {1.0 * (20.0 / 3.0) + 310.0, N, 0, 0, L},
                {2.0 * (20.0 / 3.0) + 310.0, N, 0, 0, L},
                {330.0, I, 3, 3, L}},
               "three liquid points");
  EXPECT_EQ(r.target, 6);
}

// A level without points between two full ones: the positions of level 3
// continue after level 1's six, its rows start again at 1, and the empty
// level has an empty list of its own.
TEST(Refine, RowsCountWithinTheLevelAndPositionsAcrossLevels) {
  vornel::flash_table t = cpptest::six_point_table();
  // Different levels side by side show whether the count of points carries over correctly: after 6
  // + 0 points the third level starts at position 7.
  t.levels = {cpptest::six_point_level(), vornel::flash_level{}, cpptest::six_point_level()};
  const vornel::refinement r = vornel::refine(t);
  ASSERT_EQ(r.levels.size(), 3u);
  expect_level(r.levels[0], six_points_refined(0), "level 1");
  EXPECT_TRUE(r.levels[1].empty());
  // Offset 6 is the number of input points before this level, so its last row, 6, has position 12.
  expect_level(r.levels[2], six_points_refined(6), "level 3");
  // The two full levels show a phase change and the empty one does not, hence some_levels rather
  // than every_level.
  EXPECT_EQ(r.status.phase_change, vornel::phase_change_status::some_levels);
}

TEST(Refine, TargetOfTheTableIsTheTargetOfTheCall) {
  vornel::flash_table t = cpptest::six_point_table();
  // 0 is the lowest target accepted; -1 is among the refusals below.
  t.target = 0;
  const vornel::refinement r = vornel::refine(t);
  EXPECT_EQ(r.target, 0);
  // No new point is added: the working curve alone, reach point included.
  ASSERT_EQ(r.levels.size(), 1u);
  for (const vornel::refined_point &p : r.levels[0]) EXPECT_NE(p.source, N);
  // The reach point stands last here just as it does in the twelve-point list, so its place does
  // not depend on new points being added.
  EXPECT_EQ(r.levels[0].back().source, R);
}

// The largest table the routine takes: 5 levels of 24 points, bubble and
// dew on the last row allowed.
TEST(Refine, TakesFiveLevelsOfTwentyFourPoints) {
  // The six-point table supplies the window and the phase codes; its levels are replaced below.
  vornel::flash_table t = cpptest::six_point_table();
  t.target = 24;
  vornel::flash_level full;
  // Temperatures run evenly from 300 to 392 K, while enthalpy grows with the square of j, from
  // 1000 to 53900, so the rows are strictly rising in both and no two repeat.
  for (int j = 0; j < 24; ++j) full.points.push_back({300.0 + 4.0 * j, 1000.0 + 100.0 * j * j, 0.0, 0.0});
  // Bubble and dew are rows counted from 1, so 24 is the last row and not one past it.
  full.bubble = 24;
  full.dew = 24;
  t.levels.assign(5, full);
  const vornel::refinement r = vornel::refine(t);
  ASSERT_EQ(r.levels.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    // The exact curve is not fixed here, just its bounds: every full level gives at least one
    // point and at most 24.
    EXPECT_GE(r.levels[k].size(), 1u);
    EXPECT_LE(r.levels[k].size(), 24u);
    for (const vornel::refined_point &p : r.levels[k]) {
      if (p.source == I) {
        // With 24 rows in each level, position is 24 * k + row: row 5 of the third level (k = 2)
        // is 53, and row 24 of the last is 120.
        EXPECT_EQ(p.position, static_cast<std::int64_t>(24 * k) + p.row);
      }
    }
  }
}

// The routine called directly on the same table, packed here by hand the
// way the C header lays the arguments out.
struct RawOutput {
  // The levels lie end to end without separators, cut to the points actually returned.
  std::vector<double> TOUT;
  std::vector<std::int64_t> IOUT, KOUT;
  std::int64_t ISTAT[10];
};

// Makes the call without any checks of its own, so the table has to keep within 5 levels of 24
// points: the output arrays below have exactly 5 and 5 * 24 = 120 places.
RawOutput raw_refine(const vornel::flash_table &t) {
  // The control values go in by place: number of levels, target, then the two phase codes as plain
  // integers.
  const std::int64_t ICTL[4] = {static_cast<std::int64_t>(t.levels.size()), t.target,
                                static_cast<std::int64_t>(t.phase_codes[0]),
                                static_cast<std::int64_t>(t.phase_codes[1])};
  // The two secondary bounds are not neighbours: they sit at indexes 2 and 4 with a zero between
  // them. Packing them side by side would hand the second bound over in the wrong slot.
  const double TWIN[10] = {t.window[0], t.window[1], t.secondary[0], 0.0, t.secondary[1],
                           0.0,         0.0,         0.0,            0.0, 0.0};
  std::vector<std::int64_t> NPTS, IBUB, IDEW;
  std::vector<double> TIN, HIN, XIN, YIN;
  // Points of all levels are appended to the same four arrays, and NPTS alone tells where a level
  // ends. An empty level still adds its 0 to NPTS, IBUB and IDEW, which keeps those three in step
  // with the levels.
  for (const vornel::flash_level &lev : t.levels) {
    NPTS.push_back(static_cast<std::int64_t>(lev.points.size()));
    IBUB.push_back(lev.bubble);
    IDEW.push_back(lev.dew);
    for (const vornel::flash_point &p : lev.points) {
      TIN.push_back(p.temperature);
      HIN.push_back(p.enthalpy);
      XIN.push_back(p.vapour_fraction);
      YIN.push_back(p.second_fraction);
    }
  }
  double TOUT[120];
  std::int64_t NOUT[5], IOUT[120], KOUT[120];
  RawOutput r;
  QQPTHXCURVE(ICTL, TWIN, NPTS.data(), IBUB.data(), IDEW.data(), nullptr, TIN.data(), HIN.data(),
              XIN.data(), YIN.data(), TOUT, NOUT, IOUT, KOUT, r.ISTAT);
  // Sums just the entries of levels that were passed in; NOUT is not initialised, so the places
  // after them must not be read.
  std::int64_t total = 0;
  for (std::size_t k = 0; k < t.levels.size(); ++k) total += NOUT[k];
  // The first total places hold the results of all levels. Copying all 120 would bring in values
  // that were not set and make the comparison meaningless.
  r.TOUT.assign(TOUT, TOUT + total);
  r.IOUT.assign(IOUT, IOUT + total);
  r.KOUT.assign(KOUT, KOUT + total);
  return r;
}

// Secondary windows, a reach target and several levels: the layer's points,
// flattened, are the routine's outputs, and its codes are ISTAT.
TEST(Refine, IsTheRoutineOnTheSameTable) {
  std::vector<vornel::flash_table> tables;
  // The four windows are both bounds zero, a rising pair, a falling pair, and one whose first
  // bound lies above 1e30 and so counts as not supplied.
  for (const std::array<double, 2> secondary :
       {std::array{0.0, 0.0}, std::array{230.0, 390.0}, std::array{350.0, 320.0},
        std::array{2.0e30, 320.0}}) {
    vornel::flash_table t = cpptest::six_point_table();
    t.secondary = secondary;
    // The table is copied into the list, so t can be changed and added again as the several-level
    // variant; four windows give eight tables.
    tables.push_back(t);
    // The levels have 6, 3, 0 and 6 points, so the last one starts at position 10. Unequal lengths
    // and the empty level would expose a layer that packs or splits the arrays at the wrong place.
    t.levels = {cpptest::six_point_level(), cpptest::three_liquid_points().levels[0],
                vornel::flash_level{}, cpptest::six_point_level()};
    // Marks the 330 K row, the last of its level, so that a level without vapour also has a bubble
    // point.
    t.levels[1].bubble = 3;
    tables.push_back(t);
  }
  for (const vornel::flash_table &t : tables) {
    const RawOutput want = raw_refine(t);
    const vornel::refinement r = vornel::refine(t);
    // Holds the layer's points flattened for comparison. Its ISTAT is neither filled nor read; the
    // codes are compared from r.status instead.
    RawOutput got;
    for (const auto &level : r.levels) {
      for (const vornel::refined_point &p : level) {
        got.TOUT.push_back(p.temperature);
        got.IOUT.push_back(p.position);
        got.KOUT.push_back(static_cast<std::int64_t>(p.phase));
        // A position of 0 and a source other than input must always go together, in both
        // directions.
        EXPECT_EQ(p.position == 0, p.source != I);
      }
    }
    // Tells which of the eight tables failed, since all of them run through the same checks.
    const std::string what = "secondary " + std::to_string(t.secondary[0]) + ", " +
                             std::to_string(t.secondary[1]) + ", " +
                             std::to_string(t.levels.size()) + " levels";
    // Whole vectors are compared, so a wrong number of points fails as well as a wrong value.
    EXPECT_EQ(got.TOUT, want.TOUT) << what;
    EXPECT_EQ(got.IOUT, want.IOUT) << what;
    EXPECT_EQ(got.KOUT, want.KOUT) << what;
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(r.status.codes[i], want.ISTAT[i]) << what;
  }
}

// The secondary window is TWIN(3) and TWIN(5): a bubble point at 300 K lies
// in the main window, which stands in for a secondary window not given, but
// not in a secondary window of 350 to 400.
TEST(Refine, SecondaryWindowDecidesWhetherTheBubblePointCounts) {
  vornel::flash_table t = cpptest::three_liquid_points();
  // Row 1 is the 300 K point. No vapour fraction is above zero in this table, so the marked bubble
  // row decides the status.
  t.levels[0].bubble = 1;
  EXPECT_EQ(vornel::refine(t).status.phase_change, vornel::phase_change_status::every_level);
  t.secondary = {350.0, 400.0};
  EXPECT_EQ(vornel::refine(t).status.phase_change, vornel::phase_change_status::none);
  // The same bounds in falling order give the same answer: 300 K lies outside 350 to 400 whichever
  // bound comes first.
  t.secondary = {400.0, 350.0};
  EXPECT_EQ(vornel::refine(t).status.phase_change, vornel::phase_change_status::none);
}

// The routine screens out a point without a usable temperature or
// enthalpy; the layer passes such points on rather than refusing them.
TEST(Refine, PassesPointsThatTheRoutineScreensOut) {
  vornel::flash_table t = cpptest::three_liquid_points();
  vornel::flash_table with_nan = t;
  // The NaN point becomes row 2, which moves the old rows 2 and 3 to rows 3 and 4.
  with_nan.levels[0].points.insert(with_nan.levels[0].points.begin() + 1,
                                   {std::nan(""), 1050.0, 0.0, 0.0});
  // The second bad point has a good temperature and a NaN enthalpy, so each of the two values is
  // tested by itself. It is row 5, after the last point that stays.
  with_nan.levels[0].points.push_back({320.0, std::nan(""), 0.0, 0.0});
  const vornel::refinement a = vornel::refine(t), b = vornel::refine(with_nan);
  ASSERT_EQ(a.levels[0].size(), b.levels[0].size());
  // Temperatures alone are compared, because rows and positions differ between the two tables by
  // design: the 330 K point is row 3 in one and row 4 in the other.
  for (std::size_t i = 0; i < a.levels[0].size(); ++i) {
    EXPECT_EQ(a.levels[0][i].temperature, b.levels[0][i].temperature) << i;
  }
  // The rows of the points that stay skip the screened row 2.
  EXPECT_EQ(b.levels[0].back().row, 4);
}

// One set of input rows and the three statuses it must give. The levels are bare lists of points,
// so no bubble or dew row is marked and the rows alone decide.
struct StatusCase {
  const char *name;
  std::vector<std::vector<vornel::flash_point>> levels;
  vornel::phase_change_status phase_change;
  vornel::second_fraction_status second_fraction;
  vornel::second_fraction_size size;
};

using PC = vornel::phase_change_status;
using SF = vornel::second_fraction_status;
using SZ = vornel::second_fraction_size;

// The point values are temperature, enthalpy, vapour fraction and second fraction. A second
// fraction counts as present above 1e-6 and as large above 0.005: 0.003 in both levels is
// every_level but negligible, 0.01 in one of two is partial, and 0.01 with 0.002 is significant
// though just one row is large. A vapour fraction of 0.5 makes a phase change, while a level
// wholly at 1 does not. Without levels, "every level" holds trivially.
const StatusCase STATUS_CASES[] = {
    {"NoLevels", {}, PC::every_level, SF::every_level, SZ::negligible},
    {"LiquidOnly", {{{300, 1000, 0, 0}, {320, 1200, 0, 0}}}, PC::none, SF::none, SZ::negligible},
    {"SecondFractionInOneLevel",
     {{{300, 1000, 0, 0.01}, {320, 1200, 0, 0}}, {{300, 1000, 0, 0}, {320, 1200, 0, 0}}},
     PC::none, SF::some_levels, SZ::partial},
    {"SmallSecondFractionEverywhere",
     {{{300, 1000, 0, 0.003}, {320, 1200, 0, 0}}, {{300, 1000, 0, 0.003}, {320, 1200, 0, 0}}},
     PC::none, SF::every_level, SZ::negligible},
    {"LargeSecondFractionEverywhere",
     {{{300, 1000, 0, 0.01}, {320, 1200, 0, 0}}, {{300, 1000, 0, 0.002}, {320, 1200, 0, 0}}},
     PC::none, SF::every_level, SZ::significant},
    {"TwoPhaseInOneLevel",
     {{{300, 1000, 0, 0}, {320, 1200, 0.5, 0}}, {{300, 3000, 1, 0}, {320, 3200, 1, 0}}},
     PC::some_levels, SF::none, SZ::negligible},
    {"TwoPhaseEverywhere",
     {{{300, 1000, 0, 0}, {320, 1200, 0.5, 0}}, {{300, 1000, 0.2, 0}, {320, 3200, 1, 0}}},
     PC::every_level, SF::none, SZ::negligible},
};

class Status : public testing::TestWithParam<StatusCase> {};

// Checks each status twice, as the decoded enumerator and as the number in codes, which ties the
// enumerators' values to the routine's first three codes.
TEST_P(Status, IsDecodedFromTheCodes) {
  const StatusCase &c = GetParam();
  vornel::flash_table t = cpptest::six_point_table();
  // The fixture's own level must go, or it would take part in the status; the rest of the table
  // stays because window and phase codes have to be valid.
  t.levels.clear();
  // Designated initializers name only what they set, warning-free.
  for (const auto &points : c.levels) t.levels.push_back({.points = points});
  const vornel::curve_status s = vornel::refine(t).status;
  EXPECT_EQ(s.phase_change, c.phase_change);
  EXPECT_EQ(s.second_fraction, c.second_fraction);
  EXPECT_EQ(s.size, c.size);
  EXPECT_EQ(s.codes[0], static_cast<std::int64_t>(c.phase_change));
  EXPECT_EQ(s.codes[1], static_cast<std::int64_t>(c.second_fraction));
  EXPECT_EQ(s.codes[2], static_cast<std::int64_t>(c.size));
  for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(s.codes[i], 0) << "ISTAT(" << i + 1 << ")";
}

// GoogleTest builds the test names from these, so each name in the table must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Status, testing::ValuesIn(STATUS_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Tables the routine would refuse or read as something else. The message is
// the one every layer gives: levels and rows counted from 1 in the words,
// the member of the caller's table after them.
struct Refusal {
  const char *name;
  // Changes a valid table in one respect, so the refusal can have no other cause. The entries are
  // lambdas without captures, which convert to this plain function pointer.
  void (*spoil)(vornel::flash_table &);
  const char *argument;
  const char *message;  // what() whole
};

// Numeric limits are tried with the first value past them: 6 levels for 5, 25 points for 24,
// bubble row 7 in a level of six. The NUL case gives its length explicitly, because a string built
// from the literal alone would end at the NUL.
const Refusal REFUSALS[] = {
    {"SixLevels", [](vornel::flash_table &t) { t.levels.assign(6, cpptest::six_point_level()); },
     "table.levels", "table.levels: 6; the routine takes at most 5 levels"},
    {"TwentyFivePoints",
     [](vornel::flash_table &t) {
       // The fault is put in a second level so that the two ways of counting differ: the words say
       // level 2 where the member path says levels[1].
       t.levels.push_back(cpptest::six_point_level());
       t.levels[1].points.resize(25, {300.0, 1000.0, 0.0, 0.0});
     },
     "table.levels[1].points",
     "level 2, points: 25; a level holds at most 24 points (table.levels[1].points)"},
    {"TargetAbove24", [](vornel::flash_table &t) { t.target = 25; }, "table.target",
     "table.target: 25; the points wanted per level are 0 to 24"},
    {"NegativeTarget", [](vornel::flash_table &t) { t.target = -1; }, "table.target",
     "table.target: -1; the points wanted per level are 0 to 24"},
    {"BubbleBeyondTheLevel", [](vornel::flash_table &t) { t.levels[0].bubble = 7; },
     "table.levels[0].bubble",
     "level 1, bubble: 7; a row of this level is 1 to 6 (0 = none) (table.levels[0].bubble)"},
    {"NegativeDew", [](vornel::flash_table &t) { t.levels[0].dew = -1; }, "table.levels[0].dew",
     "level 1, dew: -1; a row of this level is 1 to 6 (0 = none) (table.levels[0].dew)"},
    {"BubbleInAnEmptyLevel",
     [](vornel::flash_table &t) { t.levels.push_back({.bubble = 1}); }, "table.levels[1].bubble",
     "level 2, bubble: 1; the level has no points (0 = none) (table.levels[1].bubble)"},
    {"WindowNaN", [](vornel::flash_table &t) { t.window[1] = std::nan(""); }, "table.window[1]",
     "table.window[1]: nan; a window temperature must be a finite number (above 1e30 = not supplied)"},
    {"SecondaryNaN", [](vornel::flash_table &t) { t.secondary[0] = std::nan(""); },
     "table.secondary[0]",
     "table.secondary[0]: nan; a window temperature must be a finite number (above 1e30 = not supplied)"},
    // An infinite window would make every closeness threshold infinite (or
    // NaN): refused as a pressure that is not finite is.
    {"WindowInfinite", [](vornel::flash_table &t) { t.window[0] = -HUGE_VAL; }, "table.window[0]",
     "table.window[0]: -inf; a window temperature must be a finite number (above 1e30 = not supplied)"},
    {"SecondaryInfinite", [](vornel::flash_table &t) { t.secondary[1] = HUGE_VAL; },
     "table.secondary[1]",
     "table.secondary[1]: inf; a window temperature must be a finite number (above 1e30 = not supplied)"},
    {"PhaseCodeUnset", [](vornel::flash_table &t) { t.phase_codes = {}; },
     "table.phase_codes[0]",
     "table.phase_codes[0]: 0; a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew or "
     "5 vapour"},
    {"PhaseCodeSix",
     [](vornel::flash_table &t) { t.phase_codes[1] = static_cast<phase_class>(6); },
     "table.phase_codes[1]",
     "table.phase_codes[1]: 6; a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew or "
     "5 vapour"},
    // The name goes into the header record of the files made from the table.
    {"NameOf41", [](vornel::flash_table &t) { t.name.assign(41, 'x'); }, "table.name",
     "table.name: 41 characters; a stream name holds at most 40 characters"},
    {"NameWithNul", [](vornel::flash_table &t) { t.name = std::string("a\0b", 3); }, "table.name",
     "table.name: character 2 is not printable ASCII; a stream name takes printable ASCII only"},
};

class RefineRefused : public testing::TestWithParam<Refusal> {};

// FAIL returns from the test when the call is accepted. An exception of another type is not caught
// here and reaches GoogleTest, which reports it as a failure.
TEST_P(RefineRefused, NamingTheArgumentAndTheLimit) {
  const Refusal &c = GetParam();
  vornel::flash_table t = cpptest::six_point_table();
  c.spoil(t);
  try {
    vornel::refine(t);
    FAIL() << "accepted";
  } catch (const vornel::limit_error &e) {
    EXPECT_EQ(e.argument(), c.argument) << e.what();
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefineRefused, testing::ValuesIn(REFUSALS),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ notes

// The README's six points: liquid, bubble (row 2), two wet rows, dew (row 5),
// vapour, in rising enthalpy.
vornel::flash_level readme_level() {
  // Unlike the six_point_level fixture, this level draws no note with the table's own window, so
  // each note expected below comes from the change its case makes.
  vornel::flash_level lev;
  lev.bubble = 2;
  lev.dew = 5;
  // The rows nearest to a marked one matter for the window cases: row 3 is 10 K and 500 in
  // enthalpy from the bubble row, row 4 the same from the dew row, and rows 1 and 6 are each 20 K
  // away.
  lev.points = {{310.0, 1000.0, 0.0, 0.0}, {330.0, 1400.0, 0.0, 0.0},  {340.0, 1900.0, 0.35, 0.0},
                {350.0, 2500.0, 0.7, 0.0}, {360.0, 3000.0, 1.0, 0.0}, {380.0, 3200.0, 1.0, 0.0}};
  return lev;
}

struct NoteCase {
  const char *name;
  void (*make)(vornel::flash_table &);  // from the README's six-point table
  std::vector<std::string> notes;       // to_string of each
};

// These two strings have to stand before NOTE_CASES: its initialiser joins them at run time, and
// objects in one source file are initialised in the order of their definitions.
const std::string CLOSE = "screened as near the bubble or dew point: within ";
const std::string WIDE = "the window is more than 10 times as wide as the table's temperatures, ";

// A window W kelvin wide gives thresholds of W / 100 K and W in enthalpy, and a row is screened
// when it lies within both. Notes on the whole table come before those on a level, and the order
// counts in the comparison.
const NoteCase NOTE_CASES[] = {
    {"NearTheBubblePoint", [](vornel::flash_table &) {},
     {"level 1: row 3 " + CLOSE + "1 K and 100 in enthalpy of it, the closeness thresholds that a window 100 K wide sets"}},
    {"ReadmeTable", [](vornel::flash_table &t) { t.levels = {readme_level()}; }, {}},
    // The window alone screens more rows the wider it is.
    {"WindowTo2000K",
     [](vornel::flash_table &t) {
       t.levels = {readme_level()};
       // The width of 1750 K is 25 times the 70 K the rows span, which brings the first note. The
       // thresholds are 17.5 K and 1750: rows 3 and 4, 10 K from a marked row, fall within them,
       // but rows 1 and 6, 20 K away, do not.
       t.window = {250.0, 2000.0};
     },
     {WIDE + "310 to 380 K: the closeness thresholds it sets measure the rows by the window, not by the data",
      "level 1: rows 3, 4 " + CLOSE +
          "17.5 K and 1750 in enthalpy of it, the closeness thresholds that a window 1750 K wide sets"}},
    {"WindowTo1e6K",
     [](vornel::flash_table &t) {
       t.levels = {readme_level()};
       // At 9997.5 K and 999750 in enthalpy, every row other than the bubble and dew rows is
       // within reach, so rows 1 and 6 join the list.
       t.window = {250.0, 1.0e6};
     },
     {WIDE + "310 to 380 K: the closeness thresholds it sets measure the rows by the window, not by the data",
      "level 1: rows 1, 3, 4, 6 " + CLOSE +
          "9997.5 K and 999750 in enthalpy of it, the closeness thresholds that a window 999750 K wide sets"}},
    {"NarrowWindow",
     [](vornel::flash_table &t) {
       t.levels = {readme_level()};
       // A window 35 K wide sets thresholds of 0.35 K and 35, too small to reach a row. Rows at
       // 350 K and above lie outside the window, and that brings no note either.
       t.window = {305.0, 340.0};
     },
     {}},
    {"BubbleAboveDew",
     [](vornel::flash_table &t) {
       t.levels = {readme_level()};
       // The marks change places while the points stay, so the bubble row becomes 5, which has the
       // higher enthalpy (3000 against 1400).
       std::swap(t.levels[0].bubble, t.levels[0].dew);
     },
     {"level 1: the bubble row 5 lies above the dew row 2 in enthalpy: in enthalpy order the curve meets the dew "
      "point first, and its classes run from dew point to bubble point"}},
    {"RowsRepeated",
     [](vornel::flash_table &t) {
       t.levels = {readme_level()};
       // Index 3 is row 4 in the note, now equal to its neighbour row 3. In the second level rows
       // 1 and 6 are made equal, which shows that repeats are found even when other rows lie
       // between them.
       t.levels[0].points[3] = t.levels[0].points[2];
       t.levels.push_back(readme_level());
       t.levels[1].points[5] = t.levels[1].points[0];
     },
     {"level 1: rows 3, 4 repeat one another exactly: the routine takes each as a row of its own",
      "level 2: rows 1, 6 repeat one another exactly: the routine takes each as a row of its own"}},
    {"NoLevels", [](vornel::flash_table &t) { t.levels.clear(); },
     {"the table has no levels: what the status codes say of every level, they say of none"}},
    {"EmptyLevel", [](vornel::flash_table &t) { t.levels = {readme_level(), {}}; },
     {"level 2: the routine returns no point for this level: what the status codes say of it rests on its input "
      "rows alone"}},
};

class Notes : public testing::TestWithParam<NoteCase> {};

TEST_P(Notes, SayWhatTheOutputMeans) {
  const NoteCase &c = GetParam();
  vornel::flash_table t = cpptest::six_point_table();
  c.make(t);
  const vornel::refinement r = vornel::refine(t);
  std::vector<std::string> got;
  // to_string puts the level in front of the note; the text member, used further down, comes
  // without it.
  for (const vornel::refinement_note &n : r.notes) got.push_back(vornel::to_string(n));
  // Number, order and wording must all match, so an empty list in the table demands that no note
  // is given.
  EXPECT_EQ(got, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Notes, testing::ValuesIn(NOTE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The notes leave the output as the routine gives it: a level of rows that
// repeat one another with its bubble and dew rows marked yields no point,
// and says so.
TEST(Notes, LeaveTheOutputAsItIs) {
  vornel::flash_table t = cpptest::six_point_table();
  // Three equal rows with the first marked as bubble and the last as dew. The designated members
  // have to follow the order of their declaration.
  t.levels = {{.bubble = 1, .dew = 3, .points = std::vector<vornel::flash_point>(3, {330.0, 1000.0, 0.5, 0.0})}};
  const vornel::refinement r = vornel::refine(t);
  ASSERT_EQ(r.levels.size(), 1u);
  EXPECT_TRUE(r.levels[0].empty());
  // The status still reports a phase change although no point came back, because it rests on the
  // input rows.
  EXPECT_EQ(r.status.phase_change, vornel::phase_change_status::every_level);
  // The first note is counted here but its text is not compared.
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_EQ(r.notes[1].text, "rows 1, 2, 3 repeat one another exactly: the routine takes each as a row of its own");
  EXPECT_EQ(r.notes[2].level, 1u);
  // Searching backwards from position 0 can match just at the start, so this tests that the text
  // begins with these words.
  EXPECT_EQ(r.notes[2].text.rfind("the routine returns no point for this level", 0), 0u);
}

}  // namespace

namespace {

// Each refined level carries the pressure of its flash level, and nothing
// where the table gave none; an empty level keeps its pressure too.
TEST(Refine, LevelsCarryTheirPressure) {
  vornel::flash_table t = cpptest::six_point_table();
  t.levels.resize(3, cpptest::six_point_level());
  t.levels[0].pressure = 1.0e6;
  t.levels[1].pressure.reset();
  // This is the double next below 100000, so the exact comparison further down would show any
  // rounding of the pressure on its way through.
  t.levels[2].pressure = 99999.99999999999;
  t.levels[1].points.clear();
  // The marks must be cleared along with the points: a bubble or dew row in an empty level is
  // refused.
  t.levels[1].bubble = t.levels[1].dew = 0;
  const vornel::refinement r = vornel::refine(t);
  ASSERT_EQ(r.levels.size(), 3u);
  EXPECT_EQ(r.levels[0].pressure, std::optional<double>(1.0e6));
  EXPECT_FALSE(r.levels[1].pressure.has_value());
  EXPECT_TRUE(r.levels[1].empty());
  EXPECT_EQ(r.levels[2].pressure, std::optional<double>(99999.99999999999));
  EXPECT_EQ(r.levels[2].size(), 12u);
}

// The texts of the enums: describe()'s words, and for a number that is none
// of the enumerators its type and value rather than nothing.
struct EnumText {
  // The same value as text by both routes, to_string and the stream operator, with the one wording
  // both must give.
  std::string got_to_string, got_stream, want;
};

// A template, so that one table can mix values of several enum types.
template <class E>
EnumText text_of(E e, const char *want) {
  std::ostringstream s;
  s << e;
  return {vornel::to_string(e), s.str(), want};
}

TEST(EnumText, ToStringAndStreamAgreeWithTheToolWords) {
  using namespace vornel;
  // The casts make numbers without an enumerator, among them 0, which an unset phase code holds,
  // and -1, whose sign must show. Block kinds are given by number even when they do have an
  // enumerator.
  const EnumText cases[] = {
      text_of(phase_class::liquid, "liquid"),
      text_of(phase_class::bubble_point, "bubble point"),
      text_of(phase_class::two_phase, "two-phase"),
      text_of(phase_class::dew_point, "dew point"),
      text_of(phase_class::vapour, "vapour"),
      text_of(static_cast<phase_class>(9), "phase class 9"),
      text_of(static_cast<phase_class>(0), "phase class 0"),
      text_of(origin::input_point, "input"),
      text_of(origin::new_point, "new"),
      text_of(origin::reach_point, "reach"),
      text_of(static_cast<origin>(5), "origin 5"),
      text_of(phase_change_status::some_levels, "some levels show a phase change, others do not"),
      text_of(static_cast<phase_change_status>(3), "phase change status 3"),
      text_of(second_fraction_status::every_level,
              "every level has a second fraction above 1e-6 kg/kg"),
      text_of(static_cast<second_fraction_status>(-1), "second fraction status -1"),
      text_of(second_fraction_size::negligible,
              "no input row has a second fraction above 0.005 kg/kg"),
      text_of(static_cast<second_fraction_size>(7), "second fraction size 7"),
      text_of(block_kind::table_32, "kind 32"),
      text_of(block_kind::header_2, "kind 2"),
  };
  for (const EnumText &c : cases) {
    EXPECT_EQ(c.got_to_string, c.want);
    EXPECT_EQ(c.got_stream, c.want);
  }
}

}  // namespace
