// The literal form of every curve-refinement stage (literal_forms.cpp), a
// test-only reference for the library's fast forms.
#pragma once

#include <cstdint>

#include "curves/state.h"

namespace vornel::literal {

// The reference's own working storage; its stages read and write only this.
extern CurveStorage STORAGE;

void screen_window(const CurveArgs &A);
void initialise_outputs(const CurveArgs &A);
void reset_storage();
bool refused_counts(const CurveArgs &A);
void compute_offsets(const CurveArgs &A);
void scan_levels(const CurveArgs &A);
void screen_points(const CurveArgs &A, std::int64_t k);
void reach_rules(std::int64_t k);
void order_points(const CurveArgs &A, std::int64_t k);
void build_working_curve(const CurveArgs &A, std::int64_t k);
void weigh_intervals(std::int64_t k);
void allocate_points(std::int64_t k);
void write_level(const CurveArgs &A, std::int64_t k);

void RANKSORT(double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED);
void UNITSUM(const std::int64_t &n, double *x);

// The whole routine, stage after stage, as the library's entry point runs
// them.
void QQPTHXCURVE(const int64_t *ICTL, const double *TWIN, const int64_t *NPTS,
                 const int64_t *IBUB, const int64_t *IDEW, const void *UNUSED,
                 const double *TIN, const double *HIN, const double *XIN, const double *YIN,
                 double *TOUT, int64_t *NOUT, int64_t *IOUT, int64_t *KOUT, int64_t *ISTAT);

}  // namespace vornel::literal
