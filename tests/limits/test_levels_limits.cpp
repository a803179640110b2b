// QQPTHXCURVEPP with fixed counts outside 1..5, called through libVornel:
// nothing is written past PLEV(5), a count above 5 is capped at 5 unless
// OPT(2) limits it, a negative fixed count comes back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/limits/guarded.h"
#include "vornel/vornel.h"

namespace {

using limits::Guarded;

constexpr std::int64_t BIG = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t SMALL = std::numeric_limits<std::int64_t>::min();

struct Out {
  std::int64_t nlev;
  std::vector<double> plev;
};

Out run(std::int64_t mode, std::int64_t limit, std::int64_t nlev) {
  Guarded<std::int64_t> OPT(std::vector<std::int64_t>{mode, limit});
  Guarded<double> P1(1, 1.0e6), P2(1, 1.0e5), P3(1, 0.0);
  Guarded<std::int64_t> NLEV(1, nlev);
  Guarded<double> PLEV(5, -1.0);
  QQPTHXCURVEPP(OPT.data(), P1.data(), P2.data(), P3.data(), NLEV.data(), PLEV.data());
  EXPECT_TRUE(OPT.intact() && P1.intact() && P2.intact() && P3.intact() && NLEV.intact() && PLEV.intact());
  return {NLEV[0], PLEV.values()};
}

TEST(LevelLimits, FixedCountOutsideOneToFive) {
  struct Case {
    std::int64_t mode, limit, nlev, want;
  };
  const Case cases[] = {
      {1, 0, 6, 5},        {1, 0, 7, 5},         {1, 0, 1000, 5},      {1, 0, BIG, 5},
      {1, -3, 9, 5},       {1, 3, 9, 3},         {1, 7, 9, 5},         {1, 0, -1, -1},
      {1, 0, SMALL, SMALL}, {1, 2, -4, -4},      {1, 0, 1, 1},         {1, 1, 0, 1},
      {0, 0, BIG, 5},      {2, 0, SMALL, 5},     {-1, 9, 7, 5},
  };
  const Out five = run(1, 0, 5);
  for (const Case &c : cases) {
    SCOPED_TRACE("OPT (" + std::to_string(c.mode) + ", " + std::to_string(c.limit) + "), NLEV " +
                 std::to_string(c.nlev));
    const Out r = run(c.mode, c.limit, c.nlev);
    EXPECT_EQ(r.nlev, c.want);
    const std::int64_t filled = c.want < 1 ? 1 : c.want;
    for (std::int64_t k = filled; k < 5; ++k) EXPECT_EQ(r.plev[k], VORNEL_UNDEFINED) << "PLEV(" << k + 1 << ")";
    EXPECT_EQ(r.plev[0], 1.0e6);
    // A capped count gives exactly the levels of a count of 5.
    if (c.want == 5) {
      EXPECT_EQ(0, std::memcmp(r.plev.data(), five.plev.data(), 5 * sizeof(double)));
    }
  }
}

}  // namespace
