// Point screening and ordering of one level: the enthalpy key row with the
// screened marker for every point that must not shape the curve, the reach
// rules for the ends of the working curve, and the sort of the keys.
#include <cmath>

#include "curves/pairs.h"
#include "curves/ranksort.h"
#include "curves/state.h"

namespace vornel {

void screen_points(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t ICTL3 = A.ICTL(3), ICTL4 = A.ICTL(4);
  // With no phase change anywhere, a stream declared liquid (or vapour)
  // keeps only its liquid (or vapour) points.
  const bool one_phase = ICTL3 == ICTL4 && A.ISTAT(1) == 0;
  // Between the bubble and dew point of a pure component the two-phase
  // points add nothing.
  const bool narrow = S.NARROW(k) == 1 && S.KBUB(k) > 0 && S.KDEW(k) > 0;
  const pairs::Pair T_BUB_DEW = pairs::low_lanes(pairs::both(S.TBUB(k)), pairs::both(S.TDEW(k)));
  const pairs::Pair DTCLOSE = pairs::both(S.DTCLOSE);

  for (std::int64_t j = 1; j <= A.NPTS(k); ++j) {
    const std::int64_t g = S.OFF(k) + j;
    const double T = A.TIN(g), H = A.HIN(g), X = A.XIN(g);
    S.HKEY(j, k) = H;

    bool screened = false;
    if (T < 0.1) screened = true;     // no temperature
    if (T > ABSENT) screened = true;  // temperature not supplied
    // A NaN temperature or enthalpy passes every test above and would
    // break the ordering of the keys: it is no temperature either.
    if (std::isnan(T) || std::isnan(H)) screened = true;
    // Most levels have neither rule: one test passes over both.
    if (one_phase || narrow) {
      if (one_phase && ((ICTL3 == 1 && X > 1.0e-6) || (ICTL3 == 5 && X < 0.999999)))
        screened = true;
      if (narrow && 1.0e-6 < X && X < 0.999999) screened = true;
    }
    // A point all but on top of the bubble or dew point only adds a
    // vanishing interval next to it. Without a bubble (dew) point the
    // reset values 0.0 and 1e20 match no usable point.
    // The two temperature tests in the lanes of one pair (the same
    // subtraction, absolute value and comparison in each lane); the
    // enthalpy test follows only for a lane that holds.
    const unsigned near_T = pairs::bits(pairs::less(pairs::abs(pairs::both(T) - T_BUB_DEW), DTCLOSE));
    if (near_T != 0 && j != S.KBUB(k) && j != S.KDEW(k) &&
        (((near_T & 1u) != 0 && std::fabs(H - S.HBUB(k)) < S.DHCLOSE) ||
         ((near_T & 2u) != 0 && std::fabs(H - S.HDEW(k)) < S.DHCLOSE)))
      screened = true;
    if (screened) S.HKEY(j, k) = SCREENED;
  }
}

void reach_rules(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.DTLOW = -10.0;
  S.DTHIGH = 10.0;
  S.LOWEXT = 0;
  S.HIGHEXT = 0;
  // The secondary window reaches more than 10.0 beyond the level's
  // in-window temperatures.
  if (S.TLO2 < S.TMINW(k) - 10.0) S.LOWEXT = 1;
  if (S.TMAXW(k) + 10.0 < S.THI2) S.HIGHEXT = 1;

  // The reach target is measured from the level's in-window extents; a
  // level without an in-window point has none (TMINW still 1e20 above
  // TMAXW 0.0), and measuring from them would send a reach point to
  // about -1e20. The extents are set together by every in-window point,
  // so TMINW <= TMAXW exactly when the level has one.
  const bool has_window_point = S.TMINW(k) <= S.TMAXW(k);
  if (!has_window_point) return;
  if (S.TREACH > 0.1 && S.TMINW(k) - 2.0 > S.TREACH) {
    S.LOWEXT = 1;
    S.DTLOW = S.TREACH - S.TMINW(k);
  } else if (S.TREACH > S.TMAXW(k) + 2.0) {
    S.HIGHEXT = 1;
    S.DTHIGH = S.TREACH - S.TMAXW(k);
  }
}

void order_points(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t first = 1;
  std::int64_t MOVED = 0;
  // The key row HKEY(., k) is sorted in place; RANK gets every point's place.
  RANKSORT(S.WH.column(k), first, first, A.NPTS(k), &S.RANK(1), MOVED);
}

}  // namespace vornel
