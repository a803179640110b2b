// Flash tables shared by the layer's tests. They live in a translation unit
// of their own, so the test binary also proves that two units including the
// header link into one program. They include the umbrella vornel.hpp.
#pragma once

#include "vornel/vornel.hpp"

namespace cpptest {

// The six-point level of the README: liquid, the bubble point (row 2), two
// two-phase points of which one has no usable temperature, the dew point
// (row 5) and a vapour point; main window 300 to 400, target 12.
vornel::flash_level six_point_level();
vornel::flash_table six_point_table();

// One level of liquid points (T, H) = (300, 1000), (310, 1100), (330, 1150),
// window 290 to 340, target 6: three input points and two new points in
// each interval.
vornel::flash_table three_liquid_points();

}  // namespace cpptest
