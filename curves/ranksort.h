#pragma once

#include <cstdint>

namespace vornel {

// Stable insertion sort of A(IFIRST..ILAST), positions IFIRST..ISTART-1
// taken as already in order. IPOS(q) ends as the final position of the
// element that stood at q when the call began; MOVED is 1 when any element
// moved. Arrays point at element 1.
void RANKSORT(double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED);

namespace literal {
// The same sort, each insertion found from the front as the rule states it.
void RANKSORT(double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED);
}  // namespace literal

}  // namespace vornel
