// UNITSUM: one share of the interval weights scaled to sum 1 over a level.
#include "curves/unitsum.h"

namespace vornel {

void UNITSUM(const std::int64_t &n, double *x) {
  if (n <= 0) return;
  double s = x[0];
  for (std::int64_t i = 2; i <= n; ++i) s = s + x[i - 1];
  // An all-zero share (a straight line has no bend) stays all zero.
  if (s == 0.0) return;
  for (std::int64_t i = 1; i <= n; ++i) x[i - 1] = x[i - 1] / s;
}

}  // namespace vornel
