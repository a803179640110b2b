// RANKSORT and UNITSUM, the two internal helpers of curve refinement.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curves/ranksort.h"
#include "curves/unitsum.h"
#include "curve_form.h"

namespace {

// NaN compares unequal to itself, so both table tests match it with std::isnan instead of plain
// equality.
const double NaN = std::nan("");

EACH_FORM(Ranksort);

struct SortCase {
  const char *what;
  std::vector<double> keys;
  // Positions count from 1 and both ends are included. Only ISTART to ILAST are inserted; IFIRST
  // up to ISTART - 1 is taken as the part they are inserted into.
  std::int64_t ifirst, istart, ilast;
  std::vector<double> sorted;
  // Indexed by input position and holding the final position, not the reverse: keys (1, 4, 2, 3)
  // give (1, 4, 2, 3), because 4.0 from input 2 ends at position 4. Positions stay absolute in a
  // sub-range.
  std::vector<std::int64_t> ipos;  // expected IPOS(1..n); -1 = not written
  // A flag, not a count: 1 when the order changed, else 0.
  std::int64_t moved;
};

const SortCase kSortCases[] = {
    {"descending with a tie", {5.0, 3.0, 3.0, 1.0}, 1, 1, 4, {1.0, 3.0, 3.0, 5.0}, {4, 2, 3, 1}, 1},
    {"already ascending", {1.0, 2.0, 2.0, 3.0}, 1, 1, 4, {1.0, 2.0, 2.0, 3.0}, {1, 2, 3, 4}, 0},
    {"screened marker in the middle", {2.0, 1.0e20, 1.0}, 1, 1, 3, {1.0, 2.0, 1.0e20}, {2, 3, 1}, 1},
    {"one point", {7.0}, 1, 1, 1, {7.0}, {1}, 0},
    {"equal keys keep input order", {3.0, 1.0, 3.0, 1.0}, 1, 1, 4, {1.0, 1.0, 3.0, 3.0}, {3, 1, 4, 2}, 1},
    {"insertion from position 3", {1.0, 4.0, 2.0, 3.0}, 1, 3, 4, {1.0, 2.0, 3.0, 4.0}, {1, 4, 2, 3}, 1},
    {"sub-range leaves the rest alone", {9.0, 3.0, 2.0, 0.0}, 2, 2, 3, {9.0, 2.0, 3.0, 0.0}, {-1, 3, 2, -1}, 1},
    {"ILAST below ISTART sorts nothing", {3.0, 2.0, 1.0}, 1, 3, 2, {3.0, 2.0, 1.0}, {1, 2, -1}, 0},
    {"empty range writes nothing", {3.0, 2.0}, 1, 1, 0, {3.0, 2.0}, {-1, -1}, 0},
    // The part before ISTART is not trusted to be in order: a NaN there is
    // passed over by the search from the front, which still finds 3.0.
    {"NaN in the part before ISTART", {3.0, NaN, 2.0}, 1, 3, 3, {2.0, 3.0, NaN}, {2, 3, 1}, 1},
};

TEST_P(Ranksort, Table) {
  for (const SortCase &c : kSortCases) {
    SCOPED_TRACE(c.what);
    std::vector<double> a = c.keys;
    // The -1 fill survives wherever the sort does not write, so comparing the whole vector also
    // catches writes outside the range.
    std::vector<std::int64_t> ipos(a.size(), -1);
    // Neither valid result, so the call has to set the flag even for an empty range.
    std::int64_t moved = -5;
    stage::RANKSORT(a.data(), c.ifirst, c.istart, c.ilast, ipos.data(), moved);
    ASSERT_EQ(a.size(), c.sorted.size());
    for (std::size_t i = 0; i < a.size(); ++i)  // a NaN key stands for itself
      EXPECT_TRUE(a[i] == c.sorted[i] || (std::isnan(a[i]) && std::isnan(c.sorted[i]))) << i;
    EXPECT_EQ(ipos, c.ipos);
    EXPECT_EQ(moved, c.moved);
  }
}

// An independent oracle: std::stable_sort of the positions by key gives the
// same order, and IPOS is the inverse of that permutation.
TEST_P(Ranksort, AgreesWithStableSortOnRandomKeys) {
  std::mt19937_64 rng(20261220);
  for (int trial = 0; trial < 500; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 24);
    // About one key in five gets 1e20 added. Doubles that large are 16384 apart, so the multiple
    // of 250 (at most 1250) is rounded away and all these keys tie.
    std::vector<double> a(n);
    // Few distinct values so that ties are common.
    for (double &x : a) x = static_cast<double>(rng() % 6) * 250.0 + (rng() % 5 == 0 ? 1.0e20 : 0.0);
    std::vector<std::int64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // order[r] is the 0-based input index of the key with rank r; stability settles ties by input
    // order.
    std::stable_sort(order.begin(), order.end(), [&](auto i, auto j) { return a[i] < a[j]; });

    std::vector<double> s = a;
    std::vector<std::int64_t> ipos(n, 0);
    std::int64_t moved = 0;
    const std::int64_t one = 1;
    stage::RANKSORT(s.data(), one, one, n, ipos.data(), moved);
    for (std::int64_t r = 0; r < n; ++r) {
      EXPECT_EQ(s[r], a[order[r]]);
      EXPECT_EQ(ipos[order[r]], r + 1);
    }
    // is_sorted accepts ties, so equal neighbours alone must not raise the flag.
    EXPECT_EQ(moved, std::is_sorted(a.begin(), a.end()) ? 0 : 1);
  }
}

// Full reversal: each key after the first belongs in front of all those before it.
TEST_P(Ranksort, TwentyFourDescendingKeys) {
  std::vector<double> a(24);
  for (int i = 0; i < 24; ++i) a[i] = 24.0 - i;
  std::vector<std::int64_t> ipos(24);
  std::int64_t moved = 0;
  const std::int64_t one = 1, last = 24;
  stage::RANKSORT(a.data(), one, one, last, ipos.data(), moved);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(a[i], i + 1.0);
    // The keys are 1 to 24, so each one's final position equals its value: input 0 holds 24.0 and
    // ends at 24.
    EXPECT_EQ(ipos[i], 24 - i);
  }
}

struct SumCase {
  const char *what;
  // Kept apart from the size of x so that a case can pass a shorter, zero or negative count and
  // show that the remaining elements stay as they are.
  std::int64_t n;
  std::vector<double> x, want;  // want NaN matches NaN
};

const double Inf = INFINITY;

// The finite quotients are exact in binary, which allows exact comparison: (2, -1, 1) sums to 2
// and gives (1, -0.5, 0.5). With an infinite sum, Inf / Inf is NaN and 1 / Inf is 0.
const SumCase kSumCases[] = {
    {"scaled to sum 1", 2, {1.0, 3.0}, {0.25, 0.75}},
    {"one share becomes 1", 1, {4.0, 3.0}, {1.0, 3.0}},
    {"only the first n change", 2, {1.0, 1.0, 5.0}, {0.5, 0.5, 5.0}},
    {"n = 0 changes nothing", 0, {1.0, 3.0}, {1.0, 3.0}},
    {"negative n changes nothing", -3, {1.0, 3.0}, {1.0, 3.0}},
    {"zero sum changes nothing", 2, {1.0, -1.0}, {1.0, -1.0}},
    {"all zero stays zero", 3, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    {"a NaN sum still divides", 2, {1.0, NaN}, {NaN, NaN}},
    {"an infinite sum divides", 2, {Inf, 1.0}, {NaN, 0.0}},
    {"negative shares", 3, {2.0, -1.0, 1.0}, {1.0, -0.5, 0.5}},
};

TEST(Unitsum, Table) {
  for (const SumCase &c : kSumCases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x = c.x;
    stage::UNITSUM(c.n, x.data());
    ASSERT_EQ(x.size(), c.want.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::isnan(c.want[i])) {
        EXPECT_TRUE(std::isnan(x[i])) << i;
      } else {
        EXPECT_EQ(x[i], c.want[i]) << i;
      }
    }
  }
}

// The sum runs left to right and each element is divided by it.
TEST(Unitsum, DividesByTheLeftToRightSum) {
  std::vector<double> x = {0.1, 0.2, 0.3};
  const std::int64_t n = 3;
  // Grouping matters in the last bit: this order gives 0.6000000000000001, while 0.1 + (0.2 + 0.3)
  // gives 0.6.
  const double s = (0.1 + 0.2) + 0.3;
  stage::UNITSUM(n, x.data());
  EXPECT_EQ(x[0], 0.1 / s);
  EXPECT_EQ(x[1], 0.2 / s);
  EXPECT_EQ(x[2], 0.3 / s);
}

}  // namespace
