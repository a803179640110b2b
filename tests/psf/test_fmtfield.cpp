// Field text of FMTFIELD: the documented examples, the counter, the two
// widths, overflow, and the values that are defined but not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "frame/constants.h"
#include "psf/fmtfield.h"

namespace {

using vornel::FMTFIELD;

// Field after one call on a field prefilled with '~', so that untouched
// characters show.
std::string field_of(std::int64_t selector, std::int64_t style, double x) {
  char f[14];
  std::memset(f, '~', sizeof f);
  std::int64_t count = 0;
  FMTFIELD(selector, style, x, f, count);
  return std::string(f, sizeof f);
}

struct Example {
  std::int64_t selector;
  std::int64_t style;
  double x;
  const char *field;  // all 14 characters; '~' = left untouched
};

// The documented examples, and the neighbours that pin each rule down.
const Example EXAMPLES[] = {
    {2, 1, 12.0, "           12."},
    {2, 0, 12.0, "            12"},
    {1, 0, 12.0, "        12~~~~"},
    {1, 1, 12.0, "       12.~~~~"},
    {2, 1, 2.5, "  2.5000000000"},
    {2, 1, 1234.5678, "  1234.5678000"},
    {1, 1, -0.25, " -0.250000~~~~"},
    {2, 1, 5.0e-7, " 0.5000000E-06"},
    {2, 1, 1.0e-6, " 0.1000000E-05"},
    {2, 1, 9.999, "  9.9990000000"},
    {2, 1, 99999999999.5, " 0.1000000E+12"},
    {2, 1, -123456789012.3, "-0.1234568E+12"},
    {2, 1, 123456789012.3, " 0.1234568E+12"},
    {2, 1, 5.0e-11, "            0."},
    {2, 0, 5.0e-11, "             0"},
    {2, 1, 2.00000000001, "            2."},
    {2, 1, 1.0e15, "**************"},
    {2, 0, 1.0e15, "**************"},
    {2, 1, 1.0e-20, "             *"},
    {1, 1, 1.0e-20, "         *    "},
    {3, 1, 12.0, "~~~~~~~~~~~~~~"},
    {0, 1, 12.0, "~~~~~~~~~~~~~~"},
    // Ties of the exact binary value go away from zero (2^-11 in F14.10).
    {2, 1, 0.00048828125, "  0.0004882813"},
    {2, 1, -0.00048828125, " -0.0004882813"},
    {2, 1, 12345678901.5, "  12345678902."},
    // The decimal tie 2.50000000545 lies between two doubles: the one
    // above it rounds up, the one below down, so every significand bit
    // counts.
    {2, 1, 2.50000000545, "  2.5000000055"},
    {2, 1, 2.5000000054499996, "  2.5000000054"},
    // Scientific digits come from the whole expansion: the eighth digit
    // of 3000000499999999.5 is a 4 followed by nines and a final 5.
    {2, 1, -3000000499999999.5, "-0.3000000E+16"},
    {1, 1, 0.0009765625, "  0.000977~~~~"},
    // The tables differ at the fifth threshold: 999.5 is F10.3 but F14.8.
    {1, 1, 999.5, "   999.500~~~~"},
    {2, 1, 999.5, "  999.50000000"},
    {1, 1, 999.05, "   999.050~~~~"},
    // Strict thresholds: the threshold itself takes the next row down.
    {2, 1, 99.99, "  99.990000000"},
    {2, 1, 9999.9, "  9999.9000000"},
    {1, 1, 9.99, "  9.990000~~~~"},
    {1, 1, 1.0e-4, " 0.100E-03~~~~"},
    {1, 1, 12345678.5, " 0.123E+08~~~~"},
    // Rounding that carries into a new digit stays within the field.
    {2, 1, 0.09999999999996, "  0.1000000000"},
    {2, 1, 99.9999999996, "  100.00000000"},
    {2, 1, 9.9999999999, "  10.000000000"},
    // Within 1e-10 of an integer a value is whole, before any band.
    {2, 1, 9.99999999999, "           10."},
    {1, 1, 0.99999995e-4, " 0.100E-03~~~~"},
    // Whole numbers: the nearest integer of x, written at any size that fits.
    {2, 1, 9999999999999.0, "9999999999999."},
    {2, 1, 10000000000000.0, "**************"},
    {2, 0, 99999999999999.0, "99999999999999"},
    {2, 0, -9999999999999.0, "-9999999999999"},
    {1, 0, 1234567890.0, "1234567890~~~~"},
    {1, 1, 1234567890.0, "**********~~~~"},
    {2, 1, -5.0e-11, "           -0."},
    {2, 0, -5.0e-11, "             0"},
    {2, 1, 0.0, "            0."},
    {2, 1, -0.0, "            0."},
    // Defined by ISDEF: all negative values, at any size; three-digit
    // exponents drop the letter E.
    {2, 1, -1.0e20, "-0.1000000E+21"},
    {2, 1, -1.0e300, "-0.1000000+301"},
    {2, 1, -1.0e100, "-0.1000000+101"},
    {2, 1, -2.0e18, "**************"},
    {1, 1, -1.0e300, "-0.100+301~~~~"},
    {2, 1, 1.5e-10, " 0.1500000E-09"},
    // Not numbers but defined: words, never digits.
    {2, 1, std::numeric_limits<double>::quiet_NaN(), "           NaN"},
    {1, 0, std::numeric_limits<double>::quiet_NaN(), "       NaN~~~~"},
    {2, 1, -INFINITY, "     -Infinity"},
    {1, 1, -INFINITY, " -Infinity~~~~"},
    // Undefined: above 1e15, and the band around the marker.
    {2, 1, INFINITY, "             *"},
    {2, 1, 1.0000000000000002e15, "             *"},
    {2, 1, 2.0e-20, "             *"},
    {2, 1, 1.0e-19, "            0."},
    {2, 1, -1.0e-20, "           -0."},
};

TEST(Fmtfield, Examples) {
  for (const Example &e : EXAMPLES)
    EXPECT_EQ(field_of(e.selector, e.style, e.x), e.field)
        << "selector " << e.selector << " style " << e.style << " x " << e.x;
}

TEST(Fmtfield, CountsDefinedValuesOnly) {
  char f[14];
  std::int64_t count = 7;  // the rule adds to what the caller holds
  const double xs[] = {1.0, 1.0e-20, 2.5, -3.0, 1.0e30, std::nan(""), -INFINITY};
  for (double x : xs) FMTFIELD(2, 1, x, f, count);
  EXPECT_EQ(count, 7 + 5);
  FMTFIELD(3, 1, 1.0, f, count);  // no width: nothing counted
  FMTFIELD(1, 0, 1.0, f, count);
  EXPECT_EQ(count, 13);
}

TEST(Fmtfield, UndefinedTextFillsAllFourteen) {
  // Even in 10-column mode the undefined text is 14 characters.
  EXPECT_EQ(field_of(1, 0, vornel::UNDEFINED), "         *    ");
  EXPECT_EQ(field_of(2, 0, vornel::UNDEFINED), "             *");
}

// Whether a value is written as a whole number, and as which one, around
// every place where rounding to the nearest integer is delicate: ties and
// their neighbours, the largest fractions, where doubles stop having
// fractions (2^52, 2^53) and the ends of the 64-bit range, which large
// negative values (defined) reach. The rule, as C's round states it: the
// nearest integer, a tie away from zero, within 1e-10 of x, in range.
TEST(Fmtfield, WholeNumbersAroundEveryRoundingEdge) {
  const double bases[] = {0.0,        1.0,        2.0,        3.0,          1e-10,
                          4503599627370495.0,     4503599627370496.0,     9007199254740992.0,
                          1e13,       99999999999999.0,       -1e13,        -1e18,
                          -4611686018427387904.0, -9223372036854775808.0, -9223372036854777856.0};
  const double offsets[] = {0.0, 0.5, -0.5, 1e-10, -1e-10, 0.25};
  for (double base : bases) {
    for (double sign : {1.0, -1.0}) {
      for (double offset : offsets) {
        double x = sign * base + offset;
        for (int step = 0; step < 6; ++step) x = std::nextafter(x, -INFINITY);
        for (int step = 0; step <= 12; ++step, x = std::nextafter(x, INFINITY)) {
          if (x > 1e15) continue;  // undefined, never rounded
          const double r = std::round(x);
          const bool whole = r >= -9223372036854775808.0 && r < 9223372036854775808.0 &&
                             std::fabs(x - static_cast<double>(static_cast<std::int64_t>(r))) < 1e-10;
          const std::string got = field_of(2, 0, x);
          if (whole) {
            std::string want = std::to_string(static_cast<std::int64_t>(r));
            want = want.size() > 14 ? std::string(14, '*') : std::string(14 - want.size(), ' ') + want;
            EXPECT_EQ(got, want) << std::hexfloat << x;
          } else {
            EXPECT_NE(got.find('.'), std::string::npos) << std::hexfloat << x << " gives " << got;
          }
        }
      }
    }
  }
}

}  // namespace
