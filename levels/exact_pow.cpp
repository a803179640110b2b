// R^y rounded to nearest for the three exponents of the level step factor.
//
// Every result comes from +, -, x, / and sqrt on doubles, which IEEE 754
// rounds correctly and so identically everywhere, and from integer
// arithmetic. Constants are written as exact hexadecimal literals. The file
// is compiled without errno handling so that sqrt is the processor's
// instruction and never a library call.
//
//   y = 0.5     sqrt(R) itself, correctly rounded by definition.
//   y = 0.25    the fourth root: a quadratic from a table gives 26 bits, its
//               residual against R (exact products of 26-bit halves) a
//               series for the rest, to 2^-74 relative; when that is too
//               close to call, an integer comparison of the midpoint's
//               fourth power with R decides.
//   y = 1/3     the double nearest 1/3 is 1/3 - 1/(3 * 2^54), so
//               R^y = cbrt(R) * exp(-L / (3 * 2^54)) with L = ln R: a cube
//               root found the same way, times a correction of at most 64
//               units. When the rounding test cannot decide, the midpoint M
//               is compared with R^y through R * exp(-L / 2^54) against M^3
//               in 256-bit fixed point.
//
// Results are never subnormal or infinite for finite R > 0: the power of
// two of R is split off (a multiple of 3 or 4) and put back exactly.
#include "levels/exact_pow.h"

#include <cmath>
#include <cstring>
#include <array>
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

// ---- wide unsigned integers for the exact decisions ----

// 320 bits, least significant limb first; arithmetic is modulo 2^320, so a
// negative value is its two's complement and the top bit is its sign.
constexpr int LIMBS = 10;

struct Wide {
  std::uint32_t limb[LIMBS];
};

constexpr Wide wide(std::uint64_t v) {
  Wide w{};
  w.limb[0] = static_cast<std::uint32_t>(v);
  w.limb[1] = static_cast<std::uint32_t>(v >> 32);
  return w;
}

constexpr Wide mul(const Wide &x, const Wide &y) {
  Wide p{};
  for (int i = 0; i < LIMBS; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; i + j < LIMBS; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(x.limb[i]) * y.limb[j] +
                              p.limb[i + j] + carry;
      p.limb[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return p;
}

// x * 2^s for s >= 0, x / 2^-s truncated for s < 0.
constexpr Wide shifted(const Wide &x, int s) {
  Wide r{};
  const int whole = (s >= 0 ? s : -s) / 32, part = (s >= 0 ? s : -s) % 32;
  for (int i = 0; i < LIMBS; ++i) {
    const int from = s >= 0 ? i - whole : i + whole;
    if (from < 0 || from >= LIMBS) continue;
    const std::uint64_t v = x.limb[from];
    if (s >= 0) {
      r.limb[i] |= static_cast<std::uint32_t>(v << part);
      if (part != 0 && i + 1 < LIMBS) r.limb[i + 1] |= static_cast<std::uint32_t>(v >> (32 - part));
    } else {
      r.limb[i] |= static_cast<std::uint32_t>(v >> part);
      if (part != 0 && i > 0) r.limb[i - 1] |= static_cast<std::uint32_t>(v << (32 - part));
    }
  }
  return r;
}

constexpr Wide add(const Wide &x, const Wide &y) {
  Wide r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < LIMBS; ++i) {
    const std::uint64_t t = static_cast<std::uint64_t>(x.limb[i]) + y.limb[i] + carry;
    r.limb[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  return r;
}

constexpr Wide negated(const Wide &x) {
  Wide r{};
  for (int i = 0; i < LIMBS; ++i) r.limb[i] = ~x.limb[i];
  return add(r, wide(1));
}

constexpr bool is_negative(const Wide &x) { return (x.limb[LIMBS - 1] >> 31) != 0; }

// x < y for 0 <= x, y < 2^319, by the sign of x - y: every limb takes
// part through the borrow, where a scan down from the top limb would leave
// the low limbs to inputs no one can find.
constexpr bool below(const Wide &x, const Wide &y) { return is_negative(add(x, negated(y))); }

// ---- fixed point for the last decision ----
// A Wide read as a signed number of units of 2^-F. Every operation
// truncates toward zero, so that each adds at most one unit of error.

constexpr Wide magnitude(const Wide &x) { return is_negative(x) ? negated(x) : x; }

constexpr bool is_zero(const Wide &x) {
  for (std::uint32_t l : x.limb)
    if (l != 0) return false;
  return true;
}

constexpr Wide with_sign(const Wide &x, bool negative) { return negative ? negated(x) : x; }

// x y / 2^F.
constexpr Wide fixed_mul(const Wide &x, const Wide &y, int F) {
  const Wide a = magnitude(x), b = magnitude(y);
  std::uint32_t p[2 * LIMBS] = {};
  for (int i = 0; i < LIMBS; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < LIMBS; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + p[i + j] + carry;
      p[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    p[i + LIMBS] = static_cast<std::uint32_t>(carry);
  }
  Wide r{};
  const int whole = F / 32, part = F % 32;
  for (int i = 0; i < LIMBS; ++i) {
    const std::uint64_t lo = p[i + whole];
    const std::uint64_t hi = i + whole + 1 < 2 * LIMBS ? p[i + whole + 1] : 0;
    r.limb[i] = static_cast<std::uint32_t>(((hi << 32) | lo) >> part);
  }
  return with_sign(r, is_negative(x) != is_negative(y));
}

// x / d for 0 < d < 2^32.
constexpr Wide fixed_div(const Wide &x, std::uint32_t d) {
  const Wide a = magnitude(x);
  Wide q{};
  std::uint64_t rest = 0;
  for (int i = LIMBS - 1; i >= 0; --i) {
    const std::uint64_t part = (rest << 32) | a.limb[i];
    q.limb[i] = static_cast<std::uint32_t>(part / d);
    rest = part % d;
  }
  return with_sign(q, is_negative(x));
}

// n 2^F / d for 0 <= n < 2^60, 0 < d < 2^62, bit by bit.
constexpr Wide fixed_ratio(std::uint64_t n, std::uint64_t d, int F) {
  const Wide x = shifted(wide(n), F);
  Wide q{};
  std::uint64_t rest = 0;
  for (int bit = 32 * LIMBS - 1; bit >= 0; --bit) {
    rest = 2 * rest + ((x.limb[bit / 32] >> (bit % 32)) & 1);
    if (rest >= d) {
      rest -= d;
      q.limb[bit / 32] |= std::uint32_t{1} << (bit % 32);
    }
  }
  return q;
}

// 2 atanh(x) = 2 (x + x^3/3 + x^5/5 + ...), for |x| <= 1/3, summed until
// the powers vanish.
constexpr Wide fixed_atanh2(const Wide &x, int F) {
  const Wide x2 = fixed_mul(x, x, F);
  Wide sum{}, power = x;
  for (std::uint32_t j = 1; !is_zero(power); j += 2) {
    sum = add(sum, fixed_div(power, j));
    power = fixed_mul(power, x2, F);
  }
  return add(sum, sum);
}

// ln 2 at the widest precision the decision takes, worked out by the
// compiler: 2 atanh(1/3) within 500 units of 2^-288.
constexpr int LN2_BITS = 288;
constexpr Wide LN2_FIXED = fixed_atanh2(fixed_ratio(1, 3, LN2_BITS), LN2_BITS);

Wide fourth_power(std::uint64_t v) {
  const Wide s = mul(wide(v), wide(v));
  return mul(s, s);
}

// ---- first approximations from a table ----

// The significand f in [1, 2) falls in one of 128 intervals by its top
// seven fraction bits; each interval's centre f_i carries 1 / f_i, its cube
// root, its fourth root and its logarithm, so that a root of f is the
// node's root times a short series in t = (f - f_i) / f_i, |t| <= 2^-8.
// The entries are computed by the compiler from + - x / alone, each within
// a few units of 2^-52 of its value (Newton's iteration has converged long
// before its last pass, the logarithm's series is cut below 2^-60): the
// first approximations need 2^-30 of them, so their last bits do not matter
// and a different compiler's last bit could not change a result either.
struct Node {
  double centre, inv, cube_root, fourth_root, log;
};

constexpr double newton_root(double x, int n) {  // x^(1/n), x in [1, 8]
  double y = 1.0;
  for (int i = 0; i < 12; ++i) {
    double p = 1.0;
    for (int j = 1; j < n; ++j) p = p * y;
    y = y - (p * y - x) / (static_cast<double>(n) * p);
  }
  return y;
}

constexpr double log_of(double x) {  // x in [1, 2]: 2 atanh((x - 1) / (x + 1))
  const double t = (x - 1.0) / (x + 1.0);
  double sum = 0.0, power = t;
  for (int j = 0; j < 24; ++j) {
    sum = sum + power / static_cast<double>(2 * j + 1);
    power = power * t * t;
  }
  return 2.0 * sum;
}

constexpr int NODE_BITS = 7;

constexpr std::array<Node, 128> make_nodes() {
  std::array<Node, 128> nodes{};
  for (int i = 0; i < 128; ++i) {
    const double f = static_cast<double>(257 + 2 * i) * 0x1p-8;
    nodes[i] = {f, 1.0 / f, newton_root(f, 3), newton_root(f, 4), log_of(f)};
  }
  return nodes;
}

constexpr std::array<Node, 128> NODES = make_nodes();

// cbrt(2^r (f_i + s)) = x + s A + s^2 B + ..., for the cube root's first
// approximation straight from s = f - f_i, |s| <= 2^-8: the quadratic of
// the series in t = s / f_i with the node's cube root and 2^(r/3) folded
// in, one row a binade of m.
struct Quadratic {
  double x, A, B;
};

constexpr std::array<Quadratic, 3 * 128> make_cube_quadratics() {
  std::array<Quadratic, 3 * 128> q{};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 128; ++i) {
      const Node &n = NODES[i];
      const double x = n.cube_root * newton_root(static_cast<double>(1 << r), 3);
      q[128 * r + i] = {x, x * n.inv / 3.0, -x * n.inv * n.inv / 9.0};
    }
  return q;
}

constexpr std::array<Quadratic, 3 * 128> CUBE_QUADRATICS = make_cube_quadratics();

// The same for the fourth root: (1 + t)^(1/4) = 1 + t/4 - 3t^2/32 + ...
constexpr std::array<Quadratic, 4 * 128> make_fourth_quadratics() {
  std::array<Quadratic, 4 * 128> q{};
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 128; ++i) {
      const Node &n = NODES[i];
      const double x = n.fourth_root * newton_root(static_cast<double>(1 << r), 4);
      q[128 * r + i] = {x, x * n.inv / 4.0, -3.0 * x * n.inv * n.inv / 32.0};
    }
  return q;
}

constexpr std::array<Quadratic, 4 * 128> FOURTH_QUADRATICS = make_fourth_quadratics();

// x with its significand cut to its top 26 bits: the square of such a
// number, and its product with another, are exact in a double.
double top26(double x) { return from_bits(bits_of(x) & ~((std::uint64_t{1} << 27) - 1)); }

// R = m * 2^(d k), m = f * 2^r in [1, 2^d), f = a * 2^-52 in [1, 2).
struct Reduced {
  Significand s;
  int k, r;
  double m;
};

Reduced reduced(double R, int d) {
  Reduced q{};
  q.s = significand_of(R);
  q.k = floor_div(q.s.e, d);
  q.r = q.s.e - d * q.k;
  q.m = scaled_significand(q.s.a, q.r);
  return q;
}

// The value is c + (p - q), c with 26 significant bits and |p - q| below
// 2^-22 c; q is a term known before p, so that the rounding test can take
// its margin off q while p is still being formed.
struct Estimate {
  double c, p, q;
};

// The nearest double to c + (p - q) when no midpoint lies within margin of
// it, else 0 (which no root of a finite R > 0 is): RN is monotone, so if
// both ends of the interval round alike, every value inside does. The
// margin must cover the error of the estimate and the roundings of
// q -+ margin and of p - (q -+ margin) (below 2^-77 c together).
double rounded_if_clear(const Estimate &x, double margin) {
  const double high = x.c + (x.p - (x.q - margin)), low = x.c + (x.p - (x.q + margin));
  return high == low ? high : 0.0;
}

// The nearest double z to c + delta, delta = p - q, and the side of z on
// which the value lies (up: at or above z), for the decided answers.
struct Candidate {
  double z;
  bool up;
};

Candidate candidate_of(const Estimate &x) {
  const double delta = x.p - x.q;
  const double z = x.c + delta;
  return {z, delta - (z - x.c) >= 0.0};  // the rounding error, exact as |delta| < c
}

// ---- the fourth root ----

// m^(1/4) for m in [1, 16):
//  - the quadratic of its interval and binade in s = f - f_i, that is the
//    node's root times 1 + t/4 - 3t^2/32: the series' next term is
//    below 7/128 2^-24 = 2^-28.1, the roundings below 2^-49, so with the
//    cut to 26 bits (less than 2^-25) |c / m^(1/4) - 1| < 1.13 2^-25;
//  - c^4 = (h + l)^2 with h the top 26 bits of c^2 (exact) and l the rest,
//    so h^2, 2hl and l^2 are exact; m - h^2 is exact (Sterbenz), the two
//    further subtractions round at 2^-53 of |m - c^4|, and with 1 / m the
//    ratio d0 = (m - c^4) / m, |d0| < 2^-22.8, carries 4.01 2^-53 of itself;
//  - m^(1/4) = c (1 - d0)^(-1/4) = c (1 + d0/4 + 5 d0^2/32 + 15 d0^3/128
//    + ...), the first term left out below 0.1 d0^4 < 2^-94;
//  - so z is within 2^-75.8 (the error of d0) + 2^-76.8 (its own
//    roundings) and c z within a further 2^-77.8 of m^(1/4) / c - 1.
// With the roundings of the rounding test (2^-77.8 c) the bound is
// 2^-74.8 c < 2^-73.8 (c < 2); the test allows 2^-73.
Estimate fourth_root_parts(const Reduced &q) {
  const int i = static_cast<int>((q.s.a & FRACTION) >> (52 - NODE_BITS));
  const Quadratic &fq = FOURTH_QUADRATICS[128 * q.r + i];
  const double inv_m = 1.0 / q.m;
  const double s = scaled_significand(q.s.a, 0) - NODES[i].centre;
  const double c = top26((fq.x + s * fq.A) + (s * s) * fq.B);
  const double c2 = c * c;
  const double h = top26(c2), l = c2 - h;
  const double residual = (q.m - h * h) - (2.0 * h + l) * l;
  const double d0 = residual * inv_m;
  const double z = d0 * 0.25 + (d0 * d0) * (0.15625 + d0 * 0.1171875);
  return {c, c * z, 0.0};
}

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

// R^y / 2^k for m in [1, 8), with L = ln R and u = L / (3 * 2^54):
// R^y = cbrt(R) exp(-u), |u| < 2^-46.
//  - c: the quadratic of its interval and binade in s = f - f_i, that is
//    the node's root times 1 + t/3 - t^2/9 (the next term below 5/81
//    2^-24 = 2^-28, the roundings below 2^-49), cut to 26 bits, so
//    |c / cbrt(m) - 1| < 1.14 2^-25;
//  - c^3 = h c + l c with h the top 26 bits of c^2 (exact) and l the rest,
//    both products exact; m - h c is exact (Sterbenz) and the second
//    subtraction rounds at 2^-53 of |m - c^3|: d0 = (m - c^3) / m,
//    |d0| < 2^-23.2, carries 3.01 2^-53 of itself;
//  - cbrt(m) = c (1 - d0)^(-1/3) = c (1 + d0/3 + 2 d0^2/9 + 14 d0^3/81 +
//    ...), the first term left out below 0.15 d0^4 < 2^-95;
//  - L needs only 2^-20: e ln 2 rounds at 2^-43, the node's logarithm and
//    t at 2^-52, and ln(1 + t) = t - t^2/2 + (below 2^-25.6); so u is within
//    2^-81 of its value, and exp(-u) = 1 - u within u^2/2 < 2^-93;
//  - c (1 + z)(1 - u) - c = z c (1 - u) - c u: z is within 2^-76.2 (d0)
//    and 2^-76.7 (its roundings) of its value, c u and c - c u round at
//    2^-99 and 2^-53 c, z (c - c u) at 2^-77.7 c: 2^-76.7 together.
// With the roundings of the rounding test (2^-77.6 c) the bound is
// 2^-74.5 c < 2^-73.5 (c < 2); the test allows 2^-73.
Estimate cube_root_parts(const Reduced &q) {
  const int i = static_cast<int>((q.s.a & FRACTION) >> (52 - NODE_BITS));
  const Node &node = NODES[i];
  const Quadratic &cq = CUBE_QUADRATICS[128 * q.r + i];
  const double inv_m = 1.0 / q.m;
  const double s = scaled_significand(q.s.a, 0) - node.centre;
  const double c = top26((cq.x + s * cq.A) + (s * s) * cq.B);
  const double c2 = c * c;
  const double h = top26(c2), l = c2 - h;
  const double residual = (q.m - h * c) - l * c;
  const double d0 = residual * inv_m;
  const double z = d0 * (1.0 / 3.0) + (d0 * d0) * (2.0 / 9.0 + d0 * (14.0 / 81.0));
  const double t = s * node.inv;
  const double L = static_cast<double>(q.s.e) * 0x1.62e42fefa39efp-1 + node.log +
                   t * (1.0 - 0.5 * t);
  const double u = L * (0x1p-54 / 3.0);
  // c (1 + z)(1 - u) - c = z c (1 - u) - c u, with c (1 - u) and c u
  // formed beside z.
  const double cu = c * u;
  return {c, z * (c - cu), cu};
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

// The midpoint next to the candidate z = (its significand) 2^k on the
// side up or down, as mu 2^phi with mu odd, scaled by 2^-k like m.
struct Midpoint {
  std::uint64_t mu;
  int phi;
};

Midpoint midpoint_of(double z, int k, bool up) {
  const Scaled h = scaled_of(z * two_to(-k));
  if (up) return {2 * h.q + 1, h.f - 1};
  if (h.q == HIDDEN) return {4 * h.q - 1, h.f - 2};  // below a power of two the spacing halves
  return {2 * h.q - 1, h.f - 1};
}

// The answers when the rounding test decides them, inline in exact_pow:
// the result in a register, or 0 when the test hands over to the decided
// answer.
[[gnu::always_inline]] inline double fourth_root_or_zero(double R) {
  const Reduced q = reduced(R, 4);
  return rounded_if_clear(fourth_root_parts(q), 0x1p-73) * two_to(q.k);
}

[[gnu::always_inline]] inline double cube_root_or_zero(double R) {
  const Reduced q = reduced(R, 3);
  return rounded_if_clear(cube_root_parts(q), 0x1p-73) * two_to(q.k);
}

// (R^y / 2^k)^3 = m exp(-v), v = L / 2^54, in fixed point with F
// fractional bits (see cube_root_side for its error).
Wide cubed_value(const Reduced &p, int F) {
  int e = p.s.e;
  std::uint64_t n_num = p.s.a, n_den = HIDDEN;  // n = a 2^-52 in [sqrt(1/2), sqrt(2))
  if (p.s.a > 0x16a09e667f3bcd) {
    n_den = 2 * HIDDEN;
    ++e;
  }
  const bool n_below_one = n_num < n_den;
  const Wide t = with_sign(fixed_ratio(n_below_one ? n_den - n_num : n_num - n_den, n_num + n_den, F),
                           n_below_one);
  const Wide ln2 = shifted(LN2_FIXED, F - LN2_BITS);
  const Wide eln2 = with_sign(mul(ln2, wide(static_cast<std::uint64_t>(e < 0 ? -e : e))), e < 0);
  const Wide L = add(eln2, fixed_atanh2(t, F));
  const Wide minus_v = with_sign(shifted(magnitude(L), -54), !is_negative(L));

  const Wide one = shifted(wide(1), F);
  Wide exp_v = one, term = one;
  for (std::uint32_t j = 1; !is_zero(term); ++j) {
    term = fixed_div(fixed_mul(term, minus_v, F), j);
    exp_v = add(exp_v, term);
  }
  return shifted(mul(exp_v, wide(p.s.a)), p.r - 52);
}

}  // namespace

namespace exact_pow_paths {

double fourth_root_estimate(double R) {
  const Reduced q = reduced(R, 4);
  return fourth_root_parts(q).c * two_to(q.k);
}

double cube_root_estimate(double R) {
  const Reduced q = reduced(R, 3);
  return cube_root_parts(q).c * two_to(q.k);
}

bool fourth_root_if_clear(double R, double &result) {
  result = fourth_root_or_zero(R);
  return result != 0.0;
}

// The nearest double z * 2^-52 to the fourth root of m is the one whose
// neighbouring midpoints (2z -+ 1) * 2^-53 bracket it: compare their
// fourth powers with m * 2^212 = T = a * 2^(160 + r). An odd w has
// w^4 = 1 mod 16 while T = 0 mod 2^160, so w^4 - T = 1 mod 16: never 0
// (no ties) and never -1, so the sign of the difference is a strict
// comparison either way round.
double fourth_root_decided(double R) {
  const FourthRoot f = fourth_root_start(R);
  std::uint64_t z = static_cast<std::uint64_t>(f.c * 0x1p52);
  const Wide target = shifted(wide(f.a), 160 + f.r);
  while (!below(fourth_power(2 * z - 1), target)) --z;
  while (below(fourth_power(2 * z + 1), target)) ++z;
  return static_cast<double>(z) * 0x1p-52 * two_to(f.k);
}

bool cube_root_if_clear(double R, double &result) {
  result = cube_root_or_zero(R);
  return result != 0.0;
}

// On which side of the midpoint M next to z (above it or below) R^y
// lies: +1 above, -1 below. With x = R^y / 2^k and M scaled alike, x > M
// exactly when m exp(-v) > M^3, v = L / 2^54 (cube both sides of
// x = cbrt(m) exp(-v / 3)): D = m exp(-v) - M^3 in fixed point with F
// fractional bits (cube_root_decided takes 256). ln 2 = 2 atanh(1/3) and
// ln n = 2 atanh((n - 1) / (n + 1)) come from their series, exp(-v) from
// its own, each summed until its terms vanish. Every step truncates by at
// most a unit of 2^-F: ln 2 is within 2 units (500 units of 2^-288, cut to
// F bits), e ln 2 within 2150 (|e| <= 1075), ln n within 300 (51 terms at
// F = 256), and v = L 2^-54 within 2 units; exp(-v) (at most 8 terms)
// within 19, m exp(-v) within 19 m + 1 < 160, and M^3 is exact for
// F >= 162: D is within 2^8 units of its value, and the test below allows
// 2^12, that is 2^-244 of m at F = 256.
//
// Why this decides every input. An exact tie never occurs: y = p/q with
// p = (2^54 - 1)/3 odd and q = 2^54, so R^y = M means R^p = M^q; with
// R = a 2^e and M = b 2^f, a and b odd and b >= 3 (a midpoint has one bit
// more than a double), the odd parts give a^p = b^q, so a = t^q for an
// integer t >= 3, far beyond 53 bits. And no double is expected close
// enough to need more: there are fewer than 2^63 finite R > 0, and for
// each the value falls at a place within its unit that nothing correlates
// with the midpoint, so the chance that it lies within 2^-73 of one (where
// the rounding test hands over) is 2^-20 per R, about one call in a million,
// and within 2^-245 (where this would give up) about 2^-192 per R and
// 2^-129 over all R.
// If |D| is still within its bound, `certain` comes back false and the
// answer is the side of the fixed-point D itself (above when D = 0): the
// nearer of the two candidates by the best estimate there is, a defined
// result rather than a guess.
int cube_root_side(double R, double z, bool up, int F, bool &certain) {
  const Reduced p = reduced(R, 3);
  const Midpoint M = midpoint_of(z, p.k, up);
  const Wide cube = mul(mul(wide(M.mu), wide(M.mu)), wide(M.mu));
  const Wide D = add(cubed_value(p, F), negated(shifted(cube, 3 * M.phi + F)));
  // |D| >= 2^12 units: beyond its error.
  certain = !is_zero(shifted(magnitude(D), -12));
  return is_negative(D) ? -1 : 1;
}

void cube_root_cubed(double R, int F, std::uint32_t (&limbs)[10]) {
  const Wide X = cubed_value(reduced(R, 3), F);
  for (int i = 0; i < LIMBS; ++i) limbs[i] = X.limb[i];
}

double cube_root_step(double R, double z, bool up) {
  bool certain;
  const int side = cube_root_side(R, z, up, 256, certain);
  if (up && side > 0) return from_bits(bits_of(z) + 1);
  if (!up && side < 0) return from_bits(bits_of(z) - 1);
  return z;
}

double cube_root_candidate(double R, bool &up) {
  const Reduced q = reduced(R, 3);
  const Candidate x = candidate_of(cube_root_parts(q));
  up = x.up;
  return x.z * two_to(q.k);
}

double cube_root_decided(double R) {
  bool up;
  const double z = cube_root_candidate(R, up);
  return cube_root_step(R, z, up);
}

}  // namespace exact_pow_paths

double exact_pow(double R, double y) {
  using namespace exact_pow_paths;
  // Finite R > 0, the levels' case, by one unsigned compare (R = 1 comes
  // out as 1 from every path, its value being exact).
  if (bits_of(R) - 1 < 0x7fefffffffffffff) {
    if (y == THIRD) {
      const double clear = cube_root_or_zero(R);
      return clear != 0.0 ? clear : cube_root_decided(R);
    }
    if (y == QUARTER) {
      const double clear = fourth_root_or_zero(R);
      return clear != 0.0 ? clear : fourth_root_decided(R);
    }
    if (y == HALF) return std::sqrt(R);
  }
  // The rest: another y, or R a NaN, a zero, negative or infinite.
  if (R != R) return R + y;  // the NaN itself, quieted
  if (y != HALF && y != THIRD && y != QUARTER) return from_bits(DEFAULT_NAN);
  if (R == 0.0) return 0.0;
  if (R < 0.0) return R < -0x1.fffffffffffffp+1023 ? -R : from_bits(DEFAULT_NAN);
  return R;  // +inf
}

}  // namespace vornel
