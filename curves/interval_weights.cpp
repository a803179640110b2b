// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.
//
// The rules run interval by interval with the bend pass interleaved; here
// every value that does not depend on the pass's state (the steps, the
// three quotients of each interval, every bend and its two amounts) is
// formed first in loops over independent elements, which the compiler
// pairs into two-lane SSE2 operations, and only the hand-over of bend
// amounts at break points runs in order. Each value is still the one IEEE
// operation on the same operands, and every sum keeps its order, so the
// bits are those of the rules.
#include "curves/state.h"
#include "frame/ordered.h"

namespace vornel {

namespace {

// Per-interval values of the level being weighed, 0-based: element i
// belongs to interval i + 1.
struct Steps {
  double SLOPE[MAXPTS];  // s(i), temperature per unit enthalpy
  double DT2[MAXPTS];    // min(1.0, dT(i)^2), the bend amount factor
  double CL[MAXPTS];     // bend at point i + 1 times DT2 of the interval after it
  double AB[MAXPTS];     // the same bend times DT2 of the interval before it
};

// The two scaled steps and the slope of every interval.
void steps_and_slopes(const double *WT, const double *WH, std::int64_t NI, double TSPAN,
                      double HSCALE, double *WTN, double *WHN, Steps &st) {
  for (std::int64_t i = 0; i < NI; ++i) {
    const double dT = WT[i + 1] - WT[i];
    const double dH = WH[i + 1] - WH[i];
    // The temperature share is cut to 1.0 here rather than after the bend
    // pass: nothing in between reads it.
    WTN[i] = MIN(1.0, dT / TSPAN);
    WHN[i] = dH / HSCALE;
    st.SLOPE[i] = dT / dH;
    st.DT2[i] = MIN(1.0, dT * dT);
  }
}

// The bend at every interior point p = 2..NI, whether or not the pass
// will measure it there, with its two amounts.
void bends(std::int64_t NI, Steps &st) {
  for (std::int64_t p = 1; p < NI; ++p) {
    const double s0 = st.SLOPE[p - 1], s1 = st.SLOPE[p];
    const double r = MIN(s0, s1) / MAX(s0, s1);
    const double c0 = 1.0 - r;
    // Small bends are damped quadratically below 0.01.
    const double damped = c0 * c0 / 0.01;
    const double c = c0 < 0.01 ? damped : c0;
    st.CL[p] = st.DT2[p] * c;
    st.AB[p] = st.DT2[p - 1] * c;
  }
}

}  // namespace

void weigh_intervals(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NI = S.NW(k) - 1;
  S.M = S.NTARGET - S.NW(k);
  S.NIW = S.M >= 1 ? S.NI : 0;
  if (S.NIW <= 0) return;
  const std::int64_t NI = S.NI;
  const double *WT = S.WT.column(k), *WH = S.WH.column(k), *WY = S.WY.column(k);
  const std::int64_t *WCLS = S.WCLS.column(k);
  double *WTN = &S.WTN(1), *WHN = &S.WHN(1), *WC = &S.WC(1), *W = &S.W(1), *E = &S.E(1);

  Steps st;
  steps_and_slopes(WT, WH, NI, S.TSPAN, S.HSCALE, WTN, WHN, st);
  bends(NI, st);

  // The bend pass proper: which bends count, and which interval gets
  // which amount. The curve may kink at a bubble or dew point or where the
  // second fraction vanishes; such a kink is real, not a sign of missing
  // points.
  const std::int64_t POSBUB = S.POSBUB(k), POSDEW = S.POSDEW(k);
  std::int64_t POSY = S.POSY(k);
  auto y_falls = [WY](std::int64_t p) { return WY[p - 1] > 1.0e-6 && WY[p] < 1.0e-6; };
  WC[0] = 0.0;
  if (y_falls(1)) POSY = 1;
  std::int64_t LASTC = 0;
  double CLAST = 0.0;
  for (std::int64_t p = 2; p <= NI; ++p) {
    WC[p - 1] = 0.0;
    if (y_falls(p)) POSY = p;
    if (p == POSBUB || p == POSDEW || p == POSY) {
      if (LASTC > 0) WC[LASTC - 1] = WC[LASTC - 1] + CLAST;
      LASTC = 0;
      continue;
    }
    CLAST = st.CL[p - 1];
    WC[p - 1] = CLAST;
    const double a = st.AB[p - 1];
    WC[p - 2] = WC[p - 2] + a;
    // The interval before has no measured bend at its other end: it gets
    // this one twice.
    if (LASTC == 0) WC[p - 2] = WC[p - 2] + a;
    LASTC = p;
  }
  if (LASTC > 0) WC[LASTC - 1] = WC[LASTC - 1] + CLAST;
  S.POSY(k) = POSY;

  // The three shares scaled to sum 1, as UNITSUM scales each: the three
  // sums are independent chains, each added in order.
  double sT = WTN[0], sH = WHN[0], sC = WC[0];
  for (std::int64_t i = 1; i < NI; ++i) {
    sT = sT + WTN[i];
    sH = sH + WHN[i];
    sC = sC + WC[i];
  }
  // An all-zero share (a straight line has no bend) stays all zero; a sum
  // that is not a number still divides.
  if (sT != 0.0)
    for (std::int64_t i = 0; i < NI; ++i) WTN[i] = WTN[i] / sT;
  if (sH != 0.0)
    for (std::int64_t i = 0; i < NI; ++i) WHN[i] = WHN[i] / sH;
  if (sC != 0.0)
    for (std::int64_t i = 0; i < NI; ++i) WC[i] = WC[i] / sC;

  const double wlo = S.TLO - 0.001, whi = S.THI + 0.001;
  const bool narrow = S.NARROW(k) == 1;
  for (std::int64_t i = 0; i < NI; ++i) {
    double w = WTN[i] + WHN[i] + WC[i];
    // Outside the main window the host needs the curve only roughly.
    if (WT[i] < wlo || WT[i] > whi) w = 0.2 * w;
    // Properties change fastest through the two-phase region; across a
    // narrow phase change there is nothing to resolve.
    if (WCLS[i] == TWO_PHASE || WCLS[i + 1] == TWO_PHASE || WCLS[i] == BUBBLE ||
        WCLS[i + 1] == DEW) {
      w = 2.0 * w;
      if (narrow) w = 0.0;
    }
    W[i] = w;
  }

  double SW = W[0];
  for (std::int64_t i = 1; i < NI; ++i) SW = SW + W[i];
  // The expected numbers add up to M + 1.
  const double wanted = static_cast<double>(S.M + 1);
  for (std::int64_t i = 0; i < NI; ++i) {
    W[i] = W[i] / SW;
    E[i] = W[i] * wanted;
  }
}

}  // namespace vornel
