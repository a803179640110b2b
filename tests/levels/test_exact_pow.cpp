// The step factor's power function: special values, the hardest cases a
// search found (checked against 60 digits by test_pow_reference.py), and
// the answers of the rounding tests against the decided answers on the same inputs.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "levels/exact_pow.h"

namespace {

using vornel::exact_pow;
namespace paths = vornel::exact_pow_paths;

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

const double EXPONENTS[3] = {vornel::HALF, vornel::THIRD, vornel::QUARTER};

// The values the reference platform's pow gives outside finite R > 0 and
// for R = 1, bit for bit (signalling NaN 0x7ff4...1 comes back quiet).
TEST(ExactPow, SpecialValuesAsThePlatformPowGivesThem) {
  struct Special {
    std::uint64_t R, result;
  };
  const Special cases[] = {
      {0x0000000000000000, 0x0000000000000000},  // +0
      {0x8000000000000000, 0x0000000000000000},  // -0 gives +0
      {0x3ff0000000000000, 0x3ff0000000000000},  // 1
      {0x7ff0000000000000, 0x7ff0000000000000},  // +inf
      {0xfff0000000000000, 0x7ff0000000000000},  // -inf gives +inf
      {0x7ff8000000000000, 0x7ff8000000000000},  // quiet NaN kept
      {0xfff8000000000123, 0xfff8000000000123},  // sign and payload kept
      {0x7ff4000000000001, 0x7ffc000000000001},  // signalling NaN quieted
      {0xc000000000000000, 0xfff8000000000000},  // -2: default NaN
      {0xbff0000000000000, 0xfff8000000000000},  // -1
      {0x8000000000000001, 0xfff8000000000000},  // negative subnormal
      {0xffefffffffffffff, 0xfff8000000000000},  // the most negative finite
      // Subnormal R: correctly rounded like any other.
      {0x0000000000000001, 0},
  };
  const std::uint64_t smallest[3] = {0x1e60000000000000, 0x299000000000003e,
                                     0x2f26a09e667f3bcd};
  for (const Special &c : cases) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << std::hex << "R bits " << c.R << " y " << EXPONENTS[i]);
      const std::uint64_t want = c.result != 0 || c.R != 1 ? c.result : smallest[i];
      EXPECT_EQ(bits_of(exact_pow(from_bits(c.R), EXPONENTS[i])), want);
    }
  }
}

TEST(ExactPow, OtherExponentsGiveTheDefaultNaN) {
  for (double y : {0.2, 1.0, 0.0, -0.5, 0.3333333333333333703})
    EXPECT_EQ(bits_of(exact_pow(2.0, y)), 0xfff8000000000000u) << y;
}

struct HardCase {
  std::uint64_t R;
  double y;
  std::uint64_t result;
  std::string distance;
};

std::vector<HardCase> hard_cases() {
  std::ifstream in(VORNEL_POW_CASES);
  std::vector<HardCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    HardCase c;
    std::string R, y, result;
    fields >> R >> y >> result >> c.distance;
    c.R = std::stoull(R, nullptr, 16);
    c.y = std::strtod(y.c_str(), nullptr);
    c.result = std::stoull(result, nullptr, 16);
    cases.push_back(c);
  }
  return cases;
}

// Each case, and its value through each path: a rounding test may decline, but
// never answer differently.
TEST(ExactPow, HardestCasesFound) {
  const std::vector<HardCase> cases = hard_cases();
  ASSERT_FALSE(cases.empty()) << "no cases read from " << VORNEL_POW_CASES;
  for (const HardCase &c : cases) {
    const double R = from_bits(c.R);
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R << " y " << c.y
                                    << " distance " << c.distance);
    EXPECT_EQ(bits_of(exact_pow(R, c.y)), c.result);
    double fast;
    if (c.y == vornel::QUARTER) {
      EXPECT_EQ(bits_of(paths::fourth_root_decided(R)), c.result);
      if (paths::fourth_root_if_clear(R, fast)) {
        EXPECT_EQ(bits_of(fast), c.result);
      }
    } else if (c.y == vornel::THIRD) {
      EXPECT_EQ(bits_of(paths::cube_root_decided(R)), c.result);
      if (paths::cube_root_if_clear(R, fast)) {
        EXPECT_EQ(bits_of(fast), c.result);
      }
    }
  }
}

// Results a hair from a midpoint: the rounding test must hand them on, and the
// decided answer must still find the nearest. (1 + j 2^-51)^(1/4) lies
// about j^2 2^-107 below the midpoint 1 + j 2^-53, and 2^(4k) scales it.
TEST(ExactPow, FourthRootsNextToAMidpointGoToTheDecidedAnswer) {
  for (int k : {-200, -1, 0, 1, 100}) {
    const double scale = from_bits(static_cast<std::uint64_t>(1023 + k) << 52);
    const double scale4 = from_bits(static_cast<std::uint64_t>(1023 + 4 * k) << 52);
    for (std::uint64_t j : {1u, 3u, 5u, 31u}) {
      SCOPED_TRACE(testing::Message() << "k " << k << " j " << j);
      const double R = (1.0 + static_cast<double>(j) * 0x1p-51) * scale4;
      double fast;
      EXPECT_FALSE(paths::fourth_root_if_clear(R, fast));
      // Just below the midpoint: the lower neighbour, (j - 1) / 2 units up.
      const double want = (1.0 + static_cast<double>((j - 1) / 2) * 0x1p-52) * scale;
      EXPECT_EQ(exact_pow(R, vornel::QUARTER), want);
    }
  }
}

// A deterministic spread of R over every binade, subnormals included.
std::vector<double> spread(int count) {
  std::vector<double> Rs;
  std::uint64_t s = 0x9e3779b97f4a7c15;
  for (int i = 0; i < count; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    Rs.push_back(from_bits(s % 0x7ff0000000000000 + 1));
  }
  return Rs;
}

// The decided answers answer every input: where the rounding test answers too,
// the two agree, and it must answer nearly always.
TEST(ExactPow, ClearAnswersAgreeWithTheDecidedOnes) {
  int declined = 0;
  const std::vector<double> Rs = spread(20000);
  for (double R : Rs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
    double fast;
    if (paths::fourth_root_if_clear(R, fast)) {
      EXPECT_EQ(bits_of(fast), bits_of(paths::fourth_root_decided(R)));
    } else {
      ++declined;
    }
    if (paths::cube_root_if_clear(R, fast)) {
      EXPECT_EQ(bits_of(fast), bits_of(paths::cube_root_decided(R)));
    } else {
      ++declined;
    }
  }
  EXPECT_EQ(declined, 0);
}

// The decision on both sides of every result, in fixed point at the
// decided answer's 256 bits: the value lies above the midpoint below the result
// and below the midpoint above it, seen from the result and from each
// neighbour (including the halved spacing below a power of two), and the
// decision is certain every time.
TEST(ExactPow, DecisionBracketsEachResult) {
  std::vector<double> Rs = spread(3000);
  for (const HardCase &c : hard_cases())
    if (c.y == vornel::THIRD) Rs.push_back(from_bits(c.R));
  Rs.push_back(8.0);          // result 2, a power of two
  Rs.push_back(8.0 - 0x1p-50);
  Rs.push_back(0x1p-1074);
  for (double R : Rs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
    const double z = exact_pow(R, vornel::THIRD);
    const double below = from_bits(bits_of(z) - 1), above = from_bits(bits_of(z) + 1);
    for (const auto &[candidate, up, side] :
         {std::tuple{z, true, -1}, std::tuple{z, false, 1}, std::tuple{above, false, -1},
          std::tuple{below, true, 1}}) {
      bool certain = false;
      EXPECT_EQ(paths::cube_root_side(R, candidate, up, 256, certain), side);
      EXPECT_TRUE(certain);
    }
  }
}

double next_up(double x) { return from_bits(bits_of(x) + 1); }
double next_down(double x) { return from_bits(bits_of(x) - 1); }

// The step from a candidate to the nearest double, on made-up candidates:
// from the result itself (either side), from the neighbour below (a step
// up) and from the one above (a step down), so both signs of the residual.
// Around 8^j the result sits at a power of two, where the spacing below
// halves: 8 (1 - i 2^-53)^... is nearer 2 - 2^-52 from i = 1 on, which a
// step that took the full spacing below would keep at 2.
TEST(ExactPow, DecidingStepReachesTheNearestFromEitherNeighbour) {
  std::vector<double> Rs;
  for (int j : {-300, 0, 1, 100})
    for (int i : {-3, -1, 0, 1, 2, 3, 7}) {
      const double eight = from_bits(static_cast<std::uint64_t>(1023 + 3 * j + 3) << 52);
      Rs.push_back(i < 0 ? from_bits(bits_of(eight) + static_cast<std::uint64_t>(-i))
                         : from_bits(bits_of(eight) - static_cast<std::uint64_t>(i)));
    }
  for (const HardCase &c : hard_cases())
    if (c.y == vornel::THIRD) Rs.push_back(from_bits(c.R));
  for (double R : spread(200)) Rs.push_back(R);
  for (double R : Rs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
    const double z = exact_pow(R, vornel::THIRD);
    EXPECT_EQ(paths::cube_root_step(R, z, true), z);
    EXPECT_EQ(paths::cube_root_step(R, z, false), z);
    EXPECT_EQ(paths::cube_root_step(R, next_down(z), true), z);
    EXPECT_EQ(paths::cube_root_step(R, next_up(z), false), z);
  }
  // Below 8: 8 - 2^-50 gives 2 - 1.36 2^-53 and so 2 - 2^-52; 8 itself 2.
  EXPECT_EQ(exact_pow(8.0 - 0x1p-50, vornel::THIRD), 2.0 - 0x1p-52);
  EXPECT_EQ(paths::cube_root_step(8.0 - 0x1p-50, 2.0, false), 2.0 - 0x1p-52);
  EXPECT_EQ(paths::cube_root_step(8.0, 2.0, false), 2.0);
}

using Limbs = std::array<std::uint32_t, 10>;  // least significant first, modulo 2^320

Limbs limbs_of(std::uint64_t v) { return {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)}; }

Limbs product(const Limbs &x, const Limbs &y) {
  Limbs p{};
  for (int i = 0; i < 10; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; i + j < 10; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(x[i]) * y[j] + p[i + j] + carry;
      p[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return p;
}

// The decided answer starts from the double nearest the refined estimate, and on
// the side of it where the estimate lies. Unless the value is within the
// estimate's error of that double (2^-73.5 of it), that is the side of the
// value too, which the value's cube (as the decision forms it, to
// 2^-248) against the candidate's cube tells exactly: |x^3 - z^3| of
// 2^-64 or more means |x - z| > 2^-68 for x, z in [1, 2]. A side taken
// always the same way would send the step from z away from the result
// whenever the estimate had crossed a midpoint.
TEST(ExactPow, DecisionCandidateOnTheSideOfTheValue) {
  std::vector<double> Rs = spread(3000);
  for (const HardCase &c : hard_cases())
    if (c.y == vornel::THIRD) Rs.push_back(from_bits(c.R));
  Rs.push_back(8.0 - 0x1p-50);  // the candidate a power of two, the value below it
  int above = 0, under = 0;
  for (double R : Rs) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
    bool up = false;
    const double z = paths::cube_root_candidate(R, up);
    EXPECT_EQ(z, paths::cube_root_step(R, z, !up)) << "the candidate is the nearer double";
    const int e = std::ilogb(R), k = e >= 0 ? e / 3 : -((2 - e) / 3);  // R = m 2^(3k), m in [1, 8)
    const std::uint64_t Z = static_cast<std::uint64_t>(std::ldexp(z, 52 - k));  // z 2^-k in [1, 2], exact
    const Limbs z3 = product(product(limbs_of(Z), limbs_of(Z)), limbs_of(Z));  // (z 2^-k)^3 2^156
    Limbs want{};  // times 2^100: the decision's 2^256
    for (int i = 0; i + 3 < 10; ++i)
      want[i + 3] = (z3[i] << 4) | (i > 0 ? z3[i - 1] >> 28 : 0);
    std::uint32_t x3[10];
    paths::cube_root_cubed(R, 256, x3);
    Limbs diff{};
    std::int64_t borrow = 0;
    for (int i = 0; i < 10; ++i) {
      const std::int64_t d = static_cast<std::int64_t>(x3[i]) - want[i] - borrow;
      diff[i] = static_cast<std::uint32_t>(d);
      borrow = d < 0 ? 1 : 0;
    }
    const bool value_below = (diff[9] >> 31) != 0;
    const std::uint32_t fill = value_below ? 0xffffffffu : 0u;
    if (diff[9] == fill && diff[8] == fill && diff[7] == fill && diff[6] == fill) continue;  // within 2^-64
    EXPECT_EQ(up, !value_below);
    ++(up ? above : under);
  }
  EXPECT_GT(above, 1000);
  EXPECT_GT(under, 1000);
}

// The decision at fewer bits: at 64 the hardest results (2^-76 from a
// midpoint) are beyond it, and it says so while still answering a side.
TEST(ExactPow, FixedPointDecisionSaysWhenItCannotTell) {
  for (const HardCase &c : hard_cases()) {
    if (c.y != vornel::THIRD || std::stod(c.distance) > 1e-6) continue;
    const double R = from_bits(c.R), z = from_bits(c.result);
    SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
    // The midpoint next to the value is beyond 64 bits, the other one not.
    bool certain_up = true, certain_down = true;
    const int up = paths::cube_root_side(R, z, true, 64, certain_up);
    const int down = paths::cube_root_side(R, z, false, 64, certain_down);
    EXPECT_NE(certain_up, certain_down);
    EXPECT_TRUE(up == 1 || up == -1);
    EXPECT_TRUE(down == 1 || down == -1);
  }
}

// The value the decision compares with a midpoint's cube, m times
// R^(-1/2^54) for R = m 2^(3k), at the decided answer's 256 fractional bits,
// against 160 decimal digits (Python's decimal module): within its proven
// 2^8 units of 2^-256, on both sides of 1 and of the branch at sqrt(2),
// in each binade of m, at both ends of the range and on a hard case. Only
// made-up values could bring a midpoint this close, so this is where the
// last bits of the logarithm, the exponential and the fixed-point
// arithmetic show.
TEST(ExactPow, DecisionValueWithinItsBound) {
  struct Row {
    std::uint64_t R;
    std::uint32_t limbs[10];  // floor of the exact value times 2^256
  };
  const Row rows[] = {
    {0x4000000000000000, {0x4cb87f8c, 0xc070f965, 0x0b4b896e, 0x6243f144, 0x843a51a0, 0x6f404171, 0xfffffa74, 0xffffffff, 0x00000001, 0x00000000}},
    {0x3fe0000000000000, {0xe3de1316, 0xede780a8, 0x91d803d2, 0x3afae306, 0xf7aa1c7d, 0x217f7d1c, 0x00000b17, 0x00000000, 0x00000004, 0x00000000}},
    {0x4008000000000000, {0xedc93b73, 0x58f0e154, 0x6855b6af, 0x5f5f2a00, 0xb82b67cd, 0x1023fe3d, 0xfffff2d1, 0xffffffff, 0x00000002, 0x00000000}},
    {0x3fb999999999999a, {0xa750a708, 0x6d15c6b4, 0x233a146c, 0x7b61610b, 0x466acedc, 0x38bf1110, 0x6666baf2, 0x66666666, 0x00000006, 0x00000000}},
    {0x3ff0000000000001, {0xaaaaaaaa, 0x000012aa, 0x00000000, 0xfffffffe, 0xffbfffff, 0xffffffff, 0x00000fff, 0x00000000, 0x00000001, 0x00000000}},
    {0x3fefffffffffffff, {0x55555555, 0x00000555, 0x00000000, 0xfffffffc, 0x00ffffff, 0x00000000, 0xffffc000, 0xffffffff, 0x00000007, 0x00000000}},
    {0x401fffffffffffff, {0x08c40dc0, 0x59b4dc96, 0xdc3340cb, 0x7fb55edd, 0x3688a840, 0x37031152, 0xffff7d75, 0xffffffff, 0x00000007, 0x00000000}},
    {0x4020000000000000, {0x3e20d251, 0x65de4ebe, 0xba0384a5, 0x1307fe10, 0x466e8a3f, 0xa6e0622a, 0xfffff7ae, 0xffffffff, 0x00000000, 0x00000000}},
    {0x7e37e43c8800759c, {0x66d003ab, 0xc2b0df3e, 0x27938195, 0x2821a071, 0x95ca1a0f, 0x6263e584, 0x0749a213, 0x7e43c880, 0x00000001, 0x00000000}},
    {0x01a56e1fc2f8f359, {0xbdf45182, 0x4f0e7b46, 0x972e7f5e, 0x1a63191c, 0x441f0c37, 0x3feeb4fb, 0x3d101370, 0x5b87f0be, 0x00000005, 0x00000000}},
    {0x0000000000000001, {0x49d95dd6, 0x7b6ef4a8, 0x2f922e53, 0x9baaa571, 0x5842fe50, 0xa236b925, 0x000ba1c2, 0x00000000, 0x00000001, 0x00000000}},
    {0x3ff6a09e667f3bcd, {0x8a956042, 0x1265f4bf, 0x472c7c8a, 0xa57bf5bc, 0x6f70f592, 0x1b9ac854, 0xf3bcce0a, 0x6a09e667, 0x00000001, 0x00000000}},
    {0x3ff6a09e667f3bce, {0x048fdf2b, 0x73d0c1db, 0xd48348b1, 0xa681bbca, 0x6f1ac74f, 0x1b9ac854, 0xf3bcde0a, 0x6a09e667, 0x00000001, 0x00000000}},
    {0x6dd000000000000a, {0xf8db3bbd, 0x9697078f, 0x389d4dbe, 0x00072206, 0x8c822016, 0xf477475c, 0xffe2b3ad, 0xffffffff, 0x00000003, 0x00000000}},
    {0x7fefffffffffffff, {0x2e8ea4f7, 0x9640178a, 0x5623115e, 0x733f11bd, 0x7b30d98c, 0x0105c68c, 0xffe9c1bd, 0xffffffff, 0x00000001, 0x00000000}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "R bits " << row.R);
    std::uint32_t got[10];
    for (std::uint32_t &limb : got) limb = 0xdeadbeef;  // every limb must be written
    paths::cube_root_cubed(from_bits(row.R), 256, got);
    // got - want, in two's complement over the 10 limbs.
    std::uint32_t diff[10];
    std::int64_t borrow = 0;
    for (int i = 0; i < 10; ++i) {
      const std::int64_t d = static_cast<std::int64_t>(got[i]) - row.limbs[i] - borrow;
      diff[i] = static_cast<std::uint32_t>(d);
      borrow = d < 0 ? 1 : 0;
    }
    const bool negative = (diff[9] >> 31) != 0;
    bool small = negative ? diff[0] >= 0xffffffffu - 256 : diff[0] <= 256;
    for (int i = 1; i < 10; ++i) small = small && diff[i] == (negative ? 0xffffffffu : 0u);
    EXPECT_TRUE(small) << "off by more than 2^8 units, low limb of the difference " << diff[0];
  }
}

// The rounding tests at their margin, 2^-73 of the scaled
// result (2^-21 units), set just above the proven error of the estimates:
// a result nearer a midpoint than about 0.55 to 0.95 of the margin must go
// to the decided answer (a smaller margin would trust the estimate beyond
// its bound), one 1.4 to 1.9 margins away must not (a larger margin would
// decline needlessly). The fourth roots are (1 + j 2^-51) 2^(4k), 3 j^2
// 2^-55 units below a midpoint; the cube roots are hard cases whose
// distances the 60-digit reference checks.
TEST(ExactPow, RoundingTestsTrustTheEstimatesExactlyToTheirBound) {
  struct Case {
    std::uint64_t j;
    bool answers;
  };
  for (const Case &c : {Case{65537, false}, Case{60001, false}, Case{95001, true}, Case{101001, true}}) {
    for (int k : {-100, 0, 3}) {
      const double R = (1.0 + static_cast<double>(c.j) * 0x1p-51) * std::ldexp(1.0, 4 * k);
      SCOPED_TRACE(testing::Message() << "j " << c.j << " k " << k);
      double fast = 0.0;
      EXPECT_EQ(paths::fourth_root_if_clear(R, fast), c.answers);
      if (c.answers) {
        EXPECT_EQ(fast, (1.0 + static_cast<double>((c.j - 1) / 2) * 0x1p-52) * std::ldexp(1.0, k));
      }
    }
  }
  struct Cube {
    std::uint64_t R;
    bool answers;
  };
  // 4.03e-7 units (0.84 margins) and 8.93e-7 units (1.87 margins).
  for (const Cube &c : {Cube{0x500000000000007a, false}, Cube{0x32300000000000ea, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "R bits " << c.R);
    double fast = 0.0;
    EXPECT_EQ(paths::cube_root_if_clear(from_bits(c.R), fast), c.answers);
  }
}

// The first approximations at the ends of their table intervals, where the
// left-out terms of the quadratics are largest: the residual series must
// still land within its bound there, in every binade of m.
TEST(ExactPow, TableIntervalEndsAgreeWithTheDecidedAnswers) {
  for (std::uint64_t i = 0; i < 128; ++i)
    for (std::uint64_t end : {std::uint64_t{0}, (std::uint64_t{1} << 45) - 1})
      for (int e : {0, 1, 2, 3, -7, 50}) {
        const double R = from_bits((static_cast<std::uint64_t>(1023 + e) << 52) | (i << 45) | end);
        SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
        double fast;
        if (paths::fourth_root_if_clear(R, fast)) {
          EXPECT_EQ(bits_of(fast), bits_of(paths::fourth_root_decided(R)));
        }
        if (paths::cube_root_if_clear(R, fast)) {
          EXPECT_EQ(bits_of(fast), bits_of(paths::cube_root_decided(R)));
        }
      }
}

// The first approximations at their bound, 1.14 2^-25 of the root, over
// the ends and middles of every table interval in every binade of m: the
// cut to 26 bits alone takes up to 2^-25, so a quadratic or a table entry
// off by more than about 2^-28 shows. The roots come from the correctly
// rounded results (cbrt(R) = R^y exp(ln R / (3 2^54)), the factor to
// within 2^-100), good to 2^-52.
TEST(ExactPow, EstimatesWithinTheirBound) {
  const double bound = 1.14 * 0x1p-25 + 0x1p-51;
  double worst3 = 0.0, worst4 = 0.0;
  for (std::uint64_t i = 0; i < 128; ++i)
    for (std::uint64_t end : {std::uint64_t{0}, std::uint64_t{1} << 44, (std::uint64_t{1} << 45) - 1})
      for (int e : {0, 1, 2, 3, -7, 50}) {
        const double R = from_bits((static_cast<std::uint64_t>(1023 + e) << 52) | (i << 45) | end);
        SCOPED_TRACE(testing::Message() << std::hexfloat << "R " << R);
        const double cube = exact_pow(R, vornel::THIRD) * (1.0 + std::log(R) * 0x1p-54 / 3.0);
        const double off3 = std::fabs(paths::cube_root_estimate(R) / cube - 1.0);
        const double off4 =
            std::fabs(paths::fourth_root_estimate(R) / exact_pow(R, vornel::QUARTER) - 1.0);
        EXPECT_LT(off3, bound);
        EXPECT_LT(off4, bound);
        worst3 = std::fmax(worst3, off3);
        worst4 = std::fmax(worst4, off4);
      }
  // The cut dominates: somewhere it takes nearly all of its 2^-25.
  EXPECT_GT(worst3, 0.9 * 0x1p-25);
  EXPECT_GT(worst4, 0.9 * 0x1p-25);
}

// Square roots are sqrt itself; the roots of exact powers are exact.
TEST(ExactPow, ExactRoots) {
  EXPECT_EQ(exact_pow(2.0, vornel::HALF), 0x1.6a09e667f3bcdp+0);
  EXPECT_EQ(exact_pow(81.0, vornel::QUARTER), 3.0);
  EXPECT_EQ(exact_pow(0x1p-1072, vornel::QUARTER), 0x1p-268);
  EXPECT_EQ(exact_pow(6561.0 * 0x1p-1040, vornel::QUARTER), 9.0 * 0x1p-260);
  // The double nearest 1/3 is below 1/3: 8^y = 2 (1 - 0.69 2^-54) still
  // rounds to 2, while a large R moves the result by many units.
  EXPECT_EQ(exact_pow(8.0, vornel::THIRD), 2.0);
  EXPECT_EQ(exact_pow(0.125, vornel::THIRD), 0.5);
  EXPECT_EQ(exact_pow(1e300, vornel::THIRD), 0x1.249ad2594c33bp+332);
  EXPECT_EQ(exact_pow(0x1.8p+1023, vornel::THIRD), 0x1.250bfe1b082b1p+341);
  // The largest finite R is an ordinary input, not infinity.
  const double largest = 0x1.fffffffffffffp+1023;
  EXPECT_EQ(exact_pow(largest, vornel::HALF), std::sqrt(largest));
  EXPECT_EQ(exact_pow(largest, vornel::THIRD), paths::cube_root_decided(largest));
  EXPECT_EQ(exact_pow(largest, vornel::QUARTER), paths::fourth_root_decided(largest));
  EXPECT_LT(exact_pow(largest, vornel::THIRD), 0x1p342);
}

}  // namespace
