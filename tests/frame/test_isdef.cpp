#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "frame/isdef.h"

namespace {

using vornel::ISDEF;

struct Case {
  double x;
  std::int64_t defined;
};

TEST(Isdef, TableOfBoundaries) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // The band around the undefined marker.
      {1.0e-20, 0},
      {2.0e-20, 0},
      {5.0e-21, 0},
      {std::nextafter(1.0e-21, 1.0), 0},
      {std::nextafter(1.0e-19, 0.0), 0},
      // Its bounds themselves are defined (strict comparisons).
      {1.0e-21, 1},
      {1.0e-19, 1},
      // Everything above 1e15 is undefined, 1e15 itself is not.
      {std::nextafter(1.0e15, inf), 0},
      {1.0e30, 0},
      {inf, 0},
      {1.0e15, 1},
      // Zero, negatives and NaN are defined.
      {0.0, 1},
      {-0.0, 1},
      {-1.0e-20, 1},
      {-1.0e300, 1},
      {-inf, 1},
      {std::nan(""), 1},
      {1.0e-23, 1},
      {123.456, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(ISDEF(c.x), c.defined) << c.x;
}

}  // namespace
