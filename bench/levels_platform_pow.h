// QQPTHXCURVEPP's rule with the C library's pow for the step factor: the
// routine as it was before the exact power, which the benchmarks time
// beside it.
#pragma once

#include <cmath>
#include <cstdint>

#include "frame/ordered.h"
#include "vornel/vornel.h"

namespace vornel_bench {

[[gnu::noinline]] inline void levels_on_platform_pow(const std::int64_t *OPT, const double *P1, const double *P2,
                            const double *P3, std::int64_t *NLEV, double *PLEV) {
  using vornel::ordered_max;
  using vornel::ordered_min;
  const double PMAX = ordered_max(ordered_max(*P1, *P2), *P3);
  const double M12 = ordered_max(*P1, *P2);
  double TOP = PMAX < 0.1 ? 1000000.0 : PMAX;
  if (M12 < 0.1) TOP = TOP + 50000.0;
  double LOW = 200000.0;
  if (PMAX >= 0.1) {
    LOW = ordered_max(0.95 * TOP, TOP - 50000.0);
    for (double P : {*P1, *P2, *P3})
      if (P > 0.1 && P < LOW) LOW = P;
  }
  const double R = LOW / TOP;
  const double G = ordered_min(0.95, (0.2 * TOP) / 5000000.0 + 0.7);
  std::int64_t n;
  if (OPT[0] == 1) n = *NLEV != 0 ? *NLEV : 2;
  else if (PMAX < 0.1) n = 2;
  else {
    const double G2 = G * G, G3 = G * G2;
    n = R < G3 ? 5 : R < G2 ? 4 : R < G ? 3 : 2;
  }
  if (OPT[1] > 0 && OPT[1] < n) n = OPT[1];
  if (n > 5) n = 5;
  *NLEV = n;
  const double F = n >= 3 ? std::pow(R, 1.0 / static_cast<double>(n - 1)) : R;
  for (int k = 0; k < 5; ++k) PLEV[k] = VORNEL_UNDEFINED;
  PLEV[0] = TOP;
  for (std::int64_t k = 2; k <= n; ++k) PLEV[k - 1] = PLEV[k - 2] * F;
}

}  // namespace vornel_bench
