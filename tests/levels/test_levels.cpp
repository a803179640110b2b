#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "levels/exact_pow.h"
#include "vornel/vornel.h"

namespace {

constexpr double U = VORNEL_UNDEFINED;

struct Case {
  const char *what;
  std::int64_t opt1, opt2;
  double p1, p2, p3;
  std::int64_t nlev_in;
  std::int64_t nlev_out;
  std::vector<double> plev;  // expected levels; the rest must be undefined
  bool exact;                // exact values, else six significant figures
};

// The levels to six significant figures where the power function rounds,
// exactly where the values are products of exact operands.
const Case kCases[] = {
    {"nothing supplied", 0, 0, 0, 0, 0, 0, 2, {1050000.0, 200000.0}, true},
    {"two pressures, five levels", 0, 0, 1e6, 1e5, 0, 0, 5,
     {1e6, 562341, 316228, 177828, 100000}, false},
    {"equal pressures", 0, 0, 1e6, 1e6, 1e6, 0, 2, {1e6, 950000.0}, true},
    {"only P3", 0, 0, 0, 0, 300000.0, 0, 2, {350000.0, 300000.0}, true},
    {"P1 exactly 0.1", 0, 0, 0.1, 0, 0, 0, 2, {0.1, 0.1 * (0.095 / 0.1)}, true},
    {"high top", 0, 0, 5e6, 2e6, 0, 0, 5,
     {5000000, 3976350, 3162280, 2514870, 2000000}, false},
    {"ratio above G", 0, 0, 200000.0, 150000.0, 0, 0, 2,
     {200000.0, 150000.0}, true},
    {"limit of 2", 0, 2, 1e6, 1e5, 0, 0, 2, {1e6, 1e5}, true},
    {"fixed, count 0", 1, 0, 1e6, 1e5, 0, 0, 2, {1e6, 1e5}, true},
    {"fixed, count 3", 1, 0, 1e6, 1e5, 0, 3, 3, {1e6, 316228, 100000}, false},
    {"fixed 5 limited to 3", 1, 3, 1e6, 1e5, 0, 5, 3, {1e6, 316228, 100000},
     false},
    {"limit of 1", 0, 1, 1e6, 1e5, 0, 0, 1, {1e6}, true},
    {"mode 2 ignores NLEV", 2, 0, 1e6, 1e5, 0, 3, 5,
     {1e6, 562341, 316228, 177828, 100000}, false},
    {"fixed count 1", 1, 0, 1e6, 1e5, 0, 1, 1, {1e6}, true},
    {"fixed negative count is kept", 1, 0, 1e6, 1e5, 0, -4, -4, {1e6}, true},
    // Beyond the five slots: capped at 5, never written past PLEV(5).
    {"fixed count 9 is capped", 1, 0, 1e6, 1e5, 0, 9, 5,
     {1e6, 562341, 316228, 177828, 100000}, false},
    {"fixed count 9 with limit 7", 1, 7, 1e6, 1e5, 0, 9, 5,
     {1e6, 562341, 316228, 177828, 100000}, false},
    // Boundaries of the supplied test, the bottom rule and the limit.
    {"P1 just below 0.1 is not supplied", 0, 0, std::nextafter(0.1, 0.0), 0, 0, 0, 2,
     {1050000.0, 200000.0}, true},
    {"P2 exactly 0.1 never pulls the bottom down", 0, 0, 1e6, 0.1, 0, 0, 2,
     {1e6, 950000.0}, true},
    {"P2 just above 0.1 pulls it down", 0, 0, 1e6, std::nextafter(0.1, 1.0), 0, 0, 5,
     {1e6, 17782.8, 316.228, 5.62341, 0.1}, false},
    {"top above 1e6: bottom 50000 below it", 0, 0, 2e6, 0, 0, 0, 2,
     {2e6, 2e6 * (1950000.0 / 2e6)}, true},
    {"top below 1e6: bottom 0.95 of it", 0, 0, 500000.0, 0, 0, 0, 2,
     {500000.0, 500000.0 * ((0.95 * 500000.0) / 500000.0)}, true},
    {"only P3 below 1e6 - 50000", 0, 0, 0, 0, 800000.0, 0, 2,
     {850000.0, 850000.0 * (800000.0 / 850000.0)}, true},
    {"mode 7 is automatic, limit 3 still applies", 7, 3, 1e6, 1e5, 0, 0, 3,
     {1e6, 316228, 100000}, false},
};

bool same_to_six_figures(double got, double want) {
  return std::fabs(got - want) <= 0.5e-5 * std::fabs(want);
}

TEST(PressureLevels, Table) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::int64_t opt[2] = {c.opt1, c.opt2};
    std::int64_t nlev = c.nlev_in;
    // Two guard slots on each side of the five levels.
    double guarded[9];
    for (double &g : guarded) g = -7.0;
    double *plev = guarded + 2;
    QQPTHXCURVEPP(opt, &c.p1, &c.p2, &c.p3, &nlev, plev);
    EXPECT_EQ(nlev, c.nlev_out);
    for (std::size_t k = 0; k < 5; ++k) {
      if (k < c.plev.size()) {
        if (c.exact)
          EXPECT_EQ(plev[k], c.plev[k]) << "level " << k + 1;
        else
          EXPECT_TRUE(same_to_six_figures(plev[k], c.plev[k]))
              << "level " << k + 1 << ": " << plev[k];
      } else {
        EXPECT_EQ(plev[k], U) << "level " << k + 1;
      }
    }
    for (int g : {0, 1, 7, 8}) EXPECT_EQ(guarded[g], -7.0) << "guard " << g;
  }
}

// A pressure that is not a finite number counts as not supplied, wherever
// it stands: the levels are those of the same call with 0 in its place.
// Taken as it was, P1 = inf gave inf and NaN levels, and a NaN in P2 or P3
// lost the other pressures.
TEST(PressureLevels, NotFiniteIsNotSupplied) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct NonFinite {
    double p1, p2, p3;
    std::int64_t opt1, nlev;
  };
  const NonFinite cases[] = {
      {inf, 0, 0, 0, 0},      {-inf, 0, nan, 0, 0},   {nan, 1e5, 0, 0, 0},  {1e6, nan, 0, 0, 0},
      {1e6, 1e5, nan, 0, 0},  {1e6, 1e5, inf, 0, 0},  {inf, inf, inf, 0, 0}, {0, 0, -inf, 0, 0},
      {inf, 1e5, 0, 1, 5},    {nan, nan, nan, 1, 3},
  };
  const auto finite = [](double p) { return std::isfinite(p) ? p : 0.0; };
  for (const NonFinite &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p1 << ", " << c.p2 << ", " << c.p3 << " mode " << c.opt1);
    const std::int64_t opt[2] = {c.opt1, 0};
    std::int64_t nlev = c.nlev, want_nlev = c.nlev;
    double plev[5], want[5];
    QQPTHXCURVEPP(opt, &c.p1, &c.p2, &c.p3, &nlev, plev);
    const double q1 = finite(c.p1), q2 = finite(c.p2), q3 = finite(c.p3);
    QQPTHXCURVEPP(opt, &q1, &q2, &q3, &want_nlev, want);
    EXPECT_EQ(nlev, want_nlev);
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(std::memcmp(&plev[k], &want[k], sizeof(double)), 0) << "level " << k + 1 << ": " << plev[k];
      EXPECT_TRUE(std::isfinite(plev[k]) && plev[k] > 0.0) << "level " << k + 1;
    }
  }
}

// The level count next to each of its comparisons: the bottom is chosen
// so that R = LOW / TOP is exactly G, G^2 or G^3 (R equal to a bound gives
// the smaller count), or one ulp below. Only the count and the top level
// are checked here, so no case rests on the last bit of the power function.
struct RatioCase {
  const char *what;
  double top;
  int power;  // R next to G^power
  int ulps;   // 0: R exactly on it; -1: one ulp below
  std::int64_t nlev;
};

const RatioCase kRatioCases[] = {
    {"R = G", 1e6, 1, 0, 2},          {"R just below G", 1e6, 1, -1, 3},
    {"R = G^2", 1e6, 2, 0, 3},        {"R just below G^2", 1e6, 2, -1, 4},
    {"R = G^3", 1e6, 3, 0, 4},        {"R just below G^3", 1e6, 3, -1, 5},
    {"G capped at 0.95: R = G", 1e7, 1, 0, 2},
    {"G capped at 0.95: R just below G", 1e7, 1, -1, 3},
    {"top 300000: R = G^3", 300000.0, 3, 0, 4},
    {"top 300000: R just below G^3", 300000.0, 3, -1, 5},
};

// A bottom pressure whose ratio to top is exactly ratio moved by ulps.
double bottom_for(double top, double ratio, int ulps) {
  double want = ratio;
  for (int i = 0; i > ulps; --i) want = std::nextafter(want, 0.0);
  double low = want * top;
  for (int i = 0; i < 8 && low / top != want; ++i)
    low = std::nextafter(low, low / top < want ? 1e300 : 0.0);
  return low / top == want ? low : -1.0;
}

TEST(PressureLevels, CountNextToEachBound) {
  for (const RatioCase &c : kRatioCases) {
    SCOPED_TRACE(c.what);
    const double G = std::fmin(0.95, (0.2 * c.top) / 5000000.0 + 0.7);
    const double bound = c.power == 1 ? G : c.power == 2 ? G * G : G * (G * G);
    const double low = bottom_for(c.top, bound, c.ulps);
    ASSERT_GT(low, 0.0) << "no bottom gives this ratio exactly";
    const std::int64_t opt[2] = {0, 0};
    const double p3 = 0.0;
    std::int64_t nlev = 0;
    double plev[5];
    QQPTHXCURVEPP(opt, &c.top, &low, &p3, &nlev, plev);
    EXPECT_EQ(nlev, c.nlev);
    EXPECT_EQ(plev[0], c.top);
    EXPECT_TRUE(same_to_six_figures(plev[nlev - 1], low)) << plev[nlev - 1];
  }
}

// The levels are a running product from the top, not TOP * F^(k-1), and
// the last one meets the bottom only up to rounding.
TEST(PressureLevels, RunningProduct) {
  const std::int64_t opt[2] = {0, 0};
  const double p1 = 1e6, p2 = 1e5, p3 = 0;
  std::int64_t nlev = 0;
  double plev[5];
  QQPTHXCURVEPP(opt, &p1, &p2, &p3, &nlev, plev);
  const double F = vornel::exact_pow(0.1, 1.0 / 4.0);
  double running = 1e6;
  for (int k = 1; k < 5; ++k) {
    running = running * F;
    EXPECT_EQ(plev[k], running);
  }
}

// With a correctly rounded step factor the geometric levels are fixed to
// the last bit, the same on every platform; these bits come from the
// decimal reference (python/tests/crpow.py), not from this library.
TEST(PressureLevels, GeometricLevelsToTheBit) {
  struct Exact {
    double p1, p2;
    std::int64_t opt1, nlev_in;
    std::vector<double> plev;
  };
  const Exact cases[] = {
      {1e6, 1e5, 0, 0,
       {0x1.e848000000000p+19, 0x1.1294aa67f5974p+19, 0x1.34d0f1066b7ccp+18,
        0x1.5b51f872d0c75p+17, 0x1.869ffffffffffp+16}},
      {5e6, 2e6, 0, 0,
       {0x1.312d000000000p+22, 0x1.e5650d269318ep+21, 0x1.82052d48065bfp+21,
        0x1.32fd96dffb36bp+21, 0x1.e847fffffffffp+20}},
      {1e6, 1e5, 1, 3, {0x1.e848000000000p+19, 0x1.34d0f1066b7cdp+18, 0x1.86a0000000001p+16}},
  };
  for (const Exact &c : cases) {
    const std::int64_t opt[2] = {c.opt1, 0};
    const double p3 = 0.0;
    std::int64_t nlev = c.nlev_in;
    double plev[5];
    QQPTHXCURVEPP(opt, &c.p1, &c.p2, &p3, &nlev, plev);
    ASSERT_EQ(nlev, static_cast<std::int64_t>(c.plev.size()));
    for (std::size_t k = 0; k < c.plev.size(); ++k)
      EXPECT_EQ(plev[k], c.plev[k]) << c.p1 << " " << c.p2 << " level " << k + 1;
  }
}

}  // namespace
