// Window screening, output initialisation and the reset of the working
// storage: everything a call does before it looks at a single point.
#include <algorithm>

#include "curves/pairs.h"
#include "curves/state.h"
#include "frame/ordered.h"

namespace vornel {

// Reads TWIN; writes the window.
void screen_window(const CurveArgs &A, Window &W) {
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
  W.TLO = MIN(lo, m - 1.0);
  W.THI = MAX(hi, m + 1.0);

  // A secondary window that is not supplied is the main window.
  W.TLO2 = UNDEFINED;
  W.THI2 = UNDEFINED;
  if (t5 > 0.1 && t3 > 0.1) {
    W.TLO2 = MIN(t3, t5);
    W.THI2 = MAX(t3, t5);
  }
  if (W.TLO2 < 0.1) W.TLO2 = W.TLO;
  if (W.THI2 < 0.1) W.THI2 = W.THI;

  W.TREACH = t3;
}

// ---- output initialisation. Writes every output of the call.

namespace literal {

void initialise_outputs(const CurveArgs &A) {
  std::fill_n(A.TOUT.p, MAXOUT, UNDEFINED);
  std::fill_n(A.NOUT.p, MAXLEV, std::int64_t{0});
  std::fill_n(A.IOUT.p, MAXOUT, std::int64_t{0});
  std::fill_n(A.KOUT.p, MAXOUT, std::int64_t{0});
  // ISTAT(1) and ISTAT(3) are always set later; clearing them here too
  // costs nothing.
  std::fill_n(A.ISTAT.p, 10, std::int64_t{0});
}

}  // namespace literal

// The same stores, the point slots eight a round and two a store: 120 is a
// multiple of 8.
void initialise_outputs(const CurveArgs &A) {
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
  S.KKHINT = -100;  // no level allocated yet
  S.NLEV = 0;
  S.NTARGET = 0;
}

}  // namespace

namespace literal {

// Every value of the storage, the window's excepted, which is set already.
void reset_storage(CurveStorage &S) {
  reset_level_values(S);
  S.WH.fill(UNDEFINED);
  S.WT.fill(UNDEFINED);
  S.WX.fill(UNDEFINED);
  S.WY.fill(UNDEFINED);
  S.WIDX.fill(0);
  S.WCLS.fill(0);
  S.RANK.fill(0);
  S.NADD.fill(0);
  S.NSAVE.fill(0);
  S.WTN.fill(0.0);
  S.WHN.fill(0.0);
  S.WC.fill(0.0);
  S.W.fill(0.0);
  S.E.fill(0.0);
}

}  // namespace literal

// Only the values that a stage reads before it writes them. The point
// rows, RANK, NADD, NSAVE and the interval rows are not reset: every
// position of them that a stage reads has been written earlier in the same
// call (the key row 1..NPTS(k) by the screening, RANK 1..NPTS(k) by the
// sort, the working rows 1..NW(k) by the working curve and the one pair
// slot past NW(k) by the weights, NADD(1..24) at the start of each level's
// allocation, the interval rows and NSAVE by the weights and the
// allocation of the level), so nothing the storage held before the call
// can reach a result. The curve tests fill the storage with rubbish before
// calls to show it.
void reset_for_call(CurveStorage &S) { reset_level_values(S); }

// Reads ICTL(1) and NPTS. The working rows hold 5 levels of 24 points; a
// call beyond that is refused before any point is read. NPTS is read only
// for a level count the storage can hold.
bool refused_counts(const CurveArgs &A) {
  const std::int64_t NLEV = A.ICTL(1);
  if (NLEV < 0 || NLEV > MAXLEV) return true;
  for (std::int64_t k = 1; k <= NLEV; ++k)
    if (A.NPTS(k) < 0 || A.NPTS(k) > MAXPTS) return true;
  return false;
}

// Reads NLEV and NPTS; writes OFF, where each level starts in the input.
void compute_offsets(const CurveArgs &A, LevelScan &L) {
  L.OFF(1) = 0;
  for (std::int64_t k = 1; k <= L.NLEV - 1; ++k) L.OFF(k + 1) = L.OFF(k) + A.NPTS(k);
}

}  // namespace vornel
