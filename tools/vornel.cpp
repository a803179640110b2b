// Command-line front end (levels only for now).
#include <cstdint>
#include <cstdio>

#include "vornel/vornel.h"

int main() {
  const std::int64_t opt[2] = {0, 0};
  const double p1 = 1.0e6, p2 = 1.0e5, p3 = 0.0;
  std::int64_t nlev = 0;
  double plev[5];
  QQPTHXCURVEPP(opt, &p1, &p2, &p3, &nlev, plev);
  std::printf("pressure levels for a stream from %.0f Pa to %.0f Pa:\n", p1, p2);
  // Entries of plev from nlev on are never read, as the array starts uninitialised; when nlev is 0
  // only the heading appears.
  for (std::int64_t k = 0; k < nlev; ++k) std::printf("  %lld  %.6g Pa\n", static_cast<long long>(k + 1), plev[k]);
  return 0;
}
