// Point screening and ordering of one level: the enthalpy key row with the
// screened marker for every point that must not shape the curve, the reach
// rules for the ends of the working curve, and the sort of the keys.
#include <cmath>

#include "curves/ranksort.h"
#include "curves/state.h"

namespace vornel {

// ---- screening. Reads ICTL(3), ICTL(4), ISTAT(1), the level's points and
// what the level scan found; writes the sort keys, WH(1..NPTS(k), k).

void screen_points(const CurveArgs &A, const LevelScan &L, WorkingCurve &C, std::int64_t k) {
  const std::int64_t ICTL3 = A.ICTL(3), ICTL4 = A.ICTL(4);
  // With no phase change anywhere, a stream declared liquid (or vapour)
  // keeps only its liquid (or vapour) points.
  const bool one_phase = ICTL3 == ICTL4 && A.ISTAT(1) == 0;
  // Between the bubble and dew point of a pure component the two-phase
  // points add nothing.
  const bool narrow = L.NARROW(k) == 1 && L.KBUB(k) > 0 && L.KDEW(k) > 0;

  for (std::int64_t j = 1; j <= A.NPTS(k); ++j) {
    const std::int64_t g = L.OFF(k) + j;
    const double T = A.TIN(g), H = A.HIN(g), X = A.XIN(g);
    C.WH(j, k) = H;

    bool screened = false;
    if (T < LEAST_TEMPERATURE) screened = true;  // no temperature
    if (T > ABSENT) screened = true;             // temperature not supplied
    // A NaN temperature or enthalpy passes every test above and would
    // break the ordering of the keys: it is no temperature either.
    if (std::isnan(T) || std::isnan(H)) screened = true;
    if (one_phase && ((ICTL3 == LIQUID && X > VAPOUR_LOW) || (ICTL3 == VAPOUR && X < VAPOUR_HIGH)))
      screened = true;
    if (narrow && VAPOUR_LOW < X && X < VAPOUR_HIGH) screened = true;
    // A point all but on top of the bubble or dew point only adds a
    // vanishing interval next to it. Without a bubble (dew) point the
    // reset values 0.0 and 1e20 match no usable point.
    if (j != L.KBUB(k) && j != L.KDEW(k) &&
        ((std::fabs(T - L.TBUB(k)) < L.DTCLOSE && std::fabs(H - L.HBUB(k)) < L.DHCLOSE) ||
         (std::fabs(T - L.TDEW(k)) < L.DTCLOSE && std::fabs(H - L.HDEW(k)) < L.DHCLOSE)))
      screened = true;
    if (screened) C.WH(j, k) = SCREENED;
  }
}

// Reads the window and the level's in-window extents; writes the reach
// values.
void reach_rules(const Window &WIN, const LevelScan &L, Reach &R, std::int64_t k) {
  R.DTLOW = -REACH_STEP;
  R.DTHIGH = REACH_STEP;
  R.LOWEXT = 0;
  R.HIGHEXT = 0;
  // The secondary window reaches more than a reach step beyond the
  // level's in-window temperatures.
  if (WIN.TLO2 < L.TMINW(k) - REACH_STEP) R.LOWEXT = 1;
  if (L.TMAXW(k) + REACH_STEP < WIN.THI2) R.HIGHEXT = 1;

  // The reach target is measured from the level's in-window extents; a
  // level without an in-window point has none (TMINW still 1e20 above
  // TMAXW 0.0), and measuring from them would send a reach point to
  // about -1e20. The extents are set together by every in-window point,
  // so TMINW <= TMAXW exactly when the level has one.
  const bool has_window_point = L.TMINW(k) <= L.TMAXW(k);
  if (!has_window_point) return;
  if (WIN.TREACH > LEAST_TEMPERATURE && L.TMINW(k) - 2.0 > WIN.TREACH) {
    R.LOWEXT = 1;
    R.DTLOW = WIN.TREACH - L.TMINW(k);
  } else if (WIN.TREACH > L.TMAXW(k) + 2.0) {
    R.HIGHEXT = 1;
    R.DTHIGH = WIN.TREACH - L.TMAXW(k);
  }
}

// ---- ordering. Reads and writes the sort keys WH(1..NPTS(k), k), sorted
// in place; writes RANK(1..NPTS(k)), every point's place.

void order_points(Literal, const CurveArgs &A, WorkingCurve &C, std::int64_t k) {
  const std::int64_t first = 1;
  std::int64_t MOVED = 0;
  RANKSORT(Literal{}, C.WH.column(k), first, first, A.NPTS(k), &C.RANK(1), MOVED);
}

// The same sort in its fast form (curves/ranksort.cpp).
void order_points(Fast, const CurveArgs &A, WorkingCurve &C, std::int64_t k) {
  const std::int64_t first = 1;
  std::int64_t MOVED = 0;
  RANKSORT(Fast{}, C.WH.column(k), first, first, A.NPTS(k), &C.RANK(1), MOVED);
}

}  // namespace vornel
