// vornel::pressure_levels against the routine it wraps, and what it refuses.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vornel/levels.hpp"  // the routine's header alone

namespace {

struct Pressures {
  double p1, p2, p3;
};

// The routine called directly, the way the C header documents it.
std::vector<double> raw_levels(const Pressures &p, std::int64_t fixed, std::int64_t max) {
  const std::int64_t OPT[2] = {fixed > 0 ? 1 : 0, max};
  std::int64_t NLEV = fixed;
  double PLEV[5];
  QQPTHXCURVEPP(OPT, &p.p1, &p.p2, &p.p3, &NLEV, PLEV);
  EXPECT_GE(NLEV, 1);
  EXPECT_LE(NLEV, 5);
  return std::vector<double>(PLEV, PLEV + NLEV);
}

// Every pair of options on spreads that choose 2, 3, 4 and 5 levels by
// themselves, and on no pressure at all: the layer returns the routine's
// levels bit for bit, as many as it counted.
TEST(PressureLevels, AreTheRoutinesForEveryPairOfOptions) {
  const Pressures cases[] = {{1.0e6, 1.0e5, 0.0},  {5.0e6, 2.0e6, 0.0}, {1.0e6, 6.0e5, 0.0},
                             {1.0e6, 4.5e5, 0.0},  {2.0e5, 1.5e5, 0.0}, {0.0, 0.0, 3.0e5},
                             {0.0, 0.0, 0.0},      {0.1, 0.0, 0.0}};
  for (const Pressures &p : cases) {
    for (std::int64_t fixed = 0; fixed <= 5; ++fixed) {
      for (std::int64_t max = 0; max <= 5; ++max) {
        const std::vector<double> got =
            vornel::pressure_levels(p.p1, p.p2, p.p3, {.fixed = fixed, .max = max});
        EXPECT_EQ(got, raw_levels(p, fixed, max))
            << p.p1 << " " << p.p2 << " " << p.p3 << " fixed " << fixed << " max " << max;
      }
    }
  }
}

TEST(PressureLevels, TenBarToOneBar) {
  const std::vector<double> got = vornel::pressure_levels(1.0e6, 1.0e5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got.front(), 1.0e6);
  EXPECT_NEAR(got[1], 562341.3, 0.1);
  EXPECT_NEAR(got.back(), 1.0e5, 1.0e-6);
  // A fixed count of two: the top and the bottom level.
  EXPECT_EQ(vornel::pressure_levels(1.0e6, 1.0e5, 0.0, {.fixed = 2}),
            (std::vector<double>{1.0e6, 1.0e6 * (1.0e5 / 1.0e6)}));
  // An upper limit of one leaves the top level alone.
  EXPECT_EQ(vornel::pressure_levels(1.0e6, 1.0e5, 0.0, {.max = 1}), std::vector<double>{1.0e6});
}

// The pressures the routine takes when it is given none or one, as
// docs/routines.md tabulates them: two levels, exactly these.
TEST(PressureLevels, NoneOrOnePressureAsDocumented) {
  struct Case {
    Pressures p;
    std::vector<double> want;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {1050000.0, 200000.0}},
      {{-5.0, 0.09, 1.0e-20}, {1050000.0, 200000.0}},  // all below 0.1: none supplied
      {{1.0e5, 0.0, 0.0}, {1.0e5, 95000.0}},            // 0.95 x P up to 10 bar
      {{0.0, 3.0e5, 0.0}, {3.0e5, 3.0e5 * (285000.0 / 3.0e5)}},
      {{1.0e6, 0.0, 0.0}, {1.0e6, 950000.0}},
      {{2.0e6, 0.0, 0.0}, {2.0e6, 2.0e6 * (1950000.0 / 2.0e6)}},  // P - 50000 above
      {{0.0, 0.0, 3.0e5}, {350000.0, 350000.0 * (3.0e5 / 350000.0)}},  // only P3: 0.5 bar above it
      {{0.0, 0.0, 2.0e6}, {2050000.0, 2050000.0 * (2.0e6 / 2050000.0)}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(vornel::pressure_levels(c.p.p1, c.p.p2, c.p.p3), c.want)
        << c.p.p1 << " " << c.p.p2 << " " << c.p.p3;
  }
}

struct Refusal {
  const char *name;
  Pressures p;
  vornel::level_options options;
  const char *argument;
  const char *limit;  // part of the message
};

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

const Refusal REFUSALS[] = {
    {"NaNFirst", {NaN, 1.0e5, 0.0}, {}, "p1", "a pressure must be a finite number"},
    {"InfiniteSecond", {1.0e6, Inf, 0.0}, {}, "p2", "a pressure must be a finite number"},
    {"MinusInfiniteThird", {1.0e6, 1.0e5, -Inf}, {}, "p3", "finite"},
    {"SixFixed", {1.0e6, 1.0e5, 0.0}, {.fixed = 6}, "options.fixed", "1 to 5"},
    {"NegativeFixed", {1.0e6, 1.0e5, 0.0}, {.fixed = -1}, "options.fixed", "1 to 5"},
    {"SixAtMost", {1.0e6, 1.0e5, 0.0}, {.max = 6}, "options.max", "1 to 5"},
    {"NegativeAtMost", {1.0e6, 1.0e5, 0.0}, {.max = -3}, "options.max", "1 to 5"},
    // Levels that no double tells apart: the bottom rule's 50000 is lost in
    // the rounding of a top from about 5.9e20 on (the bottom is never
    // nearer the top than that rule, so no other case repeats).
    {"RepeatAtATopOf1e300", {1.0e300, 1.0e-300, 0.0}, {}, "levels",
     "levels: 1e+300 twice; a double cannot hold the step between two levels at this size: they would repeat one "
     "another"},
    {"RepeatInAFixedCount", {1.0e300, 0.0, 0.0}, {.fixed = 5}, "levels", "1e+300 twice; a double"},
    {"RepeatJustAbove2To69", {0x1.0000000000001p69, 0.0, 0.0}, {}, "levels", "5.902958103587058e+20 twice"},
};

class LevelsRefused : public testing::TestWithParam<Refusal> {};

TEST_P(LevelsRefused, NamingTheArgumentAndTheLimit) {
  const Refusal &c = GetParam();
  try {
    vornel::pressure_levels(c.p.p1, c.p.p2, c.p.p3, c.options);
    FAIL() << "accepted";
  } catch (const vornel::limit_error &e) {
    EXPECT_EQ(e.argument(), c.argument);
    EXPECT_EQ(std::string(e.what()).rfind(std::string(c.argument) + ": ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelsRefused, testing::ValuesIn(REFUSALS),
                         [](const auto &info) { return std::string(info.param.name); });

// At 2^69 itself the doubles below the top lie 65536 apart: the bottom
// rule's 50000 still makes a level of its own.
TEST(PressureLevels, TheLastTopWhoseLevelsDiffer) {
  const std::vector<double> levels = vornel::pressure_levels(0x1p69);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0] - levels[1], 65536.0);
}

}  // namespace
