// Minimum and maximum with the operand order fixed. Unlike std::min and
// std::max (and fmin/fmax), a NaN travels predictably: a NaN second operand
// is the result, a NaN first operand yields the second. Results must stay
// bit-identical to the reference arithmetic, so every stage uses these.
// Named so that no system header's macro takes them: <sys/param.h> and
// <windows.h> define the short names as macros.
#pragma once

namespace vornel {

inline double ordered_min(double a, double b) { return a < b ? a : b; }
inline double ordered_max(double a, double b) { return a > b ? a : b; }

}  // namespace vornel
