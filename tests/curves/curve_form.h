// The form of the curve stages a test runs, so that every stage and
// routine case runs through both drivers: a suite declared with
// EACH_FORM(Suite) runs each of its TEST_P cases once per form, and the
// calls through namespace stage and run() take the form of the case.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "curves/ranksort.h"
#include "curves/state.h"
#include "curves/unitsum.h"

namespace curvetest {

enum class Form { literal, fast };
inline Form FORM = Form::fast;

class EachForm : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override { FORM = GetParam(); }
};

inline void PrintTo(Form f, std::ostream *os) { *os << (f == Form::literal ? "literal" : "fast"); }

inline std::string form_name(const ::testing::TestParamInfo<Form> &info) {
  return info.param == Form::literal ? "literal" : "fast";
}

// f(vornel::Literal{}) or f(vornel::Fast{}), as the case's form is.
template <class F>
decltype(auto) in_form(F &&f) {
  if (FORM == Form::literal) return f(vornel::Literal{});
  return f(vornel::Fast{});
}

}  // namespace curvetest

#define EACH_FORM(suite)                                                                       \
  class suite : public curvetest::EachForm {};                                                 \
  INSTANTIATE_TEST_SUITE_P(Forms, suite,                                                       \
                           ::testing::Values(curvetest::Form::literal, curvetest::Form::fast), \
                           curvetest::form_name)

// Every stage under one name: a stage with two forms in the case's form.
namespace stage {

#define CURVETEST_TWO_FORMS(name)                                                      \
  template <class... Args>                                                             \
  decltype(auto) name(Args &&...args) {                                                \
    return curvetest::in_form([&](auto form) { return vornel::name(form, args...); }); \
  }
CURVETEST_TWO_FORMS(initialise_outputs)
CURVETEST_TWO_FORMS(reset_storage)
CURVETEST_TWO_FORMS(scan_levels)
CURVETEST_TWO_FORMS(order_points)
CURVETEST_TWO_FORMS(build_working_curve)
CURVETEST_TWO_FORMS(weigh_intervals)
CURVETEST_TWO_FORMS(allocate_points)
CURVETEST_TWO_FORMS(RANKSORT)
#undef CURVETEST_TWO_FORMS

inline void refine_curves(const vornel::CurveArgs &A, vornel::CurveStorage &S) {
  curvetest::in_form([&](auto form) { vornel::refine_curves(form, A, S); });
}

using vornel::compute_offsets;
using vornel::reach_rules;
using vornel::screen_points;
using vornel::screen_window;
using vornel::accept_counts;
using vornel::UNITSUM;
using vornel::write_level;

}  // namespace stage
