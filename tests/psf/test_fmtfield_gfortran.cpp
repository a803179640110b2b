// FMTFIELD against a second, independent oracle: the same field rule in
// Fortran (fmtref.f90), with gfortran's round-compatible edit descriptors
// (RC,Fw.d / RC,Ew.d / Iw) making the digits. Values cover every band of
// both widths, every threshold and its neighbours, exact binary ties of
// every fixed layout, the whole-number boundary, carries, all exponents and
// random bit patterns.
//
// Where gfortran departs from our field text on purpose, our text holds:
//   - minus zero: gfortran writes "-0." (F) for -0.0; -0.0 is not a
//     negative number, so FMTFIELD writes "0.". Compared as "0.".
// Everything else (the single leading "0" before the point, "0." for zero
// in F14.0, three-digit exponents without the letter E, asterisks on
// overflow, "NaN" and "-Infinity") agrees character for character.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "psf/fmtfield.h"

namespace {

struct Case {
  std::int64_t selector;
  std::int64_t style;
  double x;
};

std::int64_t bits_of(double x) {
  std::int64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

void add_all(std::vector<Case> &cases, double x) {
  for (std::int64_t sel : {1, 2})
    for (std::int64_t sty : {0, 1}) {
      cases.push_back({sel, sty, x});
      cases.push_back({sel, sty, -x});
    }
}

void add_neighbours(std::vector<Case> &cases, double x, int ulps) {
  double up = x, down = x;
  add_all(cases, x);
  for (int i = 0; i < ulps; ++i) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    add_all(cases, up);
    add_all(cases, down);
  }
}

std::vector<Case> make_cases() {
  std::vector<Case> cases;
  std::mt19937_64 rng(20240611);
  const double thresholds[] = {99999999999.0, 9999999999.0, 999999999.0, 99999999.0,
                               9999999.0,     999999.0,     99999.0,     9999.9,
                               999.9,         999.0,        99.99,       99.9,
                               9.999,         9.99,         1.0e-4,      1.0e-6,
                               1.0e-10,       1.0e15,       1.0e-19,     1.0e-21};
  for (double t : thresholds) add_neighbours(cases, t, 3);

  // Log-uniform values in every band of both tables, and a little beyond.
  const double edges[] = {1.0e-12, 1.0e-10, 1.0e-6, 1.0e-4, 9.99,      9.999,      99.9,
                          99.99,   999.0,   999.9,  9999.9, 99999.0,   999999.0,   9999999.0,
                          99999999.0, 999999999.0, 9999999999.0, 99999999999.0, 1.0e15};
  for (size_t i = 0; i + 1 < std::size(edges); ++i) {
    std::uniform_real_distribution<double> u(std::log(edges[i]), std::log(edges[i + 1]));
    for (int k = 0; k < 1500; ++k) add_all(cases, std::exp(u(rng)));
  }

  // Exact binary ties of Fw.d: odd multiples of 2^-(d+1) are k + 1/2 units
  // of the last decimal, so the round-away rule shows.
  struct Fixed {
    double lo, hi;
    int d;
  };
  const Fixed fixed[] = {{9999999999.0, 99999999999.0, 0}, {999999999.0, 9999999999.0, 1},
                         {99999999.0, 999999999.0, 2},     {9999999.0, 99999999.0, 3},
                         {999999.0, 9999999.0, 4},         {99999.0, 999999.0, 5},
                         {9999.9, 99999.0, 6},             {999.0, 9999.9, 7},
                         {99.9, 999.9, 8},                 {9.99, 99.99, 9},
                         {1.0e-6, 9.999, 10},              {1.0e-4, 9.99, 6},
                         {9.99, 99.9, 5},                  {99.9, 999.0, 4}};
  for (const Fixed &f : fixed) {
    const double unit = std::ldexp(1.0, -(f.d + 1));
    std::uniform_real_distribution<double> u(f.lo / unit, f.hi / unit);
    for (int k = 0; k < 1500; ++k) {
      double a = std::floor(u(rng));
      if (std::fmod(a, 2.0) == 0.0) a += 1.0;
      const double x = a * unit;
      add_all(cases, x);
      add_all(cases, std::nextafter(x, 0.0));
      add_all(cases, std::nextafter(x, INFINITY));
    }
  }
  add_neighbours(cases, 0.00048828125, 2);

  // The whole-number boundary |x - n| < 1e-10, and carries into a new digit.
  for (double n : {0.0, 1.0, 2.0, 12.0, 999.0, 1.0e6, 123456789.0, 9999999999.0,
                   4503599627370496.0}) {
    add_neighbours(cases, n + 1.0e-10, 2);
    add_neighbours(cases, n - 1.0e-10, 2);
    add_neighbours(cases, n + 0.5, 1);
    add_neighbours(cases, n, 1);
  }
  for (double c : {9.99999999995, 99.9999999995, 999.999999995, 9999.99999995,
                   99999.9999995, 999999.999995, 9999999.99995, 99999999.9995,
                   999999999.995, 9999999999.95, 9.9999995, 99.999995, 999.99995,
                   0.99999999995, 0.0000099999995, 0.99999995e-6, 0.99995e-4})
    add_neighbours(cases, c, 2);

  // Whole numbers up to and past the widths; integers near 2^63 (negative
  // values stay defined at any size).
  for (double p = 1.0; p < 1.0e19; p *= 10.0) {
    add_neighbours(cases, p, 1);
    add_neighbours(cases, p - 1.0, 1);
  }
  add_neighbours(cases, 9223372036854775808.0, 2);

  // Every binary exponent, through subnormals and the largest magnitudes.
  for (int e = -1074; e <= 1023; ++e) {
    const double x = std::ldexp(1.0, e);
    add_all(cases, x);
    add_all(cases, x * 1.2345678901234567);
  }
  add_all(cases, std::numeric_limits<double>::max());
  add_all(cases, std::numeric_limits<double>::denorm_min());
  add_all(cases, INFINITY);
  add_all(cases, std::numeric_limits<double>::quiet_NaN());

  // Random bit patterns: every kind of double, NaN payloads included.
  for (int k = 0; k < 20000; ++k) {
    double x;
    const std::uint64_t b = rng();
    std::memcpy(&x, &b, sizeof x);
    for (std::int64_t sel : {1, 2})
      for (std::int64_t sty : {0, 1}) cases.push_back({sel, sty, x});
  }
  return cases;
}

std::string ours(const Case &c) {
  char field[14];
  std::memset(field, '~', sizeof field);
  std::int64_t count = 0;
  vornel::FMTFIELD(c.selector, c.style, c.x, field, count);
  return std::string(field, sizeof field);
}

// gfortran's text, with its deliberate differences mapped to ours.
std::string reference(const Case &c, std::string ref) {
  if (c.x == 0.0 && std::signbit(c.x)) {
    const auto at = ref.find("-0.");
    if (at != std::string::npos) ref.replace(at, 3, " 0.");
  }
  return ref;
}

TEST(FmtfieldGfortran, MatchesRoundCompatibleEditDescriptors) {
  const std::vector<Case> cases = make_cases();
  // Per-process names: test runs of several build trees may overlap.
  const std::string dir = testing::TempDir() + std::to_string(getpid());
  const std::string in = dir + "_fmtref_in.txt";
  const std::string out = dir + "_fmtref_out.txt";
  {
    std::ofstream f(in);
    for (const Case &c : cases) f << c.selector << ' ' << c.style << ' ' << bits_of(c.x) << '\n';
  }
  const std::string cmd = std::string("\"") + FMTREF + "\" < \"" + in + "\" > \"" + out + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::ifstream f(out);
  std::string line;
  size_t i = 0, mismatches = 0;
  while (std::getline(f, line)) {
    ASSERT_LT(i, cases.size());
    ASSERT_EQ(line.size(), 16u) << line;
    const Case &c = cases[i];
    const std::string want = reference(c, line.substr(1, 14));
    const std::string got = ours(c);
    if (got != want && ++mismatches <= 20) {
      ADD_FAILURE() << "selector " << c.selector << " style " << c.style << " x "
                    << std::hexfloat << c.x << std::defaultfloat << " (" << c.x << ")\n"
                    << "  FMTFIELD [" << got << "]\n  gfortran [" << want << "]";
    }
    ++i;
  }
  f.close();
  std::remove(in.c_str());
  std::remove(out.c_str());
  EXPECT_EQ(i, cases.size());
  EXPECT_EQ(mismatches, 0u);
  std::printf("compared %zu fields with gfortran\n", i);
}

}  // namespace
