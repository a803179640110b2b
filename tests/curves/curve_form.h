// The stages of the form the library under test runs (VORNEL_CURVE_FORM),
// so that the stage tables check the form that QQPTHXCURVE runs in this
// build.
#pragma once

#include "curves/ranksort.h"
#include "curves/state.h"
#include "curves/unitsum.h"

#if defined(VORNEL_CURVE_FORM_LITERAL)
namespace stage = vornel::literal;
#else
namespace stage = vornel;
#endif
