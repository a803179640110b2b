// Point allocation of one level: whole numbers of new points per interval
// from the expected numbers, by a ladder of rounding offsets from well down
// to well up; the first allocation that reaches M is kept when it fits in
// 24 points, otherwise the last one that fell short.
//
// Reads NW(k), NIW, M and the expected numbers E(1..NIW); writes
// NADD(1..24), and the literal form NSAVE, the fast form the search's
// starting hint KKHINT and the padding slot E(NIW + 1), inside the row
// (NIW <= MAX_NIW, curves/state.h).
#include <cstdint>
#include <limits>

#include "curves/pairs.h"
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

// The ladder of 31 offsets, tried in order, each short allocation kept in
// NSAVE.
void allocate_points(Literal, const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k) {
  P.NADD.fill(0);
  if (I.NIW <= 0) return;
  std::int64_t LASTOK = NO_STEP;
  std::int64_t SUM = 0;
  for (std::int64_t kk = -10; kk <= 20; ++kk) {
    const double o = static_cast<double>(kk) * 0.05;
    SUM = 0;
    for (std::int64_t i = 1; i <= I.NIW; ++i) {
      P.NADD(i) = whole_points(I.E(i) + o);
      SUM = add_counts(SUM, P.NADD(i));
    }
    if (SUM >= I.M) break;
    for (std::int64_t i = 1; i <= I.NIW; ++i) P.NSAVE(i) = P.NADD(i);
    LASTOK = kk;
  }
  if (SUM > MAXPTS - C.NW(k)) {
    if (LASTOK == NO_STEP)
      for (std::int64_t i = 1; i <= I.NIW; ++i) P.NADD(i) = 0;
    else
      for (std::int64_t i = 1; i <= I.NIW; ++i) P.NADD(i) = P.NSAVE(i);
  }
}

// ---- the fast form: the same allocation, fewer steps and no copies

namespace {

// The allocation of offset step kk into NADD(1..NIW); returns its sum S.
std::int64_t allocation_at(const Intervals &I, Allocation &P, std::int64_t kk) {
  const double o = OFFSET(kk);
  std::int64_t SUM = 0;
  for (std::int64_t i = 1; i <= I.NIW; ++i) {
    P.NADD(i) = whole_points(I.E(i) + o);
    SUM = add_counts(SUM, P.NADD(i));
  }
  return SUM;
}

// The ladder as it stands, for expected numbers of any size: returns the
// sum of the last allocation tried (left in NADD) and sets LASTOK.
std::int64_t climb_the_ladder(const Intervals &I, Allocation &P, std::int64_t &LASTOK) {
  std::int64_t SUM = 0;
  for (std::int64_t kk = FIRST_STEP; kk <= LAST_STEP; ++kk) {
    SUM = allocation_at(I, P, kk);
    if (SUM >= I.M) break;
    LASTOK = kk;
  }
  return SUM;
}

// Within this bound every E(i) + o (|o| <= 1) lies far inside the 32-bit
// range, so its truncation to 32 bits is the 64-bit truncation, and a sum
// of 24 counts, at most 24 x (5e7 + 1) < 2^31, cannot overflow either.
constexpr double SMALL_BOUND = 5.0e7;

// The passes below run over pairs of intervals; a row of odd length is
// padded with an expected number that gives no point at any offset.
constexpr double NO_POINT = -2.0;

// The first offset step whose sum reaches M, or LAST_STEP + 1 when none
// does, and in sum the sum of the allocation that the ladder keeps.
// Bounded expected numbers make every count, and so the sum, grow with
// the offset (a rounded sum grows with either operand and truncation
// keeps the order), so the ladder stops at the first step of the rising
// run of sums that reach M: stepping from any start to the edge of that
// run finds the same step. The start only saves steps.
std::int64_t first_step_reaching(const double *E, std::int64_t n, std::int64_t M,
                                 std::int64_t kk, std::int32_t &sum) {
  std::int32_t at = pairs::sum_of_counts(E, n, OFFSET(kk));
  if (at >= M) {
    while (kk > FIRST_STEP) {
      const std::int32_t below = pairs::sum_of_counts(E, n, OFFSET(kk - 1));
      if (below < M) break;
      --kk;
      at = below;
    }
    sum = at;
    return kk;
  }
  // Past the last step, the sum is that of the last step.
  while (++kk <= LAST_STEP) {
    at = pairs::sum_of_counts(E, n, OFFSET(kk));
    if (at >= M) break;
  }
  sum = at;
  return kk;
}

// Where to start: the step of the previous level of the call, whose
// curve is mostly alike; for the first level the step at which shares that
// average half a point short of their expected numbers would reach M,
// 10 - 20 / NIW truncated, one for each NIW (1..MAXPTS - 1), formed once.
struct FirstGuesses {
  std::int64_t kk[MAXPTS];
  constexpr FirstGuesses() : kk() {
    for (std::int64_t n = 1; n < MAXPTS; ++n)
      kk[n] = static_cast<std::int64_t>(10.0 - 20.0 / static_cast<double>(n));
  }
};
constexpr FirstGuesses FIRST_GUESS;

std::int64_t starting_step(std::int64_t hint, std::int64_t NIW) {
  std::int64_t kk = hint >= FIRST_STEP && hint <= LAST_STEP ? hint : FIRST_GUESS.kk[NIW];
  return kk < FIRST_STEP ? FIRST_STEP : kk > LAST_STEP ? LAST_STEP : kk;
}

}  // namespace

// The rule reads NSAVE only as the allocation of LASTOK, so that is formed
// again from the same expected numbers, straight into NADD, when the
// fall-back needs it, rather than copied at every short step; NSAVE itself
// is left alone. Bounded expected numbers take the search of
// first_step_reaching; the rest climb the full ladder.
void allocate_points(Fast, const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k) {
  P.NADD.fill(0);
  if (I.NIW <= 0) return;
  const std::int64_t NIW = I.NIW;
  const double *E = &I.E(1);
  std::int64_t *NADD = &P.NADD(1);

  // LASTOK is the step before the one whose sum reaches M (NO_STEP when
  // that is the first step), or the last step when every step falls short.
  std::int64_t LASTOK = NO_STEP;
  const std::int64_t even = (NIW + 1) / 2 * 2;
  if (NIW % 2 == 1) I.E(NIW + 1) = NO_POINT;
  if (pairs::all_within(E, even, -SMALL_BOUND, SMALL_BOUND)) {
    std::int32_t kept_sum = 0;
    const std::int64_t kk = first_step_reaching(E, even, I.M, starting_step(P.KKHINT, NIW), kept_sum);
    P.KKHINT = kk;
    const std::int64_t kept = kk <= LAST_STEP ? kk : LAST_STEP;
    if (kk > FIRST_STEP) LASTOK = kk - 1;
    // The fit is known from the sum alone (S + NW(k) > 24, written so that
    // neither side can overflow), so only the allocation that stands is
    // written: the kept one, NSAVE's, or none (NADD is all 0). A padding
    // interval of an odd row gets 0, which NADD(NIW + 1) holds already.
    if (kept_sum > MAXPTS - C.NW(k)) {
      if (LASTOK != NO_STEP) pairs::counts(E, NIW, OFFSET(LASTOK), NADD);
    } else {
      pairs::counts(E, NIW, OFFSET(kept), NADD);
    }
    return;
  }

  const std::int64_t SUM = climb_the_ladder(I, P, LASTOK);
  // S + NW(k) > 24, written so that neither side can overflow.
  if (SUM > MAXPTS - C.NW(k)) {
    if (LASTOK == NO_STEP) {
      for (std::int64_t i = 1; i <= NIW; ++i) P.NADD(i) = 0;
    } else {
      allocation_at(I, P, LASTOK);
    }
  }
}

}  // namespace vornel
