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

  // Screened keys sort behind every real enthalpy: the highest usable
  // position is the first one found from the back.
  const double *HKEY = S.WH.column(k);
  std::int64_t NVAL = n;
  while (NVAL > 0 && !(HKEY[NVAL - 1] < USABLE_KEY)) --NVAL;
  S.NVAL(k) = NVAL;

  // A level without a usable point has nothing for a reach point to
  // continue: it gets no working curve at all.
  std::int64_t LOWEXT = S.LOWEXT, HIGHEXT = S.HIGHEXT;
  if (NVAL == 0) {
    LOWEXT = 0;
    HIGHEXT = 0;
  }
  // The working column holds 24 positions; the high reach point yields
  // first.
  if (NVAL + LOWEXT + HIGHEXT > MAXPTS) HIGHEXT = 0;
  if (NVAL + LOWEXT + HIGHEXT > MAXPTS) LOWEXT = 0;
  S.LOWEXT = LOWEXT;
  S.HIGHEXT = HIGHEXT;
  S.NW(k) = NVAL + LOWEXT + HIGHEXT;

  const std::int64_t *RANK = &S.RANK(1);
  std::int64_t POSBUB = S.POSBUB(k), POSDEW = S.POSDEW(k);
  if (S.KBUB(k) != 0) POSBUB = LOWEXT + RANK[S.KBUB(k) - 1];
  if (S.KDEW(k) != 0) POSDEW = LOWEXT + RANK[S.KDEW(k) - 1];
  S.POSBUB(k) = POSBUB;
  S.POSDEW(k) = POSDEW;

  // The level's input rows and working column through locals: the stores
  // below cannot then make the compiler read the level's values again.
  const std::int64_t OFF = S.OFF(k);
  const double *TIN = A.TIN.p + OFF, *HIN = A.HIN.p + OFF;
  const double *XIN = A.XIN.p + OFF, *YIN = A.YIN.p + OFF;
  // Every working row through one index into the storage, (k - 1) x 24 +
  // p - 1, so that the rows share one base address.
  const std::int64_t column = (k - 1) * MAXPTS - 1;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t p = LOWEXT + RANK[j];  // 1-based working position
    const std::int64_t c = column + p;
    if (RANK[j] > NVAL) {
      // A screened point: its place past the usable points is cleared
      // (the high reach point may take it); past 24 there is no place.
      if (p <= MAXPTS) {
        S.WH.v[c] = UNDEFINED;
        S.WT.v[c] = UNDEFINED;
        S.WX.v[c] = UNDEFINED;
        S.WY.v[c] = UNDEFINED;
      }
      continue;
    }
    const double X = XIN[j];
    S.WH.v[c] = HIN[j];
    S.WT.v[c] = TIN[j];
    S.WX.v[c] = X;
    S.WY.v[c] = YIN[j];
    S.WIDX.v[c] = OFF + j + 1;
    std::int64_t cls = TWO_PHASE;
    if (X < 1.0e-6) cls = LIQUID;
    if (X > 0.999999) cls = VAPOUR;
    S.WCLS.v[c] = cls;
  }
  std::int64_t *WCLS = S.WCLS.column(k);
  // The bubble and dew classes override the vapour fraction's, the dew
  // point's last. The usable points fill positions LOWEXT + 1 to
  // LOWEXT + NVAL, so a bubble or dew position among them names the point
  // that the rule gives that class; any other position names none.
  if (POSBUB > LOWEXT && POSBUB <= LOWEXT + NVAL) WCLS[POSBUB - 1] = BUBBLE;
  if (POSDEW > LOWEXT && POSDEW <= LOWEXT + NVAL) WCLS[POSDEW - 1] = DEW;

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
