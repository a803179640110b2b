// Point allocation of one level: whole numbers of new points per interval
// from the expected numbers, by a ladder of rounding offsets from well down
// to well up; the first allocation that reaches M is kept when it fits in
// 24 points, otherwise the last one that fell short.
#include <limits>

#include "curves/state.h"

namespace vornel {

namespace {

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
  const double o = static_cast<double>(kk) * 0.05;
  std::int64_t SUM = 0;
  for (std::int64_t i = 1; i <= S.NIW; ++i) {
    S.NADD(i) = whole_points(S.E(i) + o);
    SUM = add_counts(SUM, S.NADD(i));
  }
  return SUM;
}

}  // namespace

// Every expected number is NaN, infinite or far below 2^63: then every
// NADD(i) and with them S can only grow with the offset (a floating sum
// grows with either operand, and truncation keeps the order).
bool sums_grow_with_the_offset() {
  CurveStorage &S = CURVE_STORAGE;
  for (std::int64_t i = 1; i <= S.NIW; ++i)
    if (S.E(i) >= 1.0e18 && S.E(i) < std::numeric_limits<double>::infinity()) return false;
  return true;
}

void allocate_points(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NADD.fill(0);
  if (S.NIW <= 0) return;
  const std::int64_t NIW = S.NIW;

  // The ladder kk = -10 .. 20 stops at the first offset step whose sum
  // reaches M; LASTOK is the step before it (-100 when that is the first
  // step), or 20 when every step falls short.
  std::int64_t LASTOK = -100;  // no allocation has fallen short yet
  std::int64_t SUM = 0;
  if (sums_grow_with_the_offset()) {
    // The sums grow with kk, so the first step that reaches M is found by
    // halving the ladder, in 7 allocations instead of up to 31.
    std::int64_t lo = -10, hi = 20;
    SUM = allocation_at(hi);
    if (SUM < S.M) {
      LASTOK = hi;
    } else {
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (allocation_at(mid) >= S.M) hi = mid;
        else lo = mid + 1;
      }
      SUM = allocation_at(lo);
      if (lo > -10) LASTOK = lo - 1;
    }
  } else {
    for (std::int64_t kk = -10; kk <= 20; ++kk) {
      SUM = allocation_at(kk);
      if (SUM >= S.M) break;
      LASTOK = kk;
    }
  }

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
