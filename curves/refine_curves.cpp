// The data path of a QQPTHXCURVE call, once for both forms of the stages.
#include "curves/state.h"

namespace vornel {

// The stages are compiled in one unit with the driver (curves/CMakeLists.txt)
// and inlined into it: that saves the calls and lets the compiler keep a
// level's values in registers from one stage to the next.
//
// One data path for both forms: a stage with two forms is called with the
// driver's form, a stage with one form is the same call in both. The fast
// reset leaves the storage's rows as they were, so in that form the rest
// of the storage may hold anything at entry.
template <class Form>
[[gnu::flatten]] void refine_curves(const CurveArgs &A, CurveStorage &S) {
  screen_window(A, S.window);
  // Every output is initialised before a single point is read, whatever
  // the call goes on to do.
  initialise_outputs(Form{}, A);
  reset_storage(Form{}, S);
  if (!take_counts(A, S.scan)) return;
  compute_offsets(A, S.scan);

  scan_levels(Form{}, A, S.window, S.scan);
  for (std::int64_t k = 1; k <= S.scan.NLEV; ++k) {
    screen_points(A, S.scan, S.curve, k);
    reach_rules(S.window, S.scan, S.reach, k);
    order_points(Form{}, A, S.curve, k);
    build_working_curve(Form{}, A, S.scan, S.reach, S.curve, k);
    weigh_intervals(Form{}, S.window, S.scan, S.curve, S.intervals, k);
    allocate_points(Form{}, S.curve, S.intervals, S.allocation, k);
    write_level(A, S.curve, S.allocation, S.NPOS, k);
  }
}

template void refine_curves<Literal>(const CurveArgs &A, CurveStorage &S);
template void refine_curves<Fast>(const CurveArgs &A, CurveStorage &S);

}  // namespace vornel
