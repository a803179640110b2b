// Two doubles handled as one value: SSE2 lanes where the target has them
// (every x86-64), two plain doubles elsewhere. Each operation is the IEEE
// operation of its scalar form, lane by lane, on the same operands in the
// same order, so a pair gives the bits of two scalar evaluations. A mask
// is a pair whose lanes are all ones (true) or all zeros (false).
#pragma once

#include <cmath>
#include <cstdint>
// VORNEL_PORTABLE_LANES selects the plain form on any target, so that the
// curve tests can compare it with the literal stages too.
#if defined(__SSE2__) && !defined(VORNEL_PORTABLE_LANES)
#define VORNEL_SSE2 1
#include <emmintrin.h>
#else
#include <bit>
#endif

namespace vornel::pairs {

#if defined(VORNEL_SSE2)

struct Pair {
  __m128d v;
};
inline Pair load(const double *p) { return {_mm_loadu_pd(p)}; }
inline void store(double *p, Pair a) { _mm_storeu_pd(p, a.v); }
inline Pair both(double x) { return {_mm_set1_pd(x)}; }
inline Pair operator+(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
inline Pair operator-(Pair a, Pair b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Pair operator*(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Pair operator/(Pair a, Pair b) { return {_mm_div_pd(a.v, b.v)}; }
// MINPD and MAXPD return the first operand when the comparison holds and
// the second otherwise, a NaN included: exactly ordered_min and ordered_max.
inline Pair min(Pair a, Pair b) { return {_mm_min_pd(a.v, b.v)}; }
inline Pair max(Pair a, Pair b) { return {_mm_max_pd(a.v, b.v)}; }
inline Pair less(Pair a, Pair b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Pair greater(Pair a, Pair b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Pair operator|(Pair a, Pair b) { return {_mm_or_pd(a.v, b.v)}; }
inline Pair operator&(Pair a, Pair b) { return {_mm_and_pd(a.v, b.v)}; }
// a and not b.
inline Pair and_not(Pair a, Pair b) { return {_mm_andnot_pd(b.v, a.v)}; }
inline Pair equal(Pair a, Pair b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
// a where the mask is set, b elsewhere.
inline Pair select(Pair m, Pair a, Pair b) {
  return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))};
}
// Lane 0 of a and lane 0 of b; lane 1 of a and lane 1 of b.
inline Pair low_lanes(Pair a, Pair b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
inline Pair high_lanes(Pair a, Pair b) { return {_mm_unpackhi_pd(a.v, b.v)}; }
inline double lane0(Pair a) { return _mm_cvtsd_f64(a.v); }
inline double lane1(Pair a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
// Lane i set when bit i of the mask's lanes is set: bit 0 lane 0.
inline unsigned bits(Pair m) { return static_cast<unsigned>(_mm_movemask_pd(m.v)); }
// Two 64-bit integers set to 0 by one store.
inline void store_zeros(std::int64_t *p) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_setzero_si128());
}

// Lane i set when a[i] is x or y, or b[i] is z or w, for 64-bit integers
// that all lie in 0..2^31-1: within that range two values are equal
// exactly when their low 32-bit halves are, so only those are compared.
inline Pair equal_small(const std::int64_t *a, std::int64_t x, std::int64_t y,
                        const std::int64_t *b, std::int64_t z, std::int64_t w) {
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
  auto low = [](std::int64_t v) { return _mm_set1_epi32(static_cast<int>(v)); };
  const __m128i m = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi32(va, low(x)), _mm_cmpeq_epi32(va, low(y))),
      _mm_or_si128(_mm_cmpeq_epi32(vb, low(z)), _mm_cmpeq_epi32(vb, low(w))));
  // The low half's answer into both halves of each lane.
  return {_mm_castsi128_pd(_mm_shuffle_epi32(m, 0xa0))};
}


// ---- whole rows of doubles, as point allocation reads them

// Every x[0..n-1] (n even) within [lo, hi]: false for a NaN too.
inline bool all_within(const double *x, std::int64_t n, double lo, double hi) {
  const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
  __m128d in = _mm_cmpeq_pd(vlo, vlo);
  for (std::int64_t i = 0; i < n; i += 2) {
    const __m128d e = _mm_loadu_pd(x + i);
    in = _mm_and_pd(in, _mm_and_pd(_mm_cmpge_pd(e, vlo), _mm_cmple_pd(e, vhi)));
  }
  return _mm_movemask_pd(in) == 3;
}

// The sum over x[0..n-1] (n even) of max(0, (int32)(x[i] + o)), each
// x[i] + o inside the 32-bit range and the sum too: the sums x[i] + o and
// their truncations are the same IEEE operations, lane by lane, as one
// value at a time.
inline std::int32_t sum_of_counts(const double *x, std::int64_t n, double o) {
  const __m128d vo = _mm_set1_pd(o);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (std::int64_t i = 0; i < n; i += 2) {
    const __m128i c = _mm_cvttpd_epi32(_mm_add_pd(_mm_loadu_pd(x + i), vo));
    acc = _mm_add_epi32(acc, _mm_and_si128(c, _mm_cmpgt_epi32(c, zero)));
  }
  return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_shuffle_epi32(acc, 1));
}

// counts[i] = max(0, (int32)(x[i] + o)) for i below n rounded up to even,
// on the same terms as sum_of_counts. The counts are never negative, so
// widening them to 64 bits is a zero extension.
inline void counts(const double *x, std::int64_t n, double o, std::int64_t *counts) {
  const __m128d vo = _mm_set1_pd(o);
  const __m128i zero = _mm_setzero_si128();
  for (std::int64_t i = 0; i < n; i += 2) {
    const __m128i c = _mm_cvttpd_epi32(_mm_add_pd(_mm_loadu_pd(x + i), vo));
    const __m128i positive = _mm_and_si128(c, _mm_cmpgt_epi32(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(counts + i), _mm_unpacklo_epi32(positive, zero));
  }
}

#else

struct Pair {
  double lo, hi;
};
inline Pair load(const double *p) { return {p[0], p[1]}; }
inline void store(double *p, Pair a) { p[0] = a.lo, p[1] = a.hi; }
inline Pair both(double x) { return {x, x}; }
inline Pair operator+(Pair a, Pair b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Pair operator-(Pair a, Pair b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline Pair operator*(Pair a, Pair b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Pair operator/(Pair a, Pair b) { return {a.lo / b.lo, a.hi / b.hi}; }
inline Pair min(Pair a, Pair b) { return {a.lo < b.lo ? a.lo : b.lo, a.hi < b.hi ? a.hi : b.hi}; }
inline Pair max(Pair a, Pair b) { return {a.lo > b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi}; }
inline double truth(bool t) { return std::bit_cast<double>(t ? ~std::uint64_t{0} : std::uint64_t{0}); }
inline bool set(double m) { return std::bit_cast<std::uint64_t>(m) != 0; }
inline Pair less(Pair a, Pair b) { return {truth(a.lo < b.lo), truth(a.hi < b.hi)}; }
inline Pair greater(Pair a, Pair b) { return {truth(a.lo > b.lo), truth(a.hi > b.hi)}; }
inline double bitwise(double a, double b, bool is_or) {
  const std::uint64_t x = std::bit_cast<std::uint64_t>(a), y = std::bit_cast<std::uint64_t>(b);
  return std::bit_cast<double>(is_or ? x | y : x & y);
}
inline Pair operator|(Pair a, Pair b) { return {bitwise(a.lo, b.lo, true), bitwise(a.hi, b.hi, true)}; }
inline Pair operator&(Pair a, Pair b) { return {bitwise(a.lo, b.lo, false), bitwise(a.hi, b.hi, false)}; }
inline Pair select(Pair m, Pair a, Pair b) { return {set(m.lo) ? a.lo : b.lo, set(m.hi) ? a.hi : b.hi}; }
inline Pair and_not(Pair a, Pair b) { return select(b, both(0.0), a); }
inline Pair equal(Pair a, Pair b) { return {truth(a.lo == b.lo), truth(a.hi == b.hi)}; }
inline Pair low_lanes(Pair a, Pair b) { return {a.lo, b.lo}; }
inline Pair high_lanes(Pair a, Pair b) { return {a.hi, b.hi}; }
inline double lane0(Pair a) { return a.lo; }
inline double lane1(Pair a) { return a.hi; }
inline unsigned bits(Pair m) { return (set(m.lo) ? 1u : 0u) | (set(m.hi) ? 2u : 0u); }
inline void store_zeros(std::int64_t *p) { p[0] = 0, p[1] = 0; }
inline Pair equal_small(const std::int64_t *a, std::int64_t x, std::int64_t y,
                        const std::int64_t *b, std::int64_t z, std::int64_t w) {
  return {truth(a[0] == x || a[0] == y || b[0] == z || b[0] == w),
          truth(a[1] == x || a[1] == y || b[1] == z || b[1] == w)};
}


inline bool all_within(const double *x, std::int64_t n, double lo, double hi) {
  bool in = true;
  for (std::int64_t i = 0; i < n; ++i) in &= x[i] >= lo && x[i] <= hi;
  return in;
}
inline std::int32_t sum_of_counts(const double *x, std::int64_t n, double o) {
  std::int32_t sum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int32_t c = static_cast<std::int32_t>(x[i] + o);
    sum += c > 0 ? c : 0;
  }
  return sum;
}
inline void counts(const double *x, std::int64_t n, double o, std::int64_t *counts) {
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int32_t c = static_cast<std::int32_t>(x[i] + o);
    counts[i] = c > 0 ? c : 0;
  }
}

#endif

// The pair operations as members of one type, for code written for lanes
// of any width (curves/interval_weights_lanes.h): WIDTH lanes of type V,
// and pair_of(a, b, j), lane j of a and lane j of b as one pair.
struct Lanes {
  using V = Pair;
  static constexpr int WIDTH = 2;
  static V load(const double *p) { return pairs::load(p); }
  static void store(double *p, V a) { pairs::store(p, a); }
  static V both(double x) { return pairs::both(x); }
  static V min(V a, V b) { return pairs::min(a, b); }
  static V max(V a, V b) { return pairs::max(a, b); }
  static V less(V a, V b) { return pairs::less(a, b); }
  static V greater(V a, V b) { return pairs::greater(a, b); }
  static V equal(V a, V b) { return pairs::equal(a, b); }
  static V and_not(V a, V b) { return pairs::and_not(a, b); }
  static V select(V m, V a, V b) { return pairs::select(m, a, b); }
  static unsigned bits(V m) { return pairs::bits(m); }
  static V equal_small(const std::int64_t *a, std::int64_t x, std::int64_t y,
                       const std::int64_t *b, std::int64_t z, std::int64_t w) {
    return pairs::equal_small(a, x, y, b, z, w);
  }
  static Pair pair_of(V a, V b, int j) { return j == 0 ? low_lanes(a, b) : high_lanes(a, b); }
  static double lane(V a, int j) { return j == 0 ? lane0(a) : lane1(a); }
};

}  // namespace vornel::pairs
