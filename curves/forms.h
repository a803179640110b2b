// The forms of the curve stages as tag types, the one way a form is named:
// the stages (curves/state.h), RANKSORT and the driver, which passes its
// own to every stage (curves/refine_curves.cpp).
#pragma once

namespace vornel {

// The forms a stage may have: the rule as it states it, and the same
// values by fewer steps where that saves a measured share of the call
// (bench/README.md). A stage with two forms takes the form as its first
// argument; a stage with one form, the literal one, takes none and serves
// both drivers.
struct Literal {};
struct Fast {};
// The fast form with the interval weights in two lanes, the portable width,
// or in four, which only a processor with 256-bit lanes runs
// (weights_in_four_lanes). Fast takes the widest the processor has; either
// is the fast form of every other stage.
struct FastTwoLanes : Fast {};
struct FastFourLanes : Fast {};

}  // namespace vornel
