// QQPTHXCURVE: from a coarse flash table of up to five pressure levels,
// choose per level at most 24 temperatures at which the host evaluates the
// fluid, with each point's source and phase class and the status codes.
//
// Data path: window screening and reset, level scan and status, then per
// level, each completed before the next: point screening and ordering,
// working curve, interval weights, point allocation, output.
//
// The working storage of a call lives in the call's own frame: nothing a
// call reads outlives it, so calls may overlap from any number of threads.
#include "curves/state.h"
#include "frame/routines.h"

namespace vornel {

// The form is selected here, in a unit of its own, so that a library
// running the other form needs only this file compiled again.
#if defined(VORNEL_CURVE_FORM_LITERAL)
using SelectedForm = Literal;
#else
using SelectedForm = Fast;
#endif

// The body of the exported routine (frame/entry_points.cpp).
void qqpthxcurve(const std::int64_t *ICTL, const double *TWIN, const std::int64_t *NPTS,
                 const std::int64_t *IBUB, const std::int64_t *IDEW, const void * /*UNUSED*/,
                 const double *TIN, const double *HIN, const double *XIN, const double *YIN,
                 double *TOUT, std::int64_t *NOUT, std::int64_t *IOUT, std::int64_t *KOUT,
                 std::int64_t *ISTAT) {
  const CurveArgs A{{ICTL}, {TWIN}, {NPTS}, {IBUB}, {IDEW}, {TIN}, {HIN}, {XIN},
                    {YIN},  {TOUT}, {NOUT}, {IOUT}, {KOUT}, {ISTAT}};
  refine_curves(SelectedForm{}, A);
}

}  // namespace vornel
