// The literal form of every curve-refinement stage, each step in the order
// and the form in which the rules state it, on a storage of its own. The
// library's stages are faster forms of these; tests/curves/test_fast_forms
// compares the two on many inputs. Test-only code: nothing here is built
// into the library.
#include "literal_forms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/ordered.h"

namespace vornel::literal {

// ---- window_reset.cpp
// Window screening, output initialisation and the reset of the working
// storage: everything a call does before it looks at a single point.



CurveStorage STORAGE;

void screen_window(const CurveArgs &A) {
  CurveStorage &S = STORAGE;
  // An unsupplied window value must not stretch a window to 1e30; the
  // undefined marker makes the fall-backs below take over.
  auto screened = [&](std::int64_t i) {
    return A.TWIN(i) > ABSENT ? UNDEFINED : A.TWIN(i);
  };
  const double a = screened(1), b = screened(2);
  const double t3 = screened(3), t5 = screened(5);

  // The main window is at least 2.0 wide and centred on the two values.
  const double lo = MIN(a, b), hi = MAX(a, b);
  const double m = (lo + hi) * 0.5;
  S.TLO = MIN(lo, m - 1.0);
  S.THI = MAX(hi, m + 1.0);

  // A secondary window that is not supplied is the main window.
  S.TLO2 = UNDEFINED;
  S.THI2 = UNDEFINED;
  if (t5 > 0.1 && t3 > 0.1) {
    S.TLO2 = MIN(t3, t5);
    S.THI2 = MAX(t3, t5);
  }
  if (S.TLO2 < 0.1) S.TLO2 = S.TLO;
  if (S.THI2 < 0.1) S.THI2 = S.THI;

  S.TREACH = t3;
}

void initialise_outputs(const CurveArgs &A) {
  std::fill_n(A.TOUT.p, MAXOUT, UNDEFINED);
  std::fill_n(A.NOUT.p, MAXLEV, std::int64_t{0});
  std::fill_n(A.IOUT.p, MAXOUT, std::int64_t{0});
  std::fill_n(A.KOUT.p, MAXOUT, std::int64_t{0});
  // ISTAT(1) and ISTAT(3) are always set later; clearing them here too
  // costs nothing.
  std::fill_n(A.ISTAT.p, 10, std::int64_t{0});
}

void reset_storage() {
  CurveStorage &S = STORAGE;
  S.OFF.fill(0);
  S.TBUB.fill(0.0);
  S.TDEW.fill(0.0);
  S.HBUB.fill(SCREENED);
  S.HDEW.fill(SCREENED);
  S.TMINW.fill(1.0e20);
  S.TMAXW.fill(0.0);
  S.HMINW.fill(1.0e20);
  S.HMAXW.fill(-1.0e20);
  S.NARROW.fill(0);
  S.KBUB.fill(0);
  S.KDEW.fill(0);
  S.NVAL.fill(0);
  S.NW.fill(0);
  S.POSBUB.fill(0);
  S.POSDEW.fill(0);
  S.POSY.fill(1000);  // matches no working position

  S.WH.fill(UNDEFINED);
  S.WT.fill(UNDEFINED);
  S.WX.fill(UNDEFINED);
  S.WY.fill(UNDEFINED);
  S.WIDX.fill(0);
  S.WCLS.fill(0);
  S.RANK.fill(0);

  // The interval rows are rewritten for each level before they are read;
  // clearing them as well keeps every call's storage identical at entry.
  S.WTN.fill(0.0);
  S.WHN.fill(0.0);
  S.WC.fill(0.0);
  S.W.fill(0.0);
  S.E.fill(0.0);
  S.NADD.fill(0);
  S.NSAVE.fill(0);

  S.HMING = 1.0e20;
  S.HMAXG = -1.0e20;
  S.YMAX = 0.0;
  S.NPH = 0;
  S.NY = 0;
  S.TSPAN = S.HSCALE = S.DTCLOSE = S.DHCLOSE = 0.0;
  S.LOWEXT = S.HIGHEXT = 0;
  S.DTLOW = -10.0;
  S.DTHIGH = 10.0;
  S.NI = S.M = S.NIW = 0;
  S.NPOS = 0;
  S.NLEV = 0;
  S.NTARGET = 0;
}

// The working rows hold 5 levels of 24 points; a call beyond that is
// refused before any point is read. NPTS is read only for a level count
// the storage can hold.
bool refused_counts(const CurveArgs &A) {
  const std::int64_t NLEV = A.ICTL(1);
  if (NLEV < 0 || NLEV > MAXLEV) return true;
  for (std::int64_t k = 1; k <= NLEV; ++k)
    if (A.NPTS(k) < 0 || A.NPTS(k) > MAXPTS) return true;
  return false;
}

void compute_offsets(const CurveArgs &A) {
  CurveStorage &S = STORAGE;
  S.OFF(1) = 0;
  for (std::int64_t k = 1; k <= S.NLEV - 1; ++k) S.OFF(k + 1) = S.OFF(k) + A.NPTS(k);
}


// ---- level_scan.cpp
// Level scan and status: one pass over every input point, level by level,
// recording bubble and dew points, the in-window extents and whether each
// level shows a phase change or carries the second fraction.



namespace {

// A caller's bubble or dew position outside 1..NPTS(k) names no point.
std::int64_t local_position(std::int64_t j, std::int64_t n) {
  return j >= 1 && j <= n ? j : 0;
}

void scan_level(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = STORAGE;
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
  CurveStorage &S = STORAGE;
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


// ---- point_screening.cpp
// Point screening and ordering of one level: the enthalpy key row with the
// screened marker for every point that must not shape the curve, the reach
// rules for the ends of the working curve, and the sort of the keys.



void screen_points(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = STORAGE;
  const std::int64_t ICTL3 = A.ICTL(3), ICTL4 = A.ICTL(4);
  // With no phase change anywhere, a stream declared liquid (or vapour)
  // keeps only its liquid (or vapour) points.
  const bool one_phase = ICTL3 == ICTL4 && A.ISTAT(1) == 0;
  // Between the bubble and dew point of a pure component the two-phase
  // points add nothing.
  const bool narrow = S.NARROW(k) == 1 && S.KBUB(k) > 0 && S.KDEW(k) > 0;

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
    if (one_phase && ((ICTL3 == 1 && X > 1.0e-6) || (ICTL3 == 5 && X < 0.999999)))
      screened = true;
    if (narrow && 1.0e-6 < X && X < 0.999999) screened = true;
    // A point all but on top of the bubble or dew point only adds a
    // vanishing interval next to it. Without a bubble (dew) point the
    // reset values 0.0 and 1e20 match no usable point.
    if (j != S.KBUB(k) && j != S.KDEW(k) &&
        ((std::fabs(T - S.TBUB(k)) < S.DTCLOSE && std::fabs(H - S.HBUB(k)) < S.DHCLOSE) ||
         (std::fabs(T - S.TDEW(k)) < S.DTCLOSE && std::fabs(H - S.HDEW(k)) < S.DHCLOSE)))
      screened = true;
    if (screened) S.HKEY(j, k) = SCREENED;
  }
}

void reach_rules(std::int64_t k) {
  CurveStorage &S = STORAGE;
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
  CurveStorage &S = STORAGE;
  const std::int64_t first = 1;
  std::int64_t MOVED = 0;
  // The key row HKEY(., k) is sorted in place; RANK gets every point's place.
  RANKSORT(S.WH.column(k), first, first, A.NPTS(k), &S.RANK(1), MOVED);
}


// ---- ranksort.cpp
// RANKSORT: the stable insertion sort of a level's enthalpy keys. The rank
// row is kept up to date during each insertion, so no permutation has to
// be worked out afterwards; at most 24 keys make the quadratic cost moot.


void RANKSORT(double *A_, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS_, std::int64_t &MOVED) {
  auto A = [A_](std::int64_t i) -> double & { return A_[i - 1]; };
  auto IPOS = [IPOS_](std::int64_t i) -> std::int64_t & { return IPOS_[i - 1]; };

  if (ILAST >= IFIRST)
    for (std::int64_t i = IFIRST; i <= ILAST; ++i) IPOS(i) = i;

  MOVED = 0;
  // Positions before IFIRST are outside the range: nothing can be inserted
  // in front of them, so insertion starts at IFIRST at the earliest.
  const std::int64_t first = ISTART > IFIRST ? ISTART : IFIRST;
  for (std::int64_t i = first; i <= ILAST; ++i) {
    const double v = A(i);
    // Insert only in front of a strictly greater key, so that equal keys
    // keep their input order.
    std::int64_t p = IFIRST;
    while (p <= i - 1 && !(A(p) > v)) ++p;
    if (p > i - 1) continue;

    for (std::int64_t q = i; q >= p + 1; --q) A(q) = A(q - 1);
    A(p) = v;
    for (std::int64_t q = IFIRST; q <= i - 1; ++q)
      if (IPOS(q) >= p) IPOS(q) = IPOS(q) + 1;
    IPOS(i) = p;
    MOVED = 1;
  }
}


// ---- working_curve.cpp
// Working curve of one level: the usable points laid out in key order with
// their phase classes, and the reach points below the first and above the
// last where the reach rules asked for them.


namespace {

// A reach point continues the curve from its neighbour q along the level's
// in-window slope; it repeats no input point.
void reach_point(std::int64_t k, std::int64_t p, std::int64_t q, double d, double SLOPE) {
  CurveStorage &S = STORAGE;
  S.WX(p, k) = S.WX(q, k);
  S.WY(p, k) = S.WY(q, k);
  S.WT(p, k) = S.WT(q, k) + d;
  S.WH(p, k) = d * SLOPE + S.WH(q, k);
  S.WIDX(p, k) = 0;
  S.WCLS(p, k) = S.WCLS(q, k);
}

}  // namespace

void build_working_curve(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = STORAGE;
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


// ---- interval_weights.cpp
// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.


void weigh_intervals(std::int64_t k) {
  CurveStorage &S = STORAGE;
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


// ---- unitsum.cpp
// UNITSUM: one share of the interval weights scaled to sum 1 over a level.


void UNITSUM(const std::int64_t &n, double *x) {
  if (n <= 0) return;
  double s = x[0];
  for (std::int64_t i = 2; i <= n; ++i) s = s + x[i - 1];
  // An all-zero share (a straight line has no bend) stays all zero.
  if (s == 0.0) return;
  for (std::int64_t i = 1; i <= n; ++i) x[i - 1] = x[i - 1] / s;
}


// ---- point allocation: the ladder of 31 offsets, tried in order.
namespace {

constexpr double INT64_RANGE = 9.2233720368547758e18;
constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();

std::int64_t whole_points(double x) {
  if (!(x > -INT64_RANGE && x < INT64_RANGE)) return 0;
  const std::int64_t n = static_cast<std::int64_t>(x);
  return n > 0 ? n : 0;
}

std::int64_t add_counts(std::int64_t a, std::int64_t b) {
  return b > INT64_TOP - a ? INT64_TOP : a + b;
}

}  // namespace

void allocate_points(std::int64_t k) {
  CurveStorage &S = STORAGE;
  S.NADD.fill(0);
  if (S.NIW <= 0) return;
  std::int64_t LASTOK = -100;
  std::int64_t SUM = 0;
  for (std::int64_t kk = -10; kk <= 20; ++kk) {
    const double o = static_cast<double>(kk) * 0.05;
    SUM = 0;
    for (std::int64_t i = 1; i <= S.NIW; ++i) {
      S.NADD(i) = whole_points(S.E(i) + o);
      SUM = add_counts(SUM, S.NADD(i));
    }
    if (SUM >= S.M) break;
    for (std::int64_t i = 1; i <= S.NIW; ++i) S.NSAVE(i) = S.NADD(i);
    LASTOK = kk;
  }
  if (SUM > MAXPTS - S.NW(k)) {
    if (LASTOK == -100)
      for (std::int64_t i = 1; i <= S.NIW; ++i) S.NADD(i) = 0;
    else
      for (std::int64_t i = 1; i <= S.NIW; ++i) S.NADD(i) = S.NSAVE(i);
  }
}

// ---- curve_output.cpp
// Refined-curve output of one level: the working points with the new
// points spread evenly in temperature inside their intervals, packed after
// the levels already written.


namespace {

// New points inside an interval share the phase of the fluid just past its
// first point: past the bubble point it is two-phase, past the dew point
// vapour.
std::int64_t new_point_class(std::int64_t cls) {
  if (cls == BUBBLE) return TWO_PHASE;
  if (cls == DEW) return VAPOUR;
  return cls;
}

}  // namespace

void write_level(const CurveArgs &A, std::int64_t k) {
  CurveStorage &S = STORAGE;
  // A level without a working point writes nothing.
  if (S.NW(k) <= 0) return;
  const std::int64_t NI = S.NW(k) - 1;
  const std::int64_t NSTART = S.NPOS;
  std::int64_t KNEW = 0;

  for (std::int64_t i = 1; i <= NI; ++i) {
    const double h = (S.WT(i + 1, k) - S.WT(i, k)) / static_cast<double>(S.NADD(i) + 1);
    S.NPOS = S.NPOS + 1;
    A.TOUT(S.NPOS) = S.WT(i, k);
    A.IOUT(S.NPOS) = S.WIDX(i, k);
    A.KOUT(S.NPOS) = S.WCLS(i, k);
    KNEW = new_point_class(S.WCLS(i, k));
    for (std::int64_t m = 1; m <= S.NADD(i); ++m) {
      S.NPOS = S.NPOS + 1;
      A.TOUT(S.NPOS) = static_cast<double>(m) * h + S.WT(i, k);
      A.KOUT(S.NPOS) = KNEW;
    }
  }

  const std::int64_t NWK = S.NW(k);
  S.NPOS = S.NPOS + 1;
  A.TOUT(S.NPOS) = S.WT(NWK, k);
  A.IOUT(S.NPOS) = S.WIDX(NWK, k);
  // A high reach point takes the class of the new points before it, the
  // class the working curve gave it.
  A.KOUT(S.NPOS) = S.WIDX(NWK, k) != 0 ? S.WCLS(NWK, k) : KNEW;

  A.NOUT(k) = S.NPOS - NSTART;
}


// ---- qqpthxcurve.cpp
// QQPTHXCURVE: from a coarse flash table of up to five pressure levels,
// choose per level at most 24 temperatures at which the host evaluates the
// fluid, with each point's source and phase class and the status codes.
//
// Data path: window screening and reset, level scan and status, then per
// level, each completed before the next: point screening and ordering,
// working curve, interval weights, point allocation, output.

void QQPTHXCURVE(const int64_t *ICTL, const double *TWIN,
                            const int64_t *NPTS, const int64_t *IBUB,
                            const int64_t *IDEW, const void * /*UNUSED*/,
                            const double *TIN, const double *HIN,
                            const double *XIN, const double *YIN,
                            double *TOUT, int64_t *NOUT, int64_t *IOUT,
                            int64_t *KOUT, int64_t *ISTAT) {
  const CurveArgs A{{ICTL}, {TWIN}, {NPTS}, {IBUB}, {IDEW}, {TIN}, {HIN}, {XIN},
                    {YIN},  {TOUT}, {NOUT}, {IOUT}, {KOUT}, {ISTAT}};
  CurveStorage &S = STORAGE;

  literal::screen_window(A);
  literal::initialise_outputs(A);
  literal::reset_storage();

  // More levels or points than the working rows hold are refused the way a
  // negative level count is.
  if (literal::refused_counts(A)) {
    A.ISTAT(1) = 0;
    A.ISTAT(3) = 2;
    return;
  }
  S.NLEV = A.ICTL(1);
  // More than 24 points cannot be placed in a level; a target below 0 asks
  // for no more than 0 does.
  const std::int64_t NTARGET = A.ICTL(2);
  S.NTARGET = NTARGET > MAXPTS ? MAXPTS : NTARGET < 0 ? 0 : NTARGET;
  literal::compute_offsets(A);

  literal::scan_levels(A);
  for (std::int64_t k = 1; k <= S.NLEV; ++k) {
    literal::screen_points(A, k);
    literal::reach_rules(k);
    literal::order_points(A, k);
    literal::build_working_curve(A, k);
    literal::weigh_intervals(k);
    literal::allocate_points(k);
    literal::write_level(A, k);
  }
}

}  // namespace vornel::literal
