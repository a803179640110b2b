// Minimum and maximum with the operand order fixed. Unlike std::min and
// std::max (and fmin/fmax), a NaN travels predictably: a NaN second operand
// is the result, a NaN first operand yields the second. Results must stay
// bit-identical to the reference arithmetic, so every stage uses these.
#pragma once

namespace vornel {

inline double MIN(double a, double b) { return a < b ? a : b; }
inline double MAX(double a, double b) { return a > b ? a : b; }

}  // namespace vornel
