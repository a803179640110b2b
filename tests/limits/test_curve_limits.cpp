// QQPTHXCURVE beyond its documented limits, called through libVornel: counts
// past the working rows are refused, bad bubble and dew positions mean none,
// a target above 24 is 24, reach points never take a level past 24, and no
// array is read or written outside its extent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/limits/guarded.h"
#include "vornel/vornel.h"

namespace {

using limits::Guarded;

constexpr double U = VORNEL_UNDEFINED;
// The two ends of the signed 64-bit range. Adding 1 to BIG, or negating or subtracting from SMALL,
// overflows, so a count or position has to be compared with its limits before any arithmetic is
// done on it.
constexpr std::int64_t BIG = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t SMALL = std::numeric_limits<std::int64_t>::min();

// One input point. run() spreads its four fields over the parallel arrays TIN, HIN, XIN and YIN at
// the same index.
struct Point {
  double t, h, x, y;
};
// npts is kept apart from points.size() so that a test can claim 25 or BIG points without storing
// them. A test that changes the points of an accepted level must keep npts in step by hand.
struct Level {
  std::int64_t npts;  // as passed; the points below are the caller's
  std::int64_t ibub, idew;
  std::vector<Point> points;
};
// nlev is likewise independent of levels.size(), which lets a test pass -1 levels with no arrays
// behind them.
struct Table {
  explicit Table(std::int64_t n) : nlev(n) {}
  std::int64_t nlev;
  std::int64_t ntarget = 12;
  std::int64_t ic3 = 3, ic4 = 3;
  std::vector<double> twin = {300.0, 400.0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<Level> levels;
  bool empty_points = false;  // pass point arrays of no element at all
};

struct Result {
  std::vector<double> TOUT;
  std::vector<std::int64_t> NOUT, IOUT, KOUT, ISTAT;
  bool guards = true;
};

// Compares bits rather than values: a NaN equals the same NaN, and 0.0 differs from -0.0. The
// empty check comes first because data() of an empty vector may be null, which memcmp must not be
// given.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// guards is left out of the comparison, so two equal results can still differ there; it has to be
// checked separately for each run.
bool operator==(const Result &a, const Result &b) {
  return same_bits(a.TOUT, b.TOUT) && a.NOUT == b.NOUT && a.IOUT == b.IOUT && a.KOUT == b.KOUT &&
         a.ISTAT == b.ISTAT;
}

// Lays the points of all levels end to end, with no padding between them: after a level of 6
// points, a level of 3 takes indices 6 to 8. The marks ibub and idew are passed on unchanged,
// counted within their own level.
Result run(const Table &t) {
  std::vector<std::int64_t> npts, ibub, idew;
  std::vector<double> tin, hin, xin, yin;
  for (const Level &l : t.levels) {
    npts.push_back(l.npts);
    ibub.push_back(l.ibub);
    idew.push_back(l.idew);
    // The counts and marks are already stored at this point, so the call still sees them while the
    // point arrays have length zero. Even the first element then lies in the guard, and
    // AddressSanitizer stops a read of it.
    if (t.empty_points) continue;
    for (const Point &p : l.points) {
      tin.push_back(p.t);
      hin.push_back(p.h);
      xin.push_back(p.x);
      yin.push_back(p.y);
    }
  }
  Guarded<std::int64_t> ICTL(std::vector<std::int64_t>{t.nlev, t.ntarget, t.ic3, t.ic4});
  Guarded<double> TWIN(t.twin);
  // These arrays are as long as the list of levels, not a fixed five, so looking one level too far
  // lands in a guard.
  Guarded<std::int64_t> NPTS(npts), IBUB(ibub), IDEW(idew);
  Guarded<double> TIN(tin), HIN(hin), XIN(xin), YIN(yin);
  Guarded<unsigned char> UNUSED(0);
  // Outputs start as garbage: everything the routine leaves must show.
  Guarded<double> TOUT(120, std::nan(""));
  // No test expects -7 in these arrays, so an element the routine leaves unset fails the checks
  // for 0 or for a range. The length 120 is 5 levels of 24 points.
  Guarded<std::int64_t> NOUT(5, -7), IOUT(120, -7), KOUT(120, -7), ISTAT(10, -7);
  QQPTHXCURVE(ICTL.data(), TWIN.data(), NPTS.data(), IBUB.data(), IDEW.data(), UNUSED.data(),
              TIN.data(), HIN.data(), XIN.data(), YIN.data(), TOUT.data(), NOUT.data(), IOUT.data(),
              KOUT.data(), ISTAT.data());
  Result r{TOUT.values(), NOUT.values(), IOUT.values(), KOUT.values(), ISTAT.values()};
  // The chain stops at the first damaged guard, so false means that some array was overrun, not
  // which one. The flag is only stored here; the expect helpers and the tests assert it.
  r.guards = ICTL.intact() && TWIN.intact() && NPTS.intact() && IBUB.intact() && IDEW.intact() &&
             TIN.intact() && HIN.intact() && XIN.intact() && YIN.intact() && UNUSED.intact() &&
             TOUT.intact() && NOUT.intact() && IOUT.intact() && KOUT.intact() && ISTAT.intact();
  // The inputs are read only.
  EXPECT_EQ(ICTL.values(), (std::vector<std::int64_t>{t.nlev, t.ntarget, t.ic3, t.ic4}));
  EXPECT_EQ(NPTS.values(), npts);
  // Some tests pass NaN as a temperature or enthalpy, and NaN never compares equal to itself, so
  // only a bitwise comparison can show that the inputs are unchanged.
  EXPECT_TRUE(same_bits(TIN.values(), tin) && same_bits(HIN.values(), hin));
  return r;
}

// Every output as initialised, with the status of a refused call.
void expect_refused(const Result &r) {
  EXPECT_TRUE(r.guards);
  for (double v : r.TOUT) EXPECT_EQ(v, U);
  for (std::int64_t v : r.NOUT) EXPECT_EQ(v, 0);
  for (std::int64_t v : r.IOUT) EXPECT_EQ(v, 0);
  for (std::int64_t v : r.KOUT) EXPECT_EQ(v, 0);
  // A call with no levels also has 2 in the third element; the first two, 0 here and 1 there, tell
  // the two apart.
  EXPECT_EQ(r.ISTAT, (std::vector<std::int64_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

// The invariants that hold for every accepted call.
void expect_well_formed(const Result &r) {
  EXPECT_TRUE(r.guards);
  std::int64_t total = 0;
  for (std::int64_t n : r.NOUT) {
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 24);
    total += n;
  }
  ASSERT_LE(total, 120);
  // The levels are packed from the front, so the sum of NOUT is the first unused index. With NOUT
  // of 0, 4, 0, 0, 0, indices 4 to 119 must hold the fill values.
  for (std::int64_t i = 0; i < 120; ++i) {
    EXPECT_GE(r.KOUT[i], 0);
    EXPECT_LE(r.KOUT[i], 5);
    if (i >= total) {
      EXPECT_EQ(r.TOUT[i], U) << "position " << i + 1;
      EXPECT_EQ(r.IOUT[i], 0);
      EXPECT_EQ(r.KOUT[i], 0);
    }
  }
  // The first three elements depend on the input and are left to the caller.
  for (int i = 3; i < 10; ++i) EXPECT_EQ(r.ISTAT[i], 0);
}

// The six points of a water-like level (bubble point 2, dew point 5).
Level six_points(std::int64_t ibub = 2, std::int64_t idew = 5) {
  // Point 4 has the temperature 0.05, which the test of levels without usable points lists as
  // screened. Enthalpy also drops at the end, from 3000 to 2000, so the level is not monotonic.
  return {6,
          ibub,
          idew,
          {{310.0, 1000.0, 0.0, 0.0},
           {330.0, 1400.0, 0.0, 0.0},
           {330.2, 1420.0, 0.05, 0.0},
           {0.05, 1500.0, 0.5, 0.0},
           {360.0, 3000.0, 1.0, 0.0},
           {380.0, 2000.0, 1.0, 0.0}}};
}

Level liquid_three() {
  return {3, 0, 0, {{300.0, 1000.0, 0.0, 0.0}, {310.0, 1100.0, 0.0, 0.0}, {330.0, 1150.0, 0.0, 0.0}}};
}

// n points between 320 and 380 K, rising enthalpy, crossing from liquid to
// vapour; inside the window 300..400, so both reach points are asked for.
Level ramp(int n) {
  Level l{n, 0, 0, {}};
  for (int i = 0; i < n; ++i) {
    // A single point would divide by zero, so it gets f = 0. For n = 5, f runs 0, 0.25, 0.5, 0.75,
    // 1, giving 320, 335, 350, 365, 380 K, enthalpies 1000, 1187.5, 1750, 2687.5, 4000 and x of 0,
    // 0, 1, 1, 1.
    const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    l.points.push_back({320.0 + 60.0 * f, 1000.0 + 3000.0 * f * f, f < 0.5 ? 0.0 : 1.0, 0.0});
  }
  return l;
}

struct RefusedCase {
  const char *name;
  std::int64_t nlev;
  std::vector<std::int64_t> npts;
};

TEST(CurveLimits, RefusedCountsReadNoPointAndInitialiseEveryOutput) {
  // The bad count stands in the first, second or last level, so each level has to be checked.
  // Limiting the sum would not do: 3 + 25 is well below 120, and 3 + BIG overflows.
  const RefusedCase cases[] = {
      {"negative level count", -1, {}},
      {"most negative level count", SMALL, {}},
      {"six levels", 6, {3, 3, 3, 3, 3, 3}},
      {"seven levels", 7, {1, 1, 1, 1, 1, 1, 1}},
      {"25 points in level 2", 2, {3, 25}},
      {"25 points in level 1", 2, {25, 3}},
      {"1000 points in level 5", 5, {1, 1, 1, 1, 1000}},
      {"largest count", 2, {3, BIG}},
      {"negative points", 2, {3, -1}},
      {"negative points first", 2, {-1, 3}},
      {"most negative points", 1, {SMALL}},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    Table t{c.nlev};
    for (std::int64_t n : c.npts) t.levels.push_back({n, 1, 1, {}});
    t.empty_points = true;
    expect_refused(run(t));
  }
}

TEST(CurveLimits, NoLevelsGivesTheStatusOfNoLevels) {
  Table t{0};
  t.empty_points = true;
  const Result r = run(t);
  EXPECT_TRUE(r.guards);
  EXPECT_EQ(r.ISTAT, (std::vector<std::int64_t>{1, 1, 2, 0, 0, 0, 0, 0, 0, 0}));
  for (std::int64_t v : r.NOUT) EXPECT_EQ(v, 0);
}

TEST(CurveLimits, BubbleOrDewPositionOutsideTheLevelMeansNone) {
  // The level has 6 points, so 7 is the first position past its end. 24 still fits a working row
  // and 25 does not, yet both must be treated alike.
  const std::int64_t bad[] = {-3, -1, 7, 24, 25, 30, BIG, SMALL};
  Table none_bub{1}, none_dew{1};
  none_bub.levels = {six_points(0, 5)};
  none_dew.levels = {six_points(2, 0)};
  const Result want_bub = run(none_bub), want_dew = run(none_dew);
  expect_well_formed(want_bub);
  for (std::int64_t v : bad) {
    SCOPED_TRACE("position " + std::to_string(v));
    Table b{1}, d{1};
    b.levels = {six_points(v, 5)};
    d.levels = {six_points(2, v)};
    const Result rb = run(b), rd = run(d);
    expect_well_formed(rb);
    expect_well_formed(rd);
    EXPECT_TRUE(rb == want_bub);
    EXPECT_TRUE(rd == want_dew);
  }
}

TEST(CurveLimits, LevelWithoutPointsIgnoresItsBubbleAndDew) {
  struct Marks {
    std::int64_t ibub, idew;
  };
  const Marks marks[] = {{3, 7}, {1, 1}, {24, 24}, {-1, 30}, {BIG, SMALL}};
  {
    const std::int64_t npts = 0;
    for (int where = 0; where < 3; ++where) {
      // The empty level first, between, or last: after a level the rank
      // row holds that level's values.
      auto table = [&](Marks m) {
        Table t{3};
        std::vector<Level> lv = {six_points(), liquid_three()};
        // The inserted level brings no points, so the point arrays are the same for each value of
        // where; only its place in NPTS, IBUB and IDEW moves.
        lv.insert(lv.begin() + where, Level{npts, m.ibub, m.idew, {}});
        t.levels = lv;
        return t;
      };
      // The reference is computed anew for each position, because moving the empty level also
      // moves its zero in NOUT.
      const Result want = run(table({0, 0}));
      expect_well_formed(want);
      for (const Marks &m : marks) {
        SCOPED_TRACE("empty level " + std::to_string(where + 1) + " marks " + std::to_string(m.ibub) + "," +
                     std::to_string(m.idew));
        const Result r = run(table(m));
        expect_well_formed(r);
        EXPECT_TRUE(r == want);
        EXPECT_EQ(r.NOUT[where], 0);
      }
    }
  }
}

TEST(CurveLimits, TargetAbove24IsTakenAs24) {
  auto table = [](std::int64_t ntarget) {
    Table t{3};
    t.ntarget = ntarget;
    t.levels = {six_points(), liquid_three(), ramp(5)};
    return t;
  };
  const Result want = run(table(24));
  expect_well_formed(want);
  for (std::int64_t n : {std::int64_t{25}, std::int64_t{40}, std::int64_t{1000}, BIG}) {
    SCOPED_TRACE("NTARGET " + std::to_string(n));
    const Result r = run(table(n));
    expect_well_formed(r);
    EXPECT_TRUE(r == want);
  }
}

TEST(CurveLimits, TargetBelowZeroAddsNoPoint) {
  auto table = [](std::int64_t ntarget) {
    Table t{2};
    t.ntarget = ntarget;
    t.levels = {six_points(), liquid_three()};
    return t;
  };
  const Result want = run(table(0));
  expect_well_formed(want);
  for (std::int64_t n : {std::int64_t{-1}, std::int64_t{-5}, SMALL}) {
    SCOPED_TRACE("NTARGET " + std::to_string(n));
    const Result r = run(table(n));
    expect_well_formed(r);
    EXPECT_TRUE(r == want);
  }
}

TEST(CurveLimits, ReachPointsNeverTakeALevelPast24) {
  struct Case {
    int usable;
    bool low_reach, high_reach;  // kept in the output
  };
  // A level holds 24 points at most: 22 usable ones leave room for both reach points, 23 for one,
  // which goes to the low end, and 24 for none.
  const Case cases[] = {{22, true, true}, {23, true, false}, {24, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.usable) + " usable points");
    Table t{1};
    t.ntarget = 24;
    t.ic3 = 1;
    t.ic4 = 5;
    t.levels = {ramp(c.usable)};
    const Result r = run(t);
    expect_well_formed(r);
    const std::int64_t n = r.NOUT[0];
    EXPECT_EQ(n, 24);
    // A reach point has no input point behind it and carries IOUT 0, at the first position of the
    // level for the low one and at the last for the high one.
    EXPECT_EQ(r.IOUT[0] == 0, c.low_reach);
    EXPECT_EQ(r.IOUT[n - 1] == 0, c.high_reach);
  }
}

TEST(CurveLimits, FullTableFitsTheOutputArrays) {
  Table t{5};
  t.ntarget = 24;
  t.twin = {250.0, 450.0, 200.0, 0, 500.0, 0, 0, 0, 0, 0};
  // The levels have 24, 23, 22, 21 and 20 points, 110 in all, which leaves at most 10 free places
  // in the output for added points.
  for (int k = 0; k < 5; ++k) t.levels.push_back(ramp(24 - k));
  const Result r = run(t);
  expect_well_formed(r);
  for (int k = 0; k < 5; ++k) EXPECT_GE(r.NOUT[k], 24 - k);
}

TEST(CurveLimits, LevelWithNoUsablePointReturnsNoPoint) {
  // Every point screened while the windows ask for both reach points: the
  // reach points have nothing to copy, and the next level starts at 1.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<Point>> screened = {
      {{0.05, 1000.0, 0.0, 0.0}, {2.0e30, 2000.0, 0.0, 0.0}},
      {{310.0, 1.0e20, 0.0, 0.0}, {320.0, inf, 1.0, 0.0}},
      {{std::nan(""), 1000.0, 0.0, 0.0}},
  };
  for (std::size_t c = 0; c < screened.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c + 1));
    Table t{2};
    t.twin = {300.0, 400.0, 250.0, 0, 450.0, 0, 0, 0, 0, 0};
    // The marks 1 and 2 name points that are screened out or, in the one-point case, a position
    // past the end of the level.
    t.levels = {Level{static_cast<std::int64_t>(screened[c].size()), 1, 2, screened[c]}, liquid_three()};
    const Result r = run(t);
    expect_well_formed(r);
    EXPECT_EQ(r.NOUT[0], 0);
    ASSERT_GT(r.NOUT[1], 0);
    const auto n1 = static_cast<std::int64_t>(screened[c].size());
    EXPECT_EQ(r.TOUT[0], 250.0);  // level 2's low reach point, at the reach target
    for (std::int64_t i = 0; i < r.NOUT[1]; ++i) {
      // IOUT numbers the input points from 1 across all levels. With two points in level 1, the
      // three of level 2 are 3 to 5; reach points carry 0 and are skipped.
      if (r.IOUT[i] != 0) {
        EXPECT_TRUE(r.IOUT[i] > n1 && r.IOUT[i] <= n1 + 3) << "position " << i + 1;
      }
    }
  }
}

TEST(CurveLimits, NaNTemperatureOrEnthalpyIsScreenedOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *name;
    Point bad;
  };
  const Case cases[] = {
      {"NaN temperature", {nan, 1500.0, 0.0, 0.0}},
      {"NaN enthalpy", {340.0, nan, 0.0, 0.0}},
      {"both NaN", {nan, nan, 0.5, 0.0}},
      {"NaN vapour fraction and temperature", {nan, 1500.0, nan, nan}},
  };
  for (const Case &c : cases) {
    for (std::size_t at = 0; at < 4; ++at) {
      SCOPED_TRACE(std::string(c.name) + " at point " + std::to_string(at + 1));
      Level l = ramp(4);
      l.points.insert(l.points.begin() + static_cast<std::ptrdiff_t>(at), c.bad);
      // Inserting a point does not change the count, so it is raised from 4 to 5 here; otherwise
      // the last point would not be passed as part of the level.
      l.npts = 5;
      Table t{1};
      t.levels = {l};
      const Result r = run(t);
      expect_well_formed(r);
      for (std::int64_t i = 0; i < r.NOUT[0]; ++i) {
        EXPECT_NE(r.IOUT[i], static_cast<std::int64_t>(at + 1));
        EXPECT_FALSE(std::isnan(r.TOUT[i])) << "position " << i + 1;
      }
    }
  }
}

// Catches state carried from one call to the next. The call in between has more levels and a full
// row of 24 points, so leftovers from it would cover the places that the smaller table uses.
TEST(CurveLimits, SameCallAfterAnotherGivesTheSameBits) {
  Table a{2};
  a.levels = {six_points(), ramp(9)};
  Table b{3};
  b.ntarget = 24;
  b.levels = {ramp(24), liquid_three(), Level{0, 5, 5, {}}};
  const Result first = run(a);
  (void)run(b);
  EXPECT_TRUE(run(a) == first);
}

}  // namespace
