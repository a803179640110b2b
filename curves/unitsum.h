#pragma once

#include <cstdint>

namespace vornel {

// Scales x(1..n) to sum 1 in place. Nothing changes when n <= 0 or the sum
// is 0; a sum that is not a number still divides. x points at element 1.
void UNITSUM(const std::int64_t &n, double *x);

}  // namespace vornel
