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

// The stages are compiled in one unit with these drivers (curves/CMakeLists.txt)
// and inlined into them: that saves the calls and lets the compiler keep a
// level's values in registers from one stage to the next.

namespace literal {

// Every stage as its rule states it, on the whole storage reset first.
// The stages are named with their namespace: the arguments' types would
// bring in the fast forms as well.
[[gnu::flatten]] void refine_curves(const CurveArgs &A, CurveStorage &S) {
  screen_window(A, S);
  literal::initialise_outputs(A);
  reset_storage(S);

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
  compute_offsets(A, S);

  literal::scan_levels(A, S, S);
  for (std::int64_t k = 1; k <= S.NLEV; ++k) {
    literal::screen_points(A, S, S, k);
    reach_rules(S, S, S, k);
    literal::order_points(A, S, k);
    literal::build_working_curve(A, S, S, S, k);
    literal::weigh_intervals(S, S, S, S, k);
    literal::allocate_points(S, S, S, k);
    literal::write_level(A, S, S, S.NPOS, k);
  }
}

}  // namespace literal

// The same data path through the fast stages. Only the values a stage reads
// before it writes them are reset; the rest of the storage may hold
// anything at entry.
[[gnu::flatten]] void refine_curves(const CurveArgs &A, CurveStorage &S) {
  screen_window(A, S);
  // Every output is initialised before a single point is read, whatever
  // the call goes on to do.
  initialise_outputs(A);
  reset_for_call(S);

  if (refused_counts(A)) {
    A.ISTAT(1) = 0;
    A.ISTAT(3) = 2;
    return;
  }
  S.NLEV = A.ICTL(1);
  const std::int64_t NTARGET = A.ICTL(2);
  S.NTARGET = NTARGET > MAXPTS ? MAXPTS : NTARGET < 0 ? 0 : NTARGET;
  compute_offsets(A, S);

  scan_levels(A, S, S);
  for (std::int64_t k = 1; k <= S.NLEV; ++k) {
    screen_points(A, S, S, k);
    reach_rules(S, S, S, k);
    order_points(A, S, k);
    build_working_curve(A, S, S, S, k);
    weigh_intervals(S, S, S, S, k);
    allocate_points(S, S, S, k);
    write_level(A, S, S, S.NPOS, k);
  }
}

void refine_curves_selected(const CurveArgs &A, CurveStorage &S) {
#if defined(VORNEL_CURVE_FORM_LITERAL)
  literal::refine_curves(A, S);
#else
  refine_curves(A, S);
#endif
}

// The body of the exported routine (frame/entry_points.cpp).
[[gnu::flatten]] void qqpthxcurve(const std::int64_t *ICTL, const double *TWIN,
                                  const std::int64_t *NPTS, const std::int64_t *IBUB,
                                  const std::int64_t *IDEW, const void * /*UNUSED*/,
                                  const double *TIN, const double *HIN, const double *XIN,
                                  const double *YIN, double *TOUT, std::int64_t *NOUT,
                                  std::int64_t *IOUT, std::int64_t *KOUT, std::int64_t *ISTAT) {
  const CurveArgs A{{ICTL}, {TWIN}, {NPTS}, {IBUB}, {IDEW}, {TIN}, {HIN}, {XIN},
                    {YIN},  {TOUT}, {NOUT}, {IOUT}, {KOUT}, {ISTAT}};
  // Left indeterminate: every slot a stage reads is written earlier in the
  // call.
  CurveStorage S;
  refine_curves_selected(A, S);
}

}  // namespace vornel
