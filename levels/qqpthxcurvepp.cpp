// Pressure levels: a top and a bottom pressure from the supplied ones, and a
// geometric sequence of up to five levels between them, highest first.
#include <initializer_list>

#include "frame/constants.h"
#include "frame/ordered.h"
#include "frame/routines.h"
#include "levels/exact_pow.h"

namespace vornel {
namespace {

// Below this a pressure counts as not supplied.
constexpr double SUPPLIED = 0.1;

// A pressure that is not a finite number counts as not supplied too, as
// one below 0.1 does: p - p is 0 for every finite p, NaN for an infinity
// or a NaN. Taken as it is, an infinite top gave levels of inf and NaN,
// and a NaN lost the others depending on its place.
double supplied(double p) { return p - p == 0.0 ? p : 0.0; }

double top_level(double PMAX, double M12) {
  double TOP = PMAX < SUPPLIED ? 1000000.0 : PMAX;
  // Without P1 or P2 the top is lifted so that a lone P3 still gets a span.
  if (M12 < SUPPLIED) TOP = TOP + 50000.0;
  return TOP;
}

double bottom_level(double PMAX, double TOP, double P1, double P2, double P3) {
  if (PMAX < SUPPLIED) return 200000.0;
  double LOW = ordered_max(0.95 * TOP, TOP - 50000.0);
  for (double P : {P1, P2, P3})
    if (P > SUPPLIED && P < LOW) LOW = P;
  return LOW;
}

std::int64_t level_count(const std::int64_t *OPT, std::int64_t NLEV,
                         double PMAX, double R, double G) {
  std::int64_t n;
  if (OPT[0] == 1) {
    n = NLEV != 0 ? NLEV : 2;
  } else if (PMAX < SUPPLIED) {
    n = 2;
  } else {
    const double G2 = G * G;
    const double G3 = G * G2;
    n = R < G3 ? 5 : R < G2 ? 4 : R < G ? 3 : 2;
  }
  if (OPT[1] > 0 && OPT[1] < n) n = OPT[1];
  // PLEV has five slots; a larger fixed count is capped rather than
  // written past the caller's array.
  if (n > MAXLEV) n = MAXLEV;
  return n;
}

}  // namespace
}  // namespace vornel

void vornel::qqpthxcurvepp(const int64_t *OPT, const double *P1,
                              const double *P2, const double *P3,
                              int64_t *NLEV, double *PLEV) {
  const double p1 = supplied(*P1), p2 = supplied(*P2), p3 = supplied(*P3);
  const double PMAX = ordered_max(ordered_max(p1, p2), p3);
  const double M12 = ordered_max(p1, p2);
  const double TOP = top_level(PMAX, M12);
  const double LOW = bottom_level(PMAX, TOP, p1, p2, p3);
  const double R = LOW / TOP;
  const double G = ordered_min(0.95, (0.2 * TOP) / 5000000.0 + 0.7);

  const std::int64_t n = level_count(OPT, *NLEV, PMAX, R, G);
  *NLEV = n;

  // The step factor is correctly rounded, so the levels are the same bits
  // on every platform.
  const double F = n >= 3 ? exact_pow(R, 1.0 / static_cast<double>(n - 1)) : R;
  for (std::int64_t k = 0; k < MAXLEV; ++k) PLEV[k] = UNDEFINED;
  PLEV[0] = TOP;
  for (std::int64_t k = 2; k <= n; ++k) PLEV[k - 1] = PLEV[k - 2] * F;
}
