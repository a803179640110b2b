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

}  // namespace

void allocate_points(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NADD.fill(0);
  if (S.NIW <= 0) return;
  const std::int64_t NIW = S.NIW;

  std::int64_t LASTOK = -100;  // no allocation has fallen short yet
  std::int64_t SUM = 0;
  for (std::int64_t kk = -10; kk <= 20; ++kk) {
    const double o = static_cast<double>(kk) * 0.05;
    for (std::int64_t i = 1; i <= NIW; ++i) S.NADD(i) = whole_points(S.E(i) + o);
    SUM = 0;
    for (std::int64_t i = 1; i <= NIW; ++i) SUM = add_counts(SUM, S.NADD(i));
    if (SUM >= S.M) break;
    for (std::int64_t i = 1; i <= NIW; ++i) S.NSAVE(i) = S.NADD(i);
    LASTOK = kk;
  }

  // S + NW(k) > 24, written so that neither side can overflow.
  if (SUM > MAXPTS - S.NW(k)) {
    for (std::int64_t i = 1; i <= NIW; ++i) S.NADD(i) = LASTOK == -100 ? 0 : S.NSAVE(i);
  }
}

}  // namespace vornel
