// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.
#include "curves/state.h"
#include "curves/unitsum.h"
#include "frame/ordered.h"

namespace vornel {

void weigh_intervals(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NI = S.NW(k) - 1;
  S.M = S.NTARGET - S.NW(k);
  S.NIW = S.M >= 1 ? S.NI : 0;
  if (S.NIW <= 0) return;
  const std::int64_t NI = S.NI;

  auto dT = [&](std::int64_t i) { return S.WT(i + 1, k) - S.WT(i, k); };
  auto dH = [&](std::int64_t i) { return S.WH(i + 1, k) - S.WH(i, k); };
  // Temperature per unit enthalpy.
  auto s = [&](std::int64_t i) { return dT(i) / dH(i); };
  // The second fraction falls away between p and p + 1.
  auto y_falls = [&](std::int64_t p) { return S.WY(p, k) > 1.0e-6 && S.WY(p + 1, k) < 1.0e-6; };

  S.WC(1) = 0.0;
  S.WTN(1) = dT(1) / S.TSPAN;
  S.WHN(1) = dH(1) / S.HSCALE;
  if (y_falls(1)) S.POSY(k) = 1;
  std::int64_t LASTC = 0;
  double CLAST = 0.0;

  for (std::int64_t p = 2; p <= NI; ++p) {
    S.WC(p) = 0.0;
    S.WTN(p) = dT(p) / S.TSPAN;
    S.WHN(p) = dH(p) / S.HSCALE;
    if (y_falls(p)) S.POSY(k) = p;

    // The curve may kink at a bubble or dew point or where the second
    // fraction vanishes; such a kink is real, not a sign of missing points.
    if (p == S.POSBUB(k) || p == S.POSDEW(k) || p == S.POSY(k)) {
      if (LASTC > 0) S.WC(LASTC) = S.WC(LASTC) + CLAST;
      LASTC = 0;
      continue;
    }

    const double r = MIN(s(p - 1), s(p)) / MAX(s(p - 1), s(p));
    double c = 1.0 - r;
    // Small bends are damped quadratically below 0.01.
    if (c < 0.01) c = c * c / 0.01;
    CLAST = MIN(1.0, dT(p) * dT(p)) * c;
    S.WC(p) = CLAST;
    const double a = MIN(1.0, dT(p - 1) * dT(p - 1)) * c;
    S.WC(p - 1) = S.WC(p - 1) + a;
    // The interval before has no measured bend at its other end: it gets
    // this one twice.
    if (LASTC == 0) S.WC(p - 1) = S.WC(p - 1) + a;
    LASTC = p;
  }

  for (std::int64_t i = 1; i <= NI; ++i) S.WTN(i) = MIN(1.0, S.WTN(i));
  if (LASTC > 0) S.WC(LASTC) = S.WC(LASTC) + CLAST;

  UNITSUM(S.NIW, &S.WTN(1));
  UNITSUM(S.NIW, &S.WHN(1));
  UNITSUM(S.NIW, &S.WC(1));

  for (std::int64_t i = 1; i <= S.NIW; ++i) S.W(i) = S.WTN(i) + S.WHN(i) + S.WC(i);

  for (std::int64_t i = 1; i <= S.NIW; ++i) {
    // Outside the main window the host needs the curve only roughly.
    if (S.WT(i, k) < S.TLO - 0.001 || S.WT(i, k) > S.THI + 0.001) S.W(i) = 0.2 * S.W(i);
    // Properties change fastest through the two-phase region; across a
    // narrow phase change there is nothing to resolve.
    if (S.WCLS(i, k) == TWO_PHASE || S.WCLS(i + 1, k) == TWO_PHASE ||
        S.WCLS(i, k) == BUBBLE || S.WCLS(i + 1, k) == DEW) {
      S.W(i) = 2.0 * S.W(i);
      if (S.NARROW(k) == 1) S.W(i) = 0.0;
    }
  }

  double SW = S.W(1);
  for (std::int64_t i = 2; i <= S.NIW; ++i) SW = SW + S.W(i);
  for (std::int64_t i = 1; i <= S.NIW; ++i) S.W(i) = S.W(i) / SW;
  // The expected numbers add up to M + 1.
  const double wanted = static_cast<double>(S.M + 1);
  for (std::int64_t i = 1; i <= S.NIW; ++i) S.E(i) = S.W(i) * wanted;
}

}  // namespace vornel
