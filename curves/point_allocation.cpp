// Point allocation of one level: whole numbers of new points per interval
// from the expected numbers, by a ladder of rounding offsets from well down
// to well up; the first allocation that reaches M is kept when it fits in
// 24 points, otherwise the last one that fell short.
#include <cstdint>
#include <limits>

#include "curves/pairs.h"  // VORNEL_SSE2
#include "curves/state.h"

namespace vornel {

namespace {

// The offset steps of the ladder and their offsets kk x 0.05, formed once
// by the same multiplication the ladder does at every step.
constexpr std::int64_t FIRST_STEP = -10, LAST_STEP = 20;
struct Offsets {
  double o[LAST_STEP - FIRST_STEP + 1];
  constexpr Offsets() : o() {
    for (std::int64_t kk = FIRST_STEP; kk <= LAST_STEP; ++kk)
      o[kk - FIRST_STEP] = static_cast<double>(kk) * 0.05;
  }
  constexpr double operator()(std::int64_t kk) const { return o[kk - FIRST_STEP]; }
};
constexpr Offsets OFFSET;

// ------------------------------------------------ any expected numbers

// 2^63: every double below it and above -2^63 truncates into an int64_t.
constexpr double INT64_RANGE = 9.2233720368547758e18;
constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();

// The whole part of x, truncated toward zero; 0 when that is not positive,
// and 0 when x is not a number or beyond the range of a 64-bit integer.
std::int64_t whole_points(double x) {
  if (!(x > -INT64_RANGE && x < INT64_RANGE)) return 0;
  const std::int64_t n = static_cast<std::int64_t>(x);
  return n > 0 ? n : 0;
}

// a + b for counts that are never negative, held at the top of the range:
// a sum that large fails every fit test just as the true sum would.
std::int64_t add_counts(std::int64_t a, std::int64_t b) {
  return b > INT64_TOP - a ? INT64_TOP : a + b;
}

// The allocation of offset step kk into NADD(1..NIW); returns its sum S.
std::int64_t allocation_at(std::int64_t kk) {
  CurveStorage &S = CURVE_STORAGE;
  const double o = OFFSET(kk);
  std::int64_t SUM = 0;
  for (std::int64_t i = 1; i <= S.NIW; ++i) {
    S.NADD(i) = whole_points(S.E(i) + o);
    SUM = add_counts(SUM, S.NADD(i));
  }
  return SUM;
}

// The ladder as it stands, for expected numbers of any size: returns the
// sum of the last allocation tried (left in NADD) and sets LASTOK.
std::int64_t climb_the_ladder(std::int64_t &LASTOK) {
  const CurveStorage &S = CURVE_STORAGE;
  std::int64_t SUM = 0;
  for (std::int64_t kk = FIRST_STEP; kk <= LAST_STEP; ++kk) {
    SUM = allocation_at(kk);
    if (SUM >= S.M) break;
    LASTOK = kk;
  }
  return SUM;
}

// ------------------------------------------------ bounded expected numbers

// Within this bound every E(i) + o (|o| <= 1) lies far inside the 32-bit
// range, so its truncation to 32 bits is the 64-bit truncation, and a sum
// of 24 counts, at most 24 x (5e7 + 1) < 2^31, cannot overflow either.
constexpr double SMALL_BOUND = 5.0e7;

// The passes below run over pairs of intervals; a row of odd length is
// padded with an expected number that gives no point at any offset.
constexpr double NO_POINT = -2.0;

#if defined(VORNEL_SSE2)
bool all_small(const double *E, std::int64_t pairs) {
  const __m128d lo = _mm_set1_pd(-SMALL_BOUND), hi = _mm_set1_pd(SMALL_BOUND);
  __m128d in = _mm_cmpeq_pd(lo, lo);
  for (std::int64_t i = 0; i < 2 * pairs; i += 2) {
    const __m128d e = _mm_loadu_pd(E + i);
    in = _mm_and_pd(in, _mm_and_pd(_mm_cmpge_pd(e, lo), _mm_cmple_pd(e, hi)));
  }
  return _mm_movemask_pd(in) == 3;  // false for a NaN too
}
#else
bool all_small(const double *E, std::int64_t pairs) {
  bool small = true;
  for (std::int64_t i = 0; i < 2 * pairs; ++i)
    small &= E[i] >= -SMALL_BOUND && E[i] <= SMALL_BOUND;
  return small;  // false for a NaN too
}
#endif

#if defined(VORNEL_SSE2)
// Two intervals at a time: the sums E(i) + o and their truncations are
// the same IEEE operations, lane by lane, as one interval at a time.
std::int32_t count_at(const double *E, std::int64_t pairs, double o) {
  const __m128d vo = _mm_set1_pd(o);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (std::int64_t i = 0; i < 2 * pairs; i += 2) {
    const __m128i n = _mm_cvttpd_epi32(_mm_add_pd(_mm_loadu_pd(E + i), vo));
    acc = _mm_add_epi32(acc, _mm_and_si128(n, _mm_cmpgt_epi32(n, zero)));
  }
  return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_shuffle_epi32(acc, 1));
}
#else
std::int32_t count_at(const double *E, std::int64_t pairs, double o) {
  std::int32_t sum = 0;
  for (std::int64_t i = 0; i < 2 * pairs; ++i) {
    const std::int32_t n = static_cast<std::int32_t>(E[i] + o);
    sum += n > 0 ? n : 0;
  }
  return sum;
}
#endif

// The allocation at offset o into NADD(1..NIW). Two intervals at a time
// it is count_at's arithmetic; the counts are never negative, so widening
// them to 64 bits is a zero extension. A padding interval of an odd row
// gets 0, which NADD(NIW + 1) holds already.
#if defined(VORNEL_SSE2)
void write_allocation(const double *E, std::int64_t NIW, double o, std::int64_t *NADD) {
  const __m128d vo = _mm_set1_pd(o);
  const __m128i zero = _mm_setzero_si128();
  for (std::int64_t i = 0; i < NIW; i += 2) {
    const __m128i n = _mm_cvttpd_epi32(_mm_add_pd(_mm_loadu_pd(E + i), vo));
    const __m128i counts = _mm_and_si128(n, _mm_cmpgt_epi32(n, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(NADD + i), _mm_unpacklo_epi32(counts, zero));
  }
}
#else
void write_allocation(const double *E, std::int64_t NIW, double o, std::int64_t *NADD) {
  for (std::int64_t i = 0; i < NIW; ++i) {
    const std::int32_t n = static_cast<std::int32_t>(E[i] + o);
    NADD[i] = n > 0 ? n : 0;
  }
}
#endif

// The first offset step whose sum reaches M, or LAST_STEP + 1 when none
// does, and in sum the sum of the allocation that the ladder keeps. Bounded expected numbers make every count, and so the sum, grow
// with the offset (a rounded sum grows with either operand and truncation
// keeps the order), so the ladder stops at the first step of the rising
// run of sums that reach M: stepping from any start to the edge of that
// run finds the same step. The start only saves steps.
std::int64_t first_step_reaching(const double *E, std::int64_t pairs, std::int64_t M,
                                 std::int64_t kk, std::int32_t &sum) {
  std::int32_t at = count_at(E, pairs, OFFSET(kk));
  if (at >= M) {
    while (kk > FIRST_STEP) {
      const std::int32_t below = count_at(E, pairs, OFFSET(kk - 1));
      if (below < M) break;
      --kk;
      at = below;
    }
    sum = at;
    return kk;
  }
  // Past the last step, the sum is that of the last step.
  while (++kk <= LAST_STEP) {
    at = count_at(E, pairs, OFFSET(kk));
    if (at >= M) break;
  }
  sum = at;
  return kk;
}

// Where to start: the step of the previous level of the call, whose
// curve is mostly alike; for the first level the step at which shares that
// average half a point short of their expected numbers would reach M.
std::int64_t starting_step(std::int64_t NIW) {
  const std::int64_t hint = CURVE_STORAGE.KKHINT;
  std::int64_t kk = hint >= FIRST_STEP && hint <= LAST_STEP
                        ? hint
                        : static_cast<std::int64_t>(10.0 - 20.0 / static_cast<double>(NIW));
  return kk < FIRST_STEP ? FIRST_STEP : kk > LAST_STEP ? LAST_STEP : kk;
}

}  // namespace

void allocate_points(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NADD.fill(0);
  if (S.NIW <= 0) return;
  const std::int64_t NIW = S.NIW;
  const double *E = &S.E(1);
  std::int64_t *NADD = &S.NADD(1);

  // LASTOK is the step before the one whose sum reaches M (-100 when that
  // is the first step), or the last step when every step falls short.
  std::int64_t LASTOK = -100;  // no allocation has fallen short yet
  const std::int64_t pairs = (NIW + 1) / 2;
  if (NIW % 2 == 1) S.E(NIW + 1) = NO_POINT;
  if (all_small(E, pairs)) {
    std::int32_t kept_sum = 0;
    const std::int64_t kk = first_step_reaching(E, pairs, S.M, starting_step(NIW), kept_sum);
    S.KKHINT = kk;
    const std::int64_t kept = kk <= LAST_STEP ? kk : LAST_STEP;
    if (kk > FIRST_STEP) LASTOK = kk - 1;
    // The fit is known from the sum alone (S + NW(k) > 24, written so that
    // neither side can overflow), so only the allocation that stands is
    // written: the kept one, NSAVE's, or none (NADD is all 0).
    if (kept_sum > MAXPTS - S.NW(k)) {
      if (LASTOK != -100) {
        write_allocation(E, NIW, OFFSET(LASTOK), NADD);
        for (std::int64_t i = 1; i <= NIW; ++i) S.NSAVE(i) = S.NADD(i);
      }
    } else {
      write_allocation(E, NIW, OFFSET(kept), NADD);
    }
    return;
  }

  const std::int64_t SUM = climb_the_ladder(LASTOK);
  // S + NW(k) > 24, written so that neither side can overflow. NSAVE, the
  // allocation of LASTOK, is needed only here; it is formed again from the
  // same expected numbers rather than kept from every short try.
  if (SUM > MAXPTS - S.NW(k)) {
    if (LASTOK == -100) {
      for (std::int64_t i = 1; i <= NIW; ++i) S.NADD(i) = 0;
    } else {
      allocation_at(LASTOK);
      for (std::int64_t i = 1; i <= NIW; ++i) S.NSAVE(i) = S.NADD(i);
    }
  }
}

}  // namespace vornel
