// The bodies of the three exported routines. frame/entry_points.cpp wraps
// each in the floating-point guard; nothing else calls them.
#pragma once

#include <cstdint>

namespace vornel {

// Kept out of line so its arithmetic cannot move across the wrapper's switch of floating-point
// environment. The point arrays hold the levels back to back: with NPTS 6 and 24, level 2 starts
// at index 6.
[[gnu::noinline]] void qqpthxcurve(const std::int64_t *ICTL, const double *TWIN,
                                   const std::int64_t *NPTS, const std::int64_t *IBUB,
                                   const std::int64_t *IDEW, const void *UNUSED,
                                   const double *TIN, const double *HIN, const double *XIN,
                                   const double *YIN, double *TOUT, std::int64_t *NOUT,
                                   std::int64_t *IOUT, std::int64_t *KOUT,
                                   std::int64_t *ISTAT);

// Results come back only through NLEV and PLEV.
[[gnu::noinline]] void qqpthxcurvepp(const std::int64_t *OPT, const double *P1,
                                     const double *P2, const double *P3, std::int64_t *NLEV,
                                     double *PLEV);

// IUNIT points to 32 bits, KIND and N to 64.
[[gnu::noinline]] void uuwritepsf(const std::int64_t *KIND, const std::int32_t *IUNIT,
                                  const std::int64_t *N, const double *VALS,
                                  const char *NAME);

}  // namespace vornel
