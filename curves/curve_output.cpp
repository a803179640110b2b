// Refined-curve output of one level: the working points with the new
// points spread evenly in temperature inside their intervals, packed after
// the levels already written.
//
// Reads the working curve of level k and NADD; writes TOUT, IOUT and KOUT
// from position NPOS + 1 on, NOUT(k), and NPOS past the level's points.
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

void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &filled, std::int64_t k) {
  // NPOS in a local: IOUT and KOUT hold 64-bit integers too, and the
  // compiler would read it again after every store to them.
  std::int64_t NPOS = filled;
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
  filled = NPOS;
}

}  // namespace vornel
