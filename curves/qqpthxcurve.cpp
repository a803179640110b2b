// QQPTHXCURVE: from a coarse flash table of up to five pressure levels,
// choose per level at most 24 temperatures at which the host evaluates the
// fluid, with each point's source and phase class and the status codes.
//
// Data path: window screening and reset, level scan and status, then per
// level, each completed before the next: point screening and ordering,
// working curve, interval weights, point allocation, output.
#include "curves/state.h"
#include "frame/routines.h"

// The stages are compiled in one unit with this routine (curves/CMakeLists.txt)
// and inlined into it: that saves the calls and lets the compiler keep a
// level's values in registers from one stage to the next.
[[gnu::flatten]] void vornel::qqpthxcurve(const int64_t *ICTL, const double *TWIN,
                            const int64_t *NPTS, const int64_t *IBUB,
                            const int64_t *IDEW, const void * /*UNUSED*/,
                            const double *TIN, const double *HIN,
                            const double *XIN, const double *YIN,
                            double *TOUT, int64_t *NOUT, int64_t *IOUT,
                            int64_t *KOUT, int64_t *ISTAT) {
  const CurveArgs A{{ICTL}, {TWIN}, {NPTS}, {IBUB}, {IDEW}, {TIN}, {HIN}, {XIN},
                    {YIN},  {TOUT}, {NOUT}, {IOUT}, {KOUT}, {ISTAT}};
  CurveStorage &S = CURVE_STORAGE;

  screen_window(A);
  // Every output is initialised before a single point is read, whatever
  // the call goes on to do.
  initialise_outputs(A);
  reset_for_call();

  // More levels or points than the working rows hold are refused the way a
  // negative level count is.
  if (refused_counts(A)) {
    A.ISTAT(1) = 0;
    A.ISTAT(3) = 2;
    return;
  }
  S.NLEV = A.ICTL(1);
  // More than 24 points cannot be placed in a level; a target below 0 asks
  // for no more than 0 does.
  const std::int64_t NTARGET = A.ICTL(2);
  S.NTARGET = NTARGET > MAXPTS ? MAXPTS : NTARGET < 0 ? 0 : NTARGET;
  compute_offsets(A);

  scan_levels(A);
  for (std::int64_t k = 1; k <= S.NLEV; ++k) {
    screen_points(A, k);
    reach_rules(k);
    order_points(A, k);
    build_working_curve(A, k);
    weigh_intervals(k);
    allocate_points(k);
    write_level(A, k);
  }
}
