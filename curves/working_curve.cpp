// Working curve of one level: the usable points laid out in key order with
// their phase classes, and the reach points below the first and above the
// last where the reach rules asked for them.
//
// Reads the level's points, the sorted key row, RANK, the level scan's
// bubble and dew positions and in-window extents, and the reach values;
// writes NVAL(k), NW(k), POSBUB(k), POSDEW(k), the working rows
// 1..NW(k) of level k, and the reach flags as the working column allows.
#include "curves/state.h"

namespace vornel {

namespace {

// A reach point continues the curve from its neighbour q along the level's
// in-window slope; it repeats no input point.
void reach_point(WorkingCurve &C, std::int64_t k, std::int64_t p, std::int64_t q, double d,
                 double SLOPE) {
  C.WX(p, k) = C.WX(q, k);
  C.WY(p, k) = C.WY(q, k);
  C.WT(p, k) = C.WT(q, k) + d;
  C.WH(p, k) = d * SLOPE + C.WH(q, k);
  C.WIDX(p, k) = 0;
  C.WCLS(p, k) = C.WCLS(q, k);
}

// The reach points and their classes, once the usable points are laid out.
void reach_points(const LevelScan &L, const Reach &R, WorkingCurve &C, std::int64_t k) {
  if (R.LOWEXT != 1 && R.HIGHEXT != 1) return;

  // Enthalpy per unit temperature over the in-window points, capped for a
  // near-vertical curve; 0 / 0 (one in-window temperature) stays NaN.
  double SLOPE = (L.HMAXW(k) - L.HMINW(k)) / (L.TMAXW(k) - L.TMINW(k));
  if (SLOPE > 2000.0) SLOPE = 2000.0;

  if (R.LOWEXT == 1) {
    reach_point(C, k, 1, 2, R.DTLOW, SLOPE);
    // Below the first point the fluid is no longer at its bubble or dew
    // point but on the colder side of it.
    if (C.WCLS(1, k) == BUBBLE) C.WCLS(1, k) = LIQUID;
    if (C.WCLS(1, k) == DEW) C.WCLS(1, k) = TWO_PHASE;
  }
  if (R.HIGHEXT == 1) {
    const std::int64_t p = C.NW(k);
    reach_point(C, k, p, p - 1, R.DTHIGH, SLOPE);
    if (C.WCLS(p, k) == DEW) C.WCLS(p, k) = VAPOUR;
    if (C.WCLS(p, k) == BUBBLE) C.WCLS(p, k) = TWO_PHASE;
  }
}

}  // namespace

void build_working_curve(Literal, const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k) {
  const std::int64_t n = A.NPTS(k);

  // Screened keys sort behind every real enthalpy.
  C.NVAL(k) = 0;
  for (std::int64_t i = 1; i <= n; ++i)
    if (C.WH(i, k) < USABLE_KEY) C.NVAL(k) = i;

  // A level without a usable point has nothing for a reach point to
  // continue: it gets no working curve at all.
  if (C.NVAL(k) == 0) {
    R.LOWEXT = 0;
    R.HIGHEXT = 0;
  }
  // The working column holds 24 positions; the high reach point yields
  // first.
  if (C.NVAL(k) + R.LOWEXT + R.HIGHEXT > MAXPTS) R.HIGHEXT = 0;
  if (C.NVAL(k) + R.LOWEXT + R.HIGHEXT > MAXPTS) R.LOWEXT = 0;
  C.NW(k) = C.NVAL(k) + R.LOWEXT + R.HIGHEXT;

  if (L.KBUB(k) != 0) C.POSBUB(k) = R.LOWEXT + C.RANK(L.KBUB(k));
  if (L.KDEW(k) != 0) C.POSDEW(k) = R.LOWEXT + C.RANK(L.KDEW(k));

  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t g = L.OFF(k) + j;
    const std::int64_t p = R.LOWEXT + C.RANK(j);
    if (C.RANK(j) > C.NVAL(k)) {
      // A screened point: its place past the usable points is cleared
      // (the high reach point may take it); past 24 there is no place.
      if (p <= MAXPTS) {
        C.WH(p, k) = UNDEFINED;
        C.WT(p, k) = UNDEFINED;
        C.WX(p, k) = UNDEFINED;
        C.WY(p, k) = UNDEFINED;
      }
      continue;
    }
    C.WH(p, k) = A.HIN(g);
    C.WT(p, k) = A.TIN(g);
    C.WX(p, k) = A.XIN(g);
    C.WY(p, k) = A.YIN(g);
    C.WIDX(p, k) = g;
    std::int64_t cls = TWO_PHASE;
    if (A.XIN(g) < VAPOUR_LOW) cls = LIQUID;
    if (A.XIN(g) > VAPOUR_HIGH) cls = VAPOUR;
    if (p == C.POSBUB(k)) cls = BUBBLE;
    if (p == C.POSDEW(k)) cls = DEW;
    C.WCLS(p, k) = cls;
  }

  reach_points(L, R, C, k);
}

// The same layout. The usable keys are the first NVAL of the sorted row,
// so the last of them is found from the back; the bubble and dew classes,
// which the rule gives as each point is placed, are given afterwards to the
// one position each names, the dew point's last as in the rule.
void build_working_curve(Fast, const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k) {
  const std::int64_t n = A.NPTS(k);

  const double *KEY = C.WH.column(k);
  std::int64_t NVAL = n;
  while (NVAL > 0 && !(KEY[NVAL - 1] < USABLE_KEY)) --NVAL;
  C.NVAL(k) = NVAL;

  std::int64_t LOWEXT = R.LOWEXT, HIGHEXT = R.HIGHEXT;
  if (NVAL == 0) {
    LOWEXT = 0;
    HIGHEXT = 0;
  }
  if (NVAL + LOWEXT + HIGHEXT > MAXPTS) HIGHEXT = 0;
  if (NVAL + LOWEXT + HIGHEXT > MAXPTS) LOWEXT = 0;
  R.LOWEXT = LOWEXT;
  R.HIGHEXT = HIGHEXT;
  C.NW(k) = NVAL + LOWEXT + HIGHEXT;

  const std::int64_t *RANK = &C.RANK(1);
  std::int64_t POSBUB = C.POSBUB(k), POSDEW = C.POSDEW(k);
  if (L.KBUB(k) != 0) POSBUB = LOWEXT + RANK[L.KBUB(k) - 1];
  if (L.KDEW(k) != 0) POSDEW = LOWEXT + RANK[L.KDEW(k) - 1];
  C.POSBUB(k) = POSBUB;
  C.POSDEW(k) = POSDEW;

  // The level's input rows and working column through locals: the stores
  // below cannot then make the compiler read the level's values again.
  const std::int64_t OFF = L.OFF(k);
  const double *TIN = A.TIN.p + OFF, *HIN = A.HIN.p + OFF;
  const double *XIN = A.XIN.p + OFF, *YIN = A.YIN.p + OFF;
  // Every working row through one index into the storage, (k - 1) x 24 +
  // p - 1, so that the rows share one base address.
  const std::int64_t column = (k - 1) * MAXPTS - 1;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t p = LOWEXT + RANK[j];  // 1-based working position
    const std::int64_t c = column + p;
    if (RANK[j] > NVAL) {
      if (p <= MAXPTS) {
        C.WH.v[c] = UNDEFINED;
        C.WT.v[c] = UNDEFINED;
        C.WX.v[c] = UNDEFINED;
        C.WY.v[c] = UNDEFINED;
      }
      continue;
    }
    const double X = XIN[j];
    C.WH.v[c] = HIN[j];
    C.WT.v[c] = TIN[j];
    C.WX.v[c] = X;
    C.WY.v[c] = YIN[j];
    C.WIDX.v[c] = OFF + j + 1;
    std::int64_t cls = TWO_PHASE;
    if (X < VAPOUR_LOW) cls = LIQUID;
    if (X > VAPOUR_HIGH) cls = VAPOUR;
    C.WCLS.v[c] = cls;
  }
  std::int64_t *WCLS = C.WCLS.column(k);
  // The usable points fill positions LOWEXT + 1 to LOWEXT + NVAL, so a
  // bubble or dew position among them names the point that the rule gives
  // that class; any other position names none.
  if (POSBUB > LOWEXT && POSBUB <= LOWEXT + NVAL) WCLS[POSBUB - 1] = BUBBLE;
  if (POSDEW > LOWEXT && POSDEW <= LOWEXT + NVAL) WCLS[POSDEW - 1] = DEW;

  reach_points(L, R, C, k);
}

}  // namespace vornel
