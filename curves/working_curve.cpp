// Working curve of one level: the usable points laid out in key order with
// their phase classes, and the reach points below the first and above the
// last where the reach rules asked for them.
#include "curves/state.h"

namespace vornel {

namespace {

// A reach point continues the curve from its neighbour q along the level's
// in-window slope; it repeats no input point.
void reach_point(std::int64_t k, std::int64_t p, std::int64_t q, double d, double SLOPE) {
  CurveStorage &S = CURVE_STORAGE;
  S.WX(p, k) = S.WX(q, k);
  S.WY(p, k) = S.WY(q, k);
  S.WT(p, k) = S.WT(q, k) + d;
  S.WH(p, k) = d * SLOPE + S.WH(q, k);
  S.WIDX(p, k) = 0;
  S.WCLS(p, k) = S.WCLS(q, k);
}

}  // namespace

void build_working_curve(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t n = A.NPTS(k);

  // Screened keys sort behind every real enthalpy.
  S.NVAL(k) = 0;
  for (std::int64_t i = 1; i <= n; ++i)
    if (S.HKEY(i, k) < USABLE_KEY) S.NVAL(k) = i;

  // A level without a usable point has nothing for a reach point to
  // continue: it gets no working curve at all.
  if (S.NVAL(k) == 0) {
    S.LOWEXT = 0;
    S.HIGHEXT = 0;
  }
  // The working column holds 24 positions; the high reach point yields
  // first.
  if (S.NVAL(k) + S.LOWEXT + S.HIGHEXT > MAXPTS) S.HIGHEXT = 0;
  if (S.NVAL(k) + S.LOWEXT + S.HIGHEXT > MAXPTS) S.LOWEXT = 0;
  S.NW(k) = S.NVAL(k) + S.LOWEXT + S.HIGHEXT;

  if (S.KBUB(k) != 0) S.POSBUB(k) = S.LOWEXT + S.RANK(S.KBUB(k));
  if (S.KDEW(k) != 0) S.POSDEW(k) = S.LOWEXT + S.RANK(S.KDEW(k));

  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t g = S.OFF(k) + j;
    const std::int64_t p = S.LOWEXT + S.RANK(j);
    if (S.RANK(j) > S.NVAL(k)) {
      // A screened point: its place past the usable points is cleared
      // (the high reach point may take it); past 24 there is no place.
      if (p <= MAXPTS) {
        S.WH(p, k) = UNDEFINED;
        S.WT(p, k) = UNDEFINED;
        S.WX(p, k) = UNDEFINED;
        S.WY(p, k) = UNDEFINED;
      }
      continue;
    }
    S.WH(p, k) = A.HIN(g);
    S.WT(p, k) = A.TIN(g);
    S.WX(p, k) = A.XIN(g);
    S.WY(p, k) = A.YIN(g);
    S.WIDX(p, k) = g;
    std::int64_t cls = TWO_PHASE;
    if (A.XIN(g) < 1.0e-6) cls = LIQUID;
    if (A.XIN(g) > 0.999999) cls = VAPOUR;
    if (p == S.POSBUB(k)) cls = BUBBLE;
    if (p == S.POSDEW(k)) cls = DEW;
    S.WCLS(p, k) = cls;
  }

  if (S.LOWEXT != 1 && S.HIGHEXT != 1) return;

  // Enthalpy per unit temperature over the in-window points, capped for a
  // near-vertical curve; 0 / 0 (one in-window temperature) stays NaN.
  double SLOPE = (S.HMAXW(k) - S.HMINW(k)) / (S.TMAXW(k) - S.TMINW(k));
  if (SLOPE > 2000.0) SLOPE = 2000.0;

  if (S.LOWEXT == 1) {
    reach_point(k, 1, 2, S.DTLOW, SLOPE);
    // Below the first point the fluid is no longer at its bubble or dew
    // point but on the colder side of it.
    if (S.WCLS(1, k) == BUBBLE) S.WCLS(1, k) = LIQUID;
    if (S.WCLS(1, k) == DEW) S.WCLS(1, k) = TWO_PHASE;
  }
  if (S.HIGHEXT == 1) {
    const std::int64_t p = S.NW(k);
    reach_point(k, p, p - 1, S.DTHIGH, SLOPE);
    if (S.WCLS(p, k) == DEW) S.WCLS(p, k) = VAPOUR;
    if (S.WCLS(p, k) == BUBBLE) S.WCLS(p, k) = TWO_PHASE;
  }
}

}  // namespace vornel
