// Refined-curve output of one level: the working points with the new
// points spread evenly in temperature inside their intervals, packed after
// the levels already written.
//
// Reads the working curve of level k and NADD; writes TOUT, IOUT and KOUT
// from position NPOS + 1 on, NOUT(k), and NPOS past the level's points.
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

namespace literal {

void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &NPOS, std::int64_t k) {
  // A level without a working point writes nothing.
  if (C.NW(k) <= 0) return;
  const std::int64_t NI = C.NW(k) - 1;
  const std::int64_t NSTART = NPOS;
  std::int64_t KNEW = 0;

  for (std::int64_t i = 1; i <= NI; ++i) {
    const double h = (C.WT(i + 1, k) - C.WT(i, k)) / static_cast<double>(P.NADD(i) + 1);
    NPOS = NPOS + 1;
    A.TOUT(NPOS) = C.WT(i, k);
    A.IOUT(NPOS) = C.WIDX(i, k);
    A.KOUT(NPOS) = C.WCLS(i, k);
    KNEW = new_point_class(C.WCLS(i, k));
    // A new point repeats no input point: its IOUT stays 0 from the
    // initialisation.
    for (std::int64_t m = 1; m <= P.NADD(i); ++m) {
      NPOS = NPOS + 1;
      A.TOUT(NPOS) = static_cast<double>(m) * h + C.WT(i, k);
      A.KOUT(NPOS) = KNEW;
    }
  }

  const std::int64_t NWK = C.NW(k);
  NPOS = NPOS + 1;
  A.TOUT(NPOS) = C.WT(NWK, k);
  A.IOUT(NPOS) = C.WIDX(NWK, k);
  // A high reach point takes the class of the new points before it, the
  // class the working curve gave it.
  A.KOUT(NPOS) = C.WIDX(NWK, k) != 0 ? C.WCLS(NWK, k) : KNEW;

  A.NOUT(k) = NPOS - NSTART;
}

}  // namespace literal

// The same points in the same order. The step h and KNEW of an interval
// matter only to its new points, so they are formed only for an interval
// that gets some; the class of a high reach point is the KNEW of the last
// interval, formed at the end. The new points are written two at a time:
// m x h + T in each lane, m a small whole number and so exact as a double.
void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &NPOS, std::int64_t k) {
  const std::int64_t NWK = C.NW(k);
  if (NWK <= 0) return;
  const std::int64_t NI = NWK - 1;
  // The working rows and NADD through indices into the storage, so that
  // they share one base address.
  const std::int64_t col = (k - 1) * MAXPTS;
  auto WT = [&C, col](std::int64_t i) { return C.WT.v[col + i]; };
  auto WIDX = [&C, col](std::int64_t i) { return C.WIDX.v[col + i]; };
  auto WCLS = [&C, col](std::int64_t i) { return C.WCLS.v[col + i]; };
  auto NADD = [&P](std::int64_t i) { return P.NADD.v[i]; };
  // The level's points go to TOUT(NSTART + 1) onward; the host's arrays
  // are written through pointers that nothing else in the loop writes.
  const std::int64_t NSTART = NPOS;
  double *TOUT = A.TOUT.p + NSTART;
  std::int64_t *IOUT = A.IOUT.p + NSTART, *KOUT = A.KOUT.p + NSTART;
  std::int64_t n = 0;  // NPOS - NSTART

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
    // A new point repeats no input point. Its IOUT is 0 from the
    // initialisation; writing it here as well keeps the pair of stores
    // beside the others.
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

  NPOS = NSTART + n;
  A.NOUT(k) = n;
}

}  // namespace vornel
