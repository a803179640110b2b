// Refined-curve output of one level: the working points with the new
// points spread evenly in temperature inside their intervals, packed after
// the levels already written.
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

}  // namespace vornel
