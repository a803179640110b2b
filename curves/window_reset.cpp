// Window screening, output initialisation and the reset of the working
// storage: everything a call does before it looks at a single point.
#include <algorithm>

#include "curves/pairs.h"
#include "curves/state.h"
#include "frame/ordered.h"

namespace vornel {

// Reads TWIN; writes the window.
void screen_window(const CurveArgs &A, Window &WIN) {
  // An unsupplied window value must not stretch a window to 1e30; the
  // undefined marker makes the fall-backs below take over.
  auto screened = [&](std::int64_t i) {
    return A.TWIN(i) > ABSENT ? UNDEFINED : A.TWIN(i);
  };
  const double a = screened(1), b = screened(2);
  const double t3 = screened(3), t5 = screened(5);

  // The main window is at least 2.0 wide and centred on the two values.
  const double lo = ordered_min(a, b), hi = ordered_max(a, b);
  const double m = (lo + hi) * 0.5;
  WIN.TLO = ordered_min(lo, m - 1.0);
  WIN.THI = ordered_max(hi, m + 1.0);

  // A secondary window that is not supplied is the main window.
  WIN.TLO2 = UNDEFINED;
  WIN.THI2 = UNDEFINED;
  if (t5 > LEAST_TEMPERATURE && t3 > LEAST_TEMPERATURE) {
    WIN.TLO2 = ordered_min(t3, t5);
    WIN.THI2 = ordered_max(t3, t5);
  }
  if (WIN.TLO2 < LEAST_TEMPERATURE) WIN.TLO2 = WIN.TLO;
  if (WIN.THI2 < LEAST_TEMPERATURE) WIN.THI2 = WIN.THI;

  WIN.TREACH = t3;
}

// ---- output initialisation. Writes every output of the call.

void initialise_outputs(Literal, const CurveArgs &A) {
  std::fill_n(A.TOUT.p, MAXOUT, UNDEFINED);
  std::fill_n(A.NOUT.p, MAXLEV, std::int64_t{0});
  std::fill_n(A.IOUT.p, MAXOUT, std::int64_t{0});
  std::fill_n(A.KOUT.p, MAXOUT, std::int64_t{0});
  // ISTAT(1) and ISTAT(3) are always set later; clearing them here too
  // costs nothing.
  std::fill_n(A.ISTAT.p, 10, std::int64_t{0});
}

// The same stores, the point slots eight a round and two a store: 120 is a
// multiple of 8.
void initialise_outputs(Fast, const CurveArgs &A) {
  std::fill_n(A.NOUT.p, MAXLEV, std::int64_t{0});
  std::fill_n(A.ISTAT.p, 10, std::int64_t{0});
  double *TOUT = A.TOUT.p;
  std::int64_t *IOUT = A.IOUT.p, *KOUT = A.KOUT.p;
  const pairs::Pair undefined = pairs::both(UNDEFINED);
  for (std::int64_t i = 0; i < MAXOUT; i += 8)
    for (std::int64_t j = i; j < i + 8; j += 2) {
      pairs::store(TOUT + j, undefined);
      pairs::store_zeros(IOUT + j);
      pairs::store_zeros(KOUT + j);
    }
}

// ---- the reset of the working storage. Writes the storage.

namespace {

// Everything but the point rows and the interval and allocation rows, to
// the values every call starts from.
void reset_level_values(CurveStorage &S) {
  LevelScan &L = S.scan;
  L.OFF.fill(0);
  L.TBUB.fill(0.0);
  L.TDEW.fill(0.0);
  L.HBUB.fill(SCREENED);
  L.HDEW.fill(SCREENED);
  L.TMINW.fill(1.0e20);
  L.TMAXW.fill(0.0);
  L.HMINW.fill(1.0e20);
  L.HMAXW.fill(-1.0e20);
  L.NARROW.fill(0);
  L.KBUB.fill(0);
  L.KDEW.fill(0);
  L.HMING = 1.0e20;
  L.HMAXG = -1.0e20;
  L.YMAX = 0.0;
  L.NPH = 0;
  L.NY = 0;
  L.TSPAN = L.HSCALE = L.DTCLOSE = L.DHCLOSE = 0.0;
  L.NLEV = 0;
  L.NTARGET = 0;

  WorkingCurve &C = S.curve;
  C.NVAL.fill(0);
  C.NW.fill(0);
  C.POSBUB.fill(0);
  C.POSDEW.fill(0);
  C.POSY.fill(NO_POSITION);

  S.reach.LOWEXT = S.reach.HIGHEXT = 0;
  S.reach.DTLOW = -REACH_STEP;
  S.reach.DTHIGH = REACH_STEP;
  S.intervals.NI = S.intervals.M = S.intervals.NIW = 0;
  S.allocation.KKHINT = NO_HINT;
  S.NPOS = 0;
}

}  // namespace

// Every value of the storage, the window's excepted, which is set already.
void reset_storage(Literal, CurveStorage &S) {
  reset_level_values(S);
  WorkingCurve &C = S.curve;
  C.WH.fill(UNDEFINED);
  C.WT.fill(UNDEFINED);
  C.WX.fill(UNDEFINED);
  C.WY.fill(UNDEFINED);
  C.WIDX.fill(0);
  C.WCLS.fill(0);
  C.RANK.fill(0);
  Intervals &I = S.intervals;
  I.WTN.fill(0.0);
  I.WHN.fill(0.0);
  I.WC.fill(0.0);
  I.W.fill(0.0);
  I.E.fill(0.0);
  S.allocation.NADD.fill(0);
  S.allocation.NSAVE.fill(0);
}

// Only the values that a stage reads before it writes them. The point
// rows, RANK, NADD, NSAVE and the interval rows are not reset: every
// position of them that a stage reads has been written earlier in the same
// call (the key row 1..NPTS(k) by the screening, RANK 1..NPTS(k) by the
// sort, the working rows 1..NW(k) by the working curve and the one slot
// past NW(k) by the weights, NADD(1..24) at the start of each level's
// allocation, the interval rows and NSAVE by the weights and the
// allocation of the level), so nothing the storage held before the call
// can reach a result. The curve tests fill the storage with rubbish before
// calls to show it.
void reset_storage(Fast, CurveStorage &S) { reset_level_values(S); }

// Reads ICTL(1), ICTL(2) and NPTS; writes NLEV and NTARGET, or ISTAT(1)
// and ISTAT(3) when it refuses the call. The working rows hold 5 levels of
// 24 points; a call beyond that is refused, the way a negative level count
// is, before any point is read. NPTS is read only for a level count the
// storage can hold.
bool accept_counts(const CurveArgs &A, LevelScan &L) {
  const std::int64_t NLEV = A.ICTL(1);
  bool refused = NLEV < 0 || NLEV > MAXLEV;
  for (std::int64_t k = 1; !refused && k <= NLEV; ++k)
    refused = A.NPTS(k) < 0 || A.NPTS(k) > MAXPTS;
  if (refused) {
    A.ISTAT(1) = 0;
    A.ISTAT(3) = 2;
    return false;
  }
  L.NLEV = NLEV;
  // More than 24 points cannot be placed in a level; a target below 0 asks
  // for no more than 0 does.
  const std::int64_t NTARGET = A.ICTL(2);
  L.NTARGET = NTARGET > MAXPTS ? MAXPTS : NTARGET < 0 ? 0 : NTARGET;
  return true;
}

// Reads NLEV and NPTS; writes OFF, where each level starts in the input.
void compute_offsets(const CurveArgs &A, LevelScan &L) {
  L.OFF(1) = 0;
  for (std::int64_t k = 1; k <= L.NLEV - 1; ++k) L.OFF(k + 1) = L.OFF(k) + A.NPTS(k);
}

}  // namespace vornel
