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

void scan_level(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  const std::int64_t n = A.NPTS(k);
  S.KBUB(k) = local_position(A.IBUB(k), n);
  S.KDEW(k) = local_position(A.IDEW(k), n);
  if (n <= 0) return;

  std::int64_t PHASEIN = 0, HASY = 0;
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t g = S.OFF(k) + j;
    const double T = A.TIN(g), H = A.HIN(g);
    if (j == S.KBUB(k)) {
      S.TBUB(k) = T;
      S.HBUB(k) = H;
      if (S.TLO2 - 0.001 <= T && T <= S.THI2 + 0.001) PHASEIN = 1;
    }
    if (j == S.KDEW(k)) {
      S.TDEW(k) = T;
      S.HDEW(k) = H;
      // TBUB(k) is what has been recorded so far: 0.0 when the bubble
      // point comes later in the list or the level has none.
      if (T >= S.TLO2 - 0.001 && S.TBUB(k) <= S.THI2 + 0.001) PHASEIN = 1;
    }
    if (S.TLO - 0.001 < T && T < S.THI + 0.001) {
      S.TMINW(k) = MIN(S.TMINW(k), T);
      S.TMAXW(k) = MAX(S.TMAXW(k), T);
      S.HMINW(k) = MIN(S.HMINW(k), H);
      S.HMAXW(k) = MAX(S.HMAXW(k), H);
      S.HMING = MIN(S.HMING, H);
      S.HMAXG = MAX(S.HMAXG, H);
    }
    if (1.0e-6 < A.XIN(g) && A.XIN(g) < 0.999999) PHASEIN = 1;
    if (A.YIN(g) > 1.0e-6) {
      HASY = 1;
      S.YMAX = MAX(S.YMAX, A.YIN(g));
    }
  }
  if (PHASEIN == 1) S.NPH = S.NPH + 1;
  if (HASY == 1) S.NY = S.NY + 1;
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
