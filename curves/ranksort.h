#pragma once

#include <cstdint>

#include "curves/forms.h"

namespace vornel {

// Stable insertion sort of A(IFIRST..ILAST), positions IFIRST..ISTART-1
// taken as already in order. IPOS(q) ends as the final position of the
// element that stood at q when the call began; MOVED is 1 when any element
// moved. Arrays point at element 1. The literal form finds each insertion
// from the front, as the rule states it; the fast one from the back where
// that finds the same place.
void RANKSORT(Literal, double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED);
void RANKSORT(Fast, double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED);

}  // namespace vornel
