// Curve refinement entry point (outputs only, the stages follow).
#include "frame/constants.h"
#include "vornel/vornel.h"

extern "C" void QQPTHXCURVE(const int64_t *, const double *, const int64_t *,
                            const int64_t *, const int64_t *, const void *,
                            const double *, const double *, const double *,
                            const double *, double *TOUT, int64_t *NOUT,
                            int64_t *IOUT, int64_t *KOUT, int64_t *ISTAT) {
  using namespace vornel;
  for (std::int64_t i = 0; i < MAXOUT; ++i) {
    TOUT[i] = UNDEFINED;
    IOUT[i] = 0;
    KOUT[i] = 0;
  }
  for (std::int64_t k = 0; k < MAXLEV; ++k) NOUT[k] = 0;
  for (int i = 0; i < 10; ++i) ISTAT[i] = 0;
  ISTAT[2] = 2;
}
