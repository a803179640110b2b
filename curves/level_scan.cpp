// Level scan and status: one pass over every input point, level by level,
// recording bubble and dew points, the in-window extents and whether each
// level shows a phase change or carries the second fraction.
#include <cmath>

#include "curves/state.h"
#include "frame/ordered.h"

namespace vornel {

namespace {

// A caller's bubble or dew position outside 1..NPTS(k) names no point.
std::int64_t local_position(std::int64_t j, std::int64_t n) {
  return j >= 1 && j <= n ? j : 0;
}

// The bubble and dew tests look at one point each, so they run before the
// pass over the level; they set TBUB, HBUB, TDEW, HDEW and may set PHASEIN,
// which nothing else in the pass reads. The dew test sees the bubble
// temperature recorded so far: the bubble point's when it comes no later in
// the list (at the same position the bubble test runs first), 0.0 otherwise.
// The extents are kept in locals, as the pass runs, in the same order of
// MIN and MAX, so a NaN enthalpy travels through them as it does point by
// point.
void scan_level(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t n = A.NPTS(k);
  const std::int64_t KBUB = local_position(A.IBUB(k), n);
  const std::int64_t KDEW = local_position(A.IDEW(k), n);
  S.KBUB(k) = KBUB;
  S.KDEW(k) = KDEW;
  if (n <= 0) return;

  const double *TIN = A.TIN.p + S.OFF(k), *HIN = A.HIN.p + S.OFF(k);
  const double *XIN = A.XIN.p + S.OFF(k), *YIN = A.YIN.p + S.OFF(k);
  bool PHASEIN = false, HASY = false;
  if (KBUB != 0) {
    const double T = TIN[KBUB - 1];
    S.TBUB(k) = T;
    S.HBUB(k) = HIN[KBUB - 1];
    if (S.TLO2 - 0.001 <= T && T <= S.THI2 + 0.001) PHASEIN = true;
  }
  if (KDEW != 0) {
    const double T = TIN[KDEW - 1];
    S.TDEW(k) = T;
    S.HDEW(k) = HIN[KDEW - 1];
    const double TBUB = KBUB != 0 && KBUB <= KDEW ? S.TBUB(k) : 0.0;
    if (T >= S.TLO2 - 0.001 && TBUB <= S.THI2 + 0.001) PHASEIN = true;
  }

  const double wlo = S.TLO - 0.001, whi = S.THI + 0.001;
  double TMINW = S.TMINW(k), TMAXW = S.TMAXW(k), HMINW = S.HMINW(k), HMAXW = S.HMAXW(k);
  double HMING = S.HMING, HMAXG = S.HMAXG, YMAX = S.YMAX;
  for (std::int64_t j = 0; j < n; ++j) {
    const double T = TIN[j];
    if (wlo < T && T < whi) {
      const double H = HIN[j];
      TMINW = MIN(TMINW, T);
      TMAXW = MAX(TMAXW, T);
      HMINW = MIN(HMINW, H);
      HMAXW = MAX(HMAXW, H);
      HMING = MIN(HMING, H);
      HMAXG = MAX(HMAXG, H);
    }
    const double X = XIN[j], Y = YIN[j];
    // Once the level shows a phase change, another two-phase point adds
    // nothing to it.
    if (!PHASEIN) PHASEIN = 1.0e-6 < X && X < 0.999999;
    if (Y > 1.0e-6) {
      HASY = true;
      YMAX = MAX(YMAX, Y);
    }
  }
  S.TMINW(k) = TMINW;
  S.TMAXW(k) = TMAXW;
  S.HMINW(k) = HMINW;
  S.HMAXW(k) = HMAXW;
  S.HMING = HMING;
  S.HMAXG = HMAXG;
  S.YMAX = YMAX;
  if (PHASEIN) S.NPH = S.NPH + 1;
  if (HASY) S.NY = S.NY + 1;
}

}  // namespace

void scan_levels(const CurveArgs &A) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t NLEV = S.NLEV;
  A.ISTAT(1) = 0;
  A.ISTAT(3) = 0;
  for (std::int64_t k = 1; k <= NLEV; ++k) scan_level(A, k);

  // A pure component boils at one temperature: its two-phase points add
  // nothing to the curve, so screening and weighting drop them.
  for (std::int64_t k = 1; k <= NLEV; ++k)
    if (S.TBUB(k) > 1.0 && std::fabs(S.TDEW(k) - S.TBUB(k)) < 0.1) S.NARROW(k) = 1;

  if (S.NPH == NLEV) A.ISTAT(1) = 1;
  else if (S.NPH > 0) A.ISTAT(1) = 2;
  if (S.NY == NLEV) A.ISTAT(2) = 1;
  else if (S.NY > 0) A.ISTAT(2) = 2;
  if (S.NY == NLEV && S.YMAX > 0.005) A.ISTAT(3) = 1;
  else if (S.YMAX <= 0.005) A.ISTAT(3) = 2;

  S.TSPAN = S.THI - S.TLO;
  S.HSCALE = MAX(S.HMAXG - S.HMING, 100.0 * S.TSPAN);
  S.DTCLOSE = MAX(0.1, 0.01 * S.TSPAN);
  S.DHCLOSE = 0.01 * S.HSCALE;
}

}  // namespace vornel
