// Refined-curve output of one level: the working points with the new
// points spread evenly in temperature inside their intervals, packed after
// the levels already written.
#include "curves/pairs.h"
#include "curves/state.h"

namespace vornel {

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
  CurveStorage &S = CURVE_STORAGE;
  // A level without a working point writes nothing.
  const std::int64_t NWK = S.NW(k);
  if (NWK <= 0) return;
  const std::int64_t NI = NWK - 1;
  // The working rows and NADD through indices into the storage, so that
  // they share one base address.
  const std::int64_t col = (k - 1) * MAXPTS;
  auto WT = [&S, col](std::int64_t i) { return S.WT.v[col + i]; };
  auto WIDX = [&S, col](std::int64_t i) { return S.WIDX.v[col + i]; };
  auto WCLS = [&S, col](std::int64_t i) { return S.WCLS.v[col + i]; };
  auto NADD = [&S](std::int64_t i) { return S.NADD.v[i]; };
  // The level's points go to TOUT(NSTART + 1) onward; the host's arrays
  // are written through pointers that nothing else in the loop writes.
  const std::int64_t NSTART = S.NPOS;
  double *TOUT = A.TOUT.p + NSTART;
  std::int64_t *IOUT = A.IOUT.p + NSTART, *KOUT = A.KOUT.p + NSTART;
  std::int64_t n = 0;  // NPOS - NSTART

  // The step h and KNEW of an interval matter only to its new points, so
  // they are formed only for an interval that gets some; the class of a
  // high reach point is the KNEW of the last interval, formed at the end.
  for (std::int64_t i = 0; i < NI; ++i) {
    const double T = WT(i);
    TOUT[n] = T;
    IOUT[n] = WIDX(i);
    KOUT[n] = WCLS(i);
    ++n;
    const std::int64_t add = NADD(i);
    if (add <= 0) continue;
    const double h = (WT(i + 1) - T) / static_cast<double>(add + 1);
    const std::int64_t KNEW = new_point_class(WCLS(i));
    // Two new points at a time: m x h + T in each lane, m a small whole
    // number and so exact as a double. A new point repeats no input point;
    // its IOUT is written here, as the routine initialises the output
    // points only past the last level.
    const pairs::Pair hh = pairs::both(h), TT = pairs::both(T), two = pairs::both(2.0);
    pairs::Pair mm = pairs::low_lanes(pairs::both(1.0), two);
    std::int64_t m = 1;
    for (; m + 1 <= add; m += 2) {
      pairs::store(TOUT + n, mm * hh + TT);
      IOUT[n] = 0;
      IOUT[n + 1] = 0;
      KOUT[n] = KNEW;
      KOUT[n + 1] = KNEW;
      n += 2;
      mm = mm + two;
    }
    if (m <= add) {
      TOUT[n] = static_cast<double>(m) * h + T;
      IOUT[n] = 0;
      KOUT[n] = KNEW;
      ++n;
    }
  }

  TOUT[n] = WT(NI);
  IOUT[n] = WIDX(NI);
  // A high reach point takes the class of the new points before it, the
  // class the working curve gave it; with no interval KNEW is still 0.
  const std::int64_t KNEW = NI >= 1 ? new_point_class(WCLS(NI - 1)) : 0;
  KOUT[n] = WIDX(NI) != 0 ? WCLS(NI) : KNEW;
  ++n;

  S.NPOS = NSTART + n;
  A.NOUT(k) = n;
}

}  // namespace vornel
