// R^y rounded to nearest for the three exponents of the level step factor.
//
// Every result comes from +, -, x, / and sqrt on doubles, which IEEE 754
// rounds correctly and so identically everywhere, and from integer
// arithmetic. Constants are written as exact hexadecimal literals. The file
// is compiled without errno handling so that sqrt is the processor's
// instruction and never a library call.
//
//   y = 0.5     sqrt(R) itself, correctly rounded by definition.
//   y = 0.25    the fourth root. sqrt(sqrt(R)) is within one unit of it;
//               a residual in double-double says which neighbour is the
//               nearest, and when it is too close to call, an integer
//               comparison of the midpoint's fourth power with R decides.
//   y = 1/3     the double nearest 1/3 is 1/3 - 1/(3 * 2^54), so
//               R^y = cbrt(R) * exp(-L / (3 * 2^54)) with L = ln R: a cube
//               root in double-double times a correction of at most 64
//               units. When the rounding test cannot decide, the midpoint M
//               is compared with R^y through R * exp(-L / 2^54) against M^3,
//               in integers with the correction to about 2^-96 relative.
//
// Results are never subnormal or infinite for finite R > 0: the power of
// two of R is split off (a multiple of 3 or 4) and put back exactly.
#include "levels/exact_pow.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace vornel {
namespace {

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

// The default NaN of an invalid operation on x86-64: quiet, sign bit set.
constexpr std::uint64_t DEFAULT_NAN = 0xfff8000000000000;
constexpr std::uint64_t FRACTION = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t HIDDEN = std::uint64_t{1} << 52;

// 2^k, exact, for a normal power of two.
double two_to(int k) {
  return from_bits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// A finite R > 0 as a * 2^(e - 52), a in [2^52, 2^53): subnormals too.
struct Significand {
  std::uint64_t a;
  int e;
};

Significand significand_of(double R) {
  const std::uint64_t b = bits_of(R);
  const int biased = static_cast<int>(b >> 52);
  if (biased != 0) return {(b & FRACTION) | HIDDEN, biased - 1023};
  Significand s{b & FRACTION, -1022};
  while ((s.a & HIDDEN) == 0) {
    s.a <<= 1;
    --s.e;
  }
  return s;
}

// floor(e / d) for the exponent range of doubles.
int floor_div(int e, int d) { return (e + 1200 * d) / d - 1200; }

// a * 2^(r - 52) for r in 0..3: the significand moved into [1, 16).
double scaled_significand(std::uint64_t a, int r) {
  return from_bits((static_cast<std::uint64_t>(1023 + r) << 52) | (a & FRACTION));
}

// ---- double-double arithmetic (no fused multiply-add anywhere) ----

struct DD {
  double hi, lo;
};

DD fast_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

void veltkamp_split(double x, double &hi, double &lo) {
  const double t = 134217729.0 * x;  // 2^27 + 1
  hi = t - (t - x);
  lo = x - hi;
}

// a * b exactly, as long as nothing overflows or underflows.
DD two_prod(double a, double b) {
  double ah, al, bh, bl;
  veltkamp_split(a, ah, al);
  veltkamp_split(b, bh, bl);
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD dd_add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(s.hi, s.lo + t.lo);
}

DD dd_mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD dd_scale(DD a, double b) {
  const DD p = two_prod(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

DD dd_div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  const DD r = dd_add(a, dd_scale(b, -q1));
  const double q2 = r.hi / b.hi;
  const DD r2 = dd_add(r, dd_scale(b, -q2));
  const DD q = fast_two_sum(q1, q2);
  return fast_two_sum(q.hi, q.lo + r2.hi / b.hi);
}

// ---- wide unsigned integers for the exact decisions ----

// 384 bits, least significant limb first; arithmetic is modulo 2^384, so a
// negative value is its two's complement and the top bit is its sign.
struct Wide {
  std::uint32_t limb[12];
};

Wide wide(std::uint64_t v) {
  Wide w{};
  w.limb[0] = static_cast<std::uint32_t>(v);
  w.limb[1] = static_cast<std::uint32_t>(v >> 32);
  return w;
}

Wide mul(const Wide &x, const Wide &y) {
  Wide p{};
  for (int i = 0; i < 12; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; i + j < 12; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(x.limb[i]) * y.limb[j] +
                              p.limb[i + j] + carry;
      p.limb[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return p;
}

// x * 2^s for s >= 0, x / 2^-s truncated for s < 0.
Wide shifted(const Wide &x, int s) {
  Wide r{};
  const int whole = (s >= 0 ? s : -s) / 32, part = (s >= 0 ? s : -s) % 32;
  for (int i = 0; i < 12; ++i) {
    const int from = s >= 0 ? i - whole : i + whole;
    if (from < 0 || from >= 12) continue;
    const std::uint64_t v = x.limb[from];
    if (s >= 0) {
      r.limb[i] |= static_cast<std::uint32_t>(v << part);
      if (part != 0 && i + 1 < 12) r.limb[i + 1] |= static_cast<std::uint32_t>(v >> (32 - part));
    } else {
      r.limb[i] |= static_cast<std::uint32_t>(v >> part);
      if (part != 0 && i > 0) r.limb[i - 1] |= static_cast<std::uint32_t>(v << (32 - part));
    }
  }
  return r;
}

Wide add(const Wide &x, const Wide &y) {
  Wide r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t t = static_cast<std::uint64_t>(x.limb[i]) + y.limb[i] + carry;
    r.limb[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  return r;
}

Wide negated(const Wide &x) {
  Wide r{};
  for (int i = 0; i < 12; ++i) r.limb[i] = ~x.limb[i];
  return add(r, wide(1));
}

int compare(const Wide &x, const Wide &y) {
  for (int i = 11; i >= 0; --i)
    if (x.limb[i] != y.limb[i]) return x.limb[i] < y.limb[i] ? -1 : 1;
  return 0;
}

bool is_negative(const Wide &x) { return (x.limb[11] >> 31) != 0; }

// The magnitude as a double, to within a few units in its last place.
double approximate(const Wide &x) {
  double v = 0.0;
  for (int i = 11; i >= 0; --i) v = v * 4294967296.0 + static_cast<double>(x.limb[i]);
  return v;
}

Wide fourth_power(std::uint64_t v) {
  const Wide s = mul(wide(v), wide(v));
  return mul(s, s);
}

// ---- the fourth root ----

struct FourthRoot {
  int k;            // R = m * 2^(4k)
  int r;            // m = a * 2^(r - 52), in [1, 16)
  std::uint64_t a;
  double m;
  double c;         // sqrt(sqrt(m)), in [1, 2]
};

FourthRoot fourth_root_start(double R) {
  const Significand s = significand_of(R);
  FourthRoot f{};
  f.k = floor_div(s.e, 4);
  f.r = s.e - 4 * f.k;
  f.a = s.a;
  f.m = scaled_significand(s.a, f.r);
  f.c = std::sqrt(std::sqrt(f.m));
  return f;
}

// ---- the power 1/3 - 1/(3 * 2^54) ----

// A cube root of m in [1, 8) to within 2^-50 relative: a cubic on the
// binade of m (relative error below 1.1e-4) and two Newton steps, each of
// which squares the relative error (1.2e-8, then 1.4e-16 and the
// roundings of the last step, below 2^-51.5).
double cube_root_estimate(double m, int r) {
  static const double BINADE_ROOT[3] = {1.0, 0x1.428a2f98d728bp+0, 0x1.965fea53d6e3dp+0};
  static const double BINADE_SCALE[3] = {1.0, 0.5, 0.25};
  const double m0 = m * BINADE_SCALE[r];
  const double start =
      0x1.1c90a1fb89621p-1 +
      m0 * (0x1.296213a52f130p-1 + m0 * (-0x1.44f0d2e840622p-3 + m0 * 0x1.6ae260afe54dfp-6));
  double y = start * BINADE_ROOT[r];
  for (int i = 0; i < 2; ++i) y = y - (y * y * y - m) / (3.0 * (y * y));
  return y;
}

// ln R to within 2^-41 absolute, from the exponent and the significand
// moved into [sqrt(1/2), sqrt(2)): ln n = 2 atanh((n - 1) / (n + 1)), eight
// terms for |(n - 1) / (n + 1)| <= 0.172 (the first omitted is below
// 2^-46); the rounding of e ln 2 (|e| <= 1075) is below 2^-42.
double log_estimate(const Significand &s) {
  int e = s.e;
  double n = scaled_significand(s.a, 0);
  if (s.a > 0x16a09e667f3bcd) {
    n = n * 0.5;
    ++e;
  }
  const double t = (n - 1.0) / (n + 1.0);
  const double z = t * t;
  double poly = 1.0 / 15.0;
  for (int j = 6; j >= 0; --j) poly = poly * z + 1.0 / static_cast<double>(2 * j + 1);
  return static_cast<double>(e) * 0x1.62e42fefa39efp-1 + 2.0 * t * poly;
}

// ln R in double-double to about 2^-100 relative, for the slow decision.
// ln 2 is carried in three parts, the first short enough that e times it is
// exact; ln n comes from 23 terms of the atanh series in double-double.
DD log_precise(const Significand &s) {
  int e = s.e;
  double n = scaled_significand(s.a, 0);
  if (s.a > 0x16a09e667f3bcd) {
    n = n * 0.5;
    ++e;
  }
  const DD t = dd_div(DD{n - 1.0, 0.0}, two_sum(n, 1.0));
  const DD z = dd_mul(t, t);
  DD poly{0.0, 0.0};
  for (int j = 22; j >= 0; --j) {
    const double d = static_cast<double>(2 * j + 1);
    const double hi = 1.0 / d;
    const DD p = two_prod(hi, d);
    const DD coefficient{hi, ((1.0 - p.hi) - p.lo) / d};
    poly = dd_add(dd_mul(poly, z), coefficient);
  }
  const DD ln_n = dd_scale(dd_mul(t, poly), 2.0);
  const double E = static_cast<double>(e);
  DD eln2 = two_prod(E, 0x1.ef35793c76730p-45);
  eln2 = dd_add(eln2, DD{E * 0x1.62e42fefa3800p-1, E * 0x1.f97b57a079a19p-103});
  return dd_add(eln2, ln_n);
}

struct ThirdPower {
  Significand s;
  int k;        // R = m * 2^(3k)
  int r;        // m = a * 2^(r - 52), in [1, 8)
  double m;
  double hi, lo;  // R^y / 2^k = hi + lo to within 2^-95 relative
};

// Why the estimate is within 2^-95 of R^y / 2^k (relative):
//  - c is within 2^-50 of cbrt(m), so one Newton step from it leaves at
//    most 2^-100;
//  - the residual m - c^3 is formed exactly up to the last two roundings
//    (c^2 and c^2 * c split exactly, m - P exact by Sterbenz), at most
//    2^-101 of m, and its quotient by 3c^2 adds three roundings of a
//    quantity below 2^-50 of c;
//  - u = L / (3 * 2^54) carries the 2^-41 absolute error of L scaled by
//    2^-55.6, and c * (u - u^2/2) and the sums round at 2^-99;
//  - the neglected u^3 / 6 is below 2^-140.
// The rounding test below allows 2^-90.
ThirdPower third_power_estimate(double R) {
  ThirdPower p{};
  p.s = significand_of(R);
  p.k = floor_div(p.s.e, 3);
  p.r = p.s.e - 3 * p.k;
  p.m = scaled_significand(p.s.a, p.r);
  const double c = cube_root_estimate(p.m, p.r);
  const DD c2 = two_prod(c, c);
  const DD c3 = two_prod(c2.hi, c);
  const double residual = (p.m - c3.hi) - (c3.lo + c2.lo * c);
  const double t = residual / (3.0 * c2.hi);
  const double u = log_estimate(p.s) * 0x1p-54 / 3.0;
  const double correction = t - c * (u - 0.5 * u * u) - t * u;
  const DD x = fast_two_sum(c, correction);
  p.hi = x.hi;
  p.lo = x.lo;
  return p;
}

// The integer (with its power of two) of a double: v = sign * q * 2^f.
struct Scaled {
  bool negative;
  std::uint64_t q;
  int f;
};

Scaled scaled_of(double v) {
  if (v == 0.0) return {false, 0, 0};
  const Significand s = significand_of(v < 0.0 ? -v : v);
  return {v < 0.0, s.a, s.e - 52};
}

}  // namespace

namespace exact_pow_paths {

// Why the estimate is within 2^-98 of the root (c in [1, 2]): c^2 and its
// square split exactly; the dropped square of the low part and the two
// roundings of the remaining terms are below 2^-101 of m, m - P is exact
// (Sterbenz), the quotient by 4c^3 adds three roundings of a quantity below
// 2^-51 of c, and the Newton step's own error is below 1.5 * 2^-102 of c.
// The test allows 2^-95, that is 2^-43 units of 2^-52.
bool fourth_root_fast(double R, double &result) {
  const FourthRoot f = fourth_root_start(R);
  const DD c2 = two_prod(f.c, f.c);
  const DD c4 = two_prod(c2.hi, c2.hi);
  const double residual = (f.m - c4.hi) - (c4.lo + 2.0 * c2.hi * c2.lo);
  const double d = residual / (4.0 * (f.c * c2.hi));
  const double units = d * 0x1p52;
  const double n = units >= 0.5 ? 1.0 : units <= -0.5 ? -1.0 : 0.0;
  const double off = units - n;
  if (!(off < 0.5 - 0x1p-43 && off > -0.5 + 0x1p-43)) return false;
  result = (f.c + n * 0x1p-52) * two_to(f.k);
  return true;
}

// The nearest double z * 2^-52 to the fourth root of m is the one whose
// neighbouring midpoints (2z -+ 1) * 2^-53 bracket it: compare their
// fourth powers with m * 2^212 = a * 2^(160 + r). A midpoint's fourth
// power is odd, so it never equals the even right-hand side: no ties.
double fourth_root_exact(double R) {
  const FourthRoot f = fourth_root_start(R);
  std::uint64_t z = static_cast<std::uint64_t>(f.c * 0x1p52);
  const Wide target = shifted(wide(f.a), 160 + f.r);
  while (compare(fourth_power(2 * z - 1), target) > 0) --z;
  while (compare(fourth_power(2 * z + 1), target) < 0) ++z;
  return static_cast<double>(z) * 0x1p-52 * two_to(f.k);
}

bool third_power_fast(double R, double &result) {
  const ThirdPower p = third_power_estimate(R);
  const double margin = p.hi * 0x1p-90;
  if (p.hi + (p.lo + margin) != p.hi || p.hi + (p.lo - margin) != p.hi) return false;
  result = p.hi * two_to(p.k);
  return true;
}

// Decides on which side of the midpoint M next to z (above it or below)
// R^y lies, +1 above, -1 below. With x = R^y / 2^k and M scaled alike,
// x > M exactly when m * exp(-v) > M^3, v = L / 2^54 (cube both sides of
// x = cbrt(m) * exp(-v / 3)). With w = exp(-v) - 1 =
// -v + v^2/2 - v^3/6 (the next term is below 2^-180) the sign wanted is
// that of D = (m - M^3) + m * w, formed in integers in units of
// 2^(r - 292): m and M^3 exactly, m * w with the error of w, which L in
// double-double holds below 2^-96 of w. When |D| is within twice that
// bound it answers 0 and the slow path keeps the fast value; by the usual
// counting argument no double is expected within 2^-130 of a midpoint,
// and none has been found.
int third_power_side(double R, double z, bool up) {
  const ThirdPower p = third_power_estimate(R);
  const Scaled h = scaled_of(z * two_to(-p.k));
  std::uint64_t mu;
  int phi;
  if (up) {
    mu = 2 * h.q + 1;
    phi = h.f - 1;
  } else if (h.q == HIDDEN) {  // below a power of two the spacing halves
    mu = 4 * h.q - 1;
    phi = h.f - 2;
  } else {
    mu = 2 * h.q - 1;
    phi = h.f - 1;
  }

  const DD v = dd_scale(log_precise(p.s), 0x1p-54);
  const DD v2 = dd_mul(v, v);
  const DD w = dd_add(DD{-v.hi, -v.lo}, dd_scale(v2, 0.5 - v.hi / 6.0));

  const int S = p.r - 52 - 240;
  Wide D = shifted(wide(p.s.a), p.r - 52 - S);
  D = add(D, negated(shifted(mul(mul(wide(mu), wide(mu)), wide(mu)), 3 * phi - S)));
  for (double part : {w.hi, w.lo}) {
    const Scaled q = scaled_of(part);
    if (q.q == 0) continue;
    Wide term = shifted(mul(wide(p.s.a), wide(q.q)), p.r - 52 + q.f - S);
    D = add(D, q.negative ? negated(term) : term);
  }

  const double w_magnitude = w.hi < 0.0 ? -w.hi : w.hi;
  const double bound = static_cast<double>(p.s.a) * w_magnitude * 0x1p144 + 4.0;
  const bool above = !is_negative(D);
  if (!(approximate(above ? D : negated(D)) > 2.0 * bound)) return 0;
  return above ? 1 : -1;
}

double third_power_slow(double R) {
  const ThirdPower p = third_power_estimate(R);
  const double z = p.hi * two_to(p.k);
  const bool up = p.lo >= 0.0;
  const int side = third_power_side(R, z, up);
  if (up && side > 0) return from_bits(bits_of(z) + 1);
  if (!up && side < 0) return from_bits(bits_of(z) - 1);
  return z;
}

}  // namespace exact_pow_paths

double exact_pow(double R, double y) {
  using namespace exact_pow_paths;
  if (R != R) return R + y;  // the NaN itself, quieted
  if (y != HALF && y != THIRD && y != QUARTER) return from_bits(DEFAULT_NAN);
  if (R == 0.0) return 0.0;
  if (R < 0.0) return R < -0x1.fffffffffffffp+1023 ? -R : from_bits(DEFAULT_NAN);
  if (R > 0x1.fffffffffffffp+1023) return R;
  if (R == 1.0) return 1.0;
  if (y == HALF) return std::sqrt(R);
  double result;
  if (y == QUARTER) return fourth_root_fast(R, result) ? result : fourth_root_exact(R);
  return third_power_fast(R, result) ? result : third_power_slow(R);
}

}  // namespace vornel
