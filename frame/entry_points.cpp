// The three exported routines: each runs its body in the IEEE default
// environment and gives the caller back its own (frame/fp_guard.h). These
// wrappers must stay free of floating-point operations.
#include "frame/fp_guard.h"
#include "frame/routines.h"
#include "vornel/vornel.h"

extern "C" void QQPTHXCURVE(const int64_t *ICTL, const double *TWIN, const int64_t *NPTS,
                            const int64_t *IBUB, const int64_t *IDEW, const void *UNUSED,
                            const double *TIN, const double *HIN, const double *XIN,
                            const double *YIN, double *TOUT, int64_t *NOUT, int64_t *IOUT,
                            int64_t *KOUT, int64_t *ISTAT) {
  vornel::FpState caller;
  vornel::fp_enter(caller);
  vornel::qqpthxcurve(ICTL, TWIN, NPTS, IBUB, IDEW, UNUSED, TIN, HIN, XIN, YIN, TOUT, NOUT,
                      IOUT, KOUT, ISTAT);
  vornel::fp_leave(caller);
}

extern "C" void QQPTHXCURVEPP(const int64_t *OPT, const double *P1, const double *P2,
                              const double *P3, int64_t *NLEV, double *PLEV) {
  vornel::FpState caller;
  vornel::fp_enter(caller);
  vornel::qqpthxcurvepp(OPT, P1, P2, P3, NLEV, PLEV);
  vornel::fp_leave(caller);
}

extern "C" void UUWRITEPSF(const int64_t *KIND, const int32_t *IUNIT, const int64_t *N,
                           const double *VALS, const char *NAME) {
  vornel::FpState caller;
  vornel::fp_enter(caller);
  vornel::uuwritepsf(KIND, IUNIT, N, VALS, NAME);
  vornel::fp_leave(caller);
}
