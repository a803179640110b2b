// The data path of a QQPTHXCURVE call, once for both forms of the stages.
#include "curves/state.h"

namespace vornel {

// With VORNEL_CURVES_ONE_UNIT=ON, the default (curves/CMakeLists.txt), the
// stages are compiled in one unit with the driver and inlined into it:
// that saves the calls and lets the compiler keep a level's values in
// registers from one stage to the next. With it off they are functions of
// their own, for callgrind to count one by one.
//
// One data path for both forms: a stage with two forms is called with the
// driver's form, a stage with one form is the same call in both. The fast
// reset leaves the storage's rows as they were, so in that form the rest
// of the storage may hold anything at entry.
namespace {

template <class Form>
void drive(const CurveArgs &A, CurveStorage &S) {
  screen_window(A, S.window);
  // Every output is initialised before a single point is read, whatever
  // the call goes on to do.
  initialise_outputs(Form{}, A);
  reset_storage(Form{}, S);
  if (!accept_counts(A, S.scan)) return;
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

}  // namespace

[[gnu::flatten]] void refine_curves(Literal, const CurveArgs &A, CurveStorage &S) {
  drive<Literal>(A, S);
}
[[gnu::flatten]] void refine_curves(Fast, const CurveArgs &A, CurveStorage &S) {
  drive<Fast>(A, S);
}

// Not flattened: only the tests run these.
void refine_curves(FastTwoLanes, const CurveArgs &A, CurveStorage &S) {
  drive<FastTwoLanes>(A, S);
}
void refine_curves(FastFourLanes, const CurveArgs &A, CurveStorage &S) {
  drive<FastFourLanes>(A, S);
}

// The storage in the driver's own frame: the compiler then knows that no
// output the stages write can change it.
[[gnu::flatten]] void refine_curves(Literal, const CurveArgs &A) {
  // Left indeterminate: the literal reset writes all of it.
  CurveStorage S;
  drive<Literal>(A, S);
}
[[gnu::flatten]] void refine_curves(Fast, const CurveArgs &A) {
  // Left indeterminate: every slot a stage reads is written earlier in the
  // call.
  CurveStorage S;
  drive<Fast>(A, S);
}

}  // namespace vornel
