// Level scan and status: one pass over every input point, level by level,
// recording bubble and dew points, the in-window extents and whether each
// level shows a phase change or carries the second fraction.
//
// Reads the window, NLEV, OFF and the caller's points; writes the level
// scan's rows and scales, ISTAT(1) to ISTAT(3).
#include <cmath>

#include "curves/state.h"
#include "frame/ordered.h"

namespace vornel {

namespace {

// A caller's bubble or dew position outside 1..NPTS(k) names no point.
std::int64_t local_position(std::int64_t j, std::int64_t n) {
  return j >= 1 && j <= n ? j : 0;
}

// The status codes and scales once every level is scanned.
void finish_scan(const CurveArgs &A, const Window &WIN, LevelScan &L) {
  const std::int64_t NLEV = L.NLEV;
  // A pure component boils at one temperature: its two-phase points add
  // nothing to the curve, so screening and weighting drop them.
  for (std::int64_t k = 1; k <= NLEV; ++k)
    if (L.TBUB(k) > 1.0 && std::fabs(L.TDEW(k) - L.TBUB(k)) < 0.1) L.NARROW(k) = 1;

  if (L.NPH == NLEV) A.ISTAT(1) = 1;
  else if (L.NPH > 0) A.ISTAT(1) = 2;
  if (L.NY == NLEV) A.ISTAT(2) = 1;
  else if (L.NY > 0) A.ISTAT(2) = 2;
  if (L.NY == NLEV && L.YMAX > 0.005) A.ISTAT(3) = 1;
  else if (L.YMAX <= 0.005) A.ISTAT(3) = 2;

  L.TSPAN = WIN.THI - WIN.TLO;
  L.HSCALE = ordered_max(L.HMAXG - L.HMING, 100.0 * L.TSPAN);
  L.DTCLOSE = ordered_max(0.1, 0.01 * L.TSPAN);
  L.DHCLOSE = 0.01 * L.HSCALE;
}

}  // namespace

namespace {

void scan_level(Literal, const CurveArgs &A, const Window &WIN, LevelScan &L, std::int64_t k) {
  const std::int64_t n = A.NPTS(k);
  L.KBUB(k) = local_position(A.IBUB(k), n);
  L.KDEW(k) = local_position(A.IDEW(k), n);
  if (n <= 0) return;

  std::int64_t PHASEIN = 0, HASY = 0;
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t g = L.OFF(k) + j;
    const double T = A.TIN(g), H = A.HIN(g);
    if (j == L.KBUB(k)) {
      L.TBUB(k) = T;
      L.HBUB(k) = H;
      if (WIN.TLO2 - WINDOW_SLACK <= T && T <= WIN.THI2 + WINDOW_SLACK) PHASEIN = 1;
    }
    if (j == L.KDEW(k)) {
      L.TDEW(k) = T;
      L.HDEW(k) = H;
      // TBUB(k) is what has been recorded so far: 0.0 when the bubble
      // point comes later in the list or the level has none.
      if (T >= WIN.TLO2 - WINDOW_SLACK && L.TBUB(k) <= WIN.THI2 + WINDOW_SLACK) PHASEIN = 1;
    }
    if (WIN.TLO - WINDOW_SLACK < T && T < WIN.THI + WINDOW_SLACK) {
      L.TMINW(k) = ordered_min(L.TMINW(k), T);
      L.TMAXW(k) = ordered_max(L.TMAXW(k), T);
      L.HMINW(k) = ordered_min(L.HMINW(k), H);
      L.HMAXW(k) = ordered_max(L.HMAXW(k), H);
      L.HMING = ordered_min(L.HMING, H);
      L.HMAXG = ordered_max(L.HMAXG, H);
    }
    if (VAPOUR_LOW < A.XIN(g) && A.XIN(g) < VAPOUR_HIGH) PHASEIN = 1;
    if (A.YIN(g) > SECOND_PRESENT) {
      HASY = 1;
      L.YMAX = ordered_max(L.YMAX, A.YIN(g));
    }
  }
  if (PHASEIN == 1) L.NPH = L.NPH + 1;
  if (HASY == 1) L.NY = L.NY + 1;
}

}  // namespace

void scan_levels(Literal, const CurveArgs &A, const Window &WIN, LevelScan &L) {
  A.ISTAT(1) = 0;
  A.ISTAT(3) = 0;
  for (std::int64_t k = 1; k <= L.NLEV; ++k) scan_level(Literal{}, A, WIN, L, k);
  finish_scan(A, WIN, L);
}

namespace {

// The bubble and dew tests look at one point each, so they run before the
// pass over the level; they set TBUB, HBUB, TDEW, HDEW and may set PHASEIN,
// which nothing else in the pass reads. The dew test sees the bubble
// temperature recorded so far: the bubble point's when it comes no later in
// the list (at the same position the bubble test runs first), 0.0 otherwise.
// The extents are kept in locals, as the pass runs, in the same order of
// ordered_min and ordered_max, so a NaN enthalpy travels through them as it does point by
// point.
void scan_level(Fast, const CurveArgs &A, const Window &WIN, LevelScan &L, std::int64_t k) {
  const std::int64_t n = A.NPTS(k);
  const std::int64_t KBUB = local_position(A.IBUB(k), n);
  const std::int64_t KDEW = local_position(A.IDEW(k), n);
  L.KBUB(k) = KBUB;
  L.KDEW(k) = KDEW;
  if (n <= 0) return;

  const double *TIN = A.TIN.p + L.OFF(k), *HIN = A.HIN.p + L.OFF(k);
  const double *XIN = A.XIN.p + L.OFF(k), *YIN = A.YIN.p + L.OFF(k);
  bool PHASEIN = false, HASY = false;
  if (KBUB != 0) {
    const double T = TIN[KBUB - 1];
    L.TBUB(k) = T;
    L.HBUB(k) = HIN[KBUB - 1];
    if (WIN.TLO2 - WINDOW_SLACK <= T && T <= WIN.THI2 + WINDOW_SLACK) PHASEIN = true;
  }
  if (KDEW != 0) {
    const double T = TIN[KDEW - 1];
    L.TDEW(k) = T;
    L.HDEW(k) = HIN[KDEW - 1];
    const double TBUB = KBUB != 0 && KBUB <= KDEW ? L.TBUB(k) : 0.0;
    if (T >= WIN.TLO2 - WINDOW_SLACK && TBUB <= WIN.THI2 + WINDOW_SLACK) PHASEIN = true;
  }

  const double wlo = WIN.TLO - WINDOW_SLACK, whi = WIN.THI + WINDOW_SLACK;
  double TMINW = L.TMINW(k), TMAXW = L.TMAXW(k), HMINW = L.HMINW(k), HMAXW = L.HMAXW(k);
  double HMING = L.HMING, HMAXG = L.HMAXG, YMAX = L.YMAX;
  for (std::int64_t j = 0; j < n; ++j) {
    const double T = TIN[j];
    if (wlo < T && T < whi) {
      const double H = HIN[j];
      TMINW = ordered_min(TMINW, T);
      TMAXW = ordered_max(TMAXW, T);
      HMINW = ordered_min(HMINW, H);
      HMAXW = ordered_max(HMAXW, H);
      HMING = ordered_min(HMING, H);
      HMAXG = ordered_max(HMAXG, H);
    }
    const double X = XIN[j], Y = YIN[j];
    // Once the level shows a phase change, another two-phase point adds
    // nothing to it.
    if (!PHASEIN) PHASEIN = VAPOUR_LOW < X && X < VAPOUR_HIGH;
    if (Y > SECOND_PRESENT) {
      HASY = true;
      YMAX = ordered_max(YMAX, Y);
    }
  }
  L.TMINW(k) = TMINW;
  L.TMAXW(k) = TMAXW;
  L.HMINW(k) = HMINW;
  L.HMAXW(k) = HMAXW;
  L.HMING = HMING;
  L.HMAXG = HMAXG;
  L.YMAX = YMAX;
  if (PHASEIN) L.NPH = L.NPH + 1;
  if (HASY) L.NY = L.NY + 1;
}

}  // namespace

void scan_levels(Fast, const CurveArgs &A, const Window &WIN, LevelScan &L) {
  const std::int64_t NLEV = L.NLEV;
  A.ISTAT(1) = 0;
  A.ISTAT(3) = 0;
  for (std::int64_t k = 1; k <= NLEV; ++k) scan_level(Fast{}, A, WIN, L, k);
  finish_scan(A, WIN, L);
}

}  // namespace vornel
