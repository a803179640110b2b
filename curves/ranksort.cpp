// RANKSORT: the stable insertion sort of a level's enthalpy keys. The rank
// row is kept up to date during each insertion, so no permutation has to
// be worked out afterwards; at most 24 keys make the quadratic cost moot.
#include "curves/ranksort.h"

namespace vornel {

void RANKSORT(double *A_, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS_, std::int64_t &MOVED) {
  auto A = [A_](std::int64_t i) -> double & { return A_[i - 1]; };
  auto IPOS = [IPOS_](std::int64_t i) -> std::int64_t & { return IPOS_[i - 1]; };

  if (ILAST >= IFIRST)
    for (std::int64_t i = IFIRST; i <= ILAST; ++i) IPOS(i) = i;

  MOVED = 0;
  // Positions before IFIRST are outside the range: nothing can be inserted
  // in front of them, so insertion starts at IFIRST at the earliest.
  const std::int64_t first = ISTART > IFIRST ? ISTART : IFIRST;
  for (std::int64_t i = first; i <= ILAST; ++i) {
    const double v = A(i);
    // Insert only in front of a strictly greater key, so that equal keys
    // keep their input order.
    std::int64_t p = IFIRST;
    while (p <= i - 1 && !(A(p) > v)) ++p;
    if (p > i - 1) continue;

    for (std::int64_t q = i; q >= p + 1; --q) A(q) = A(q - 1);
    A(p) = v;
    for (std::int64_t q = IFIRST; q <= i - 1; ++q)
      if (IPOS(q) >= p) IPOS(q) = IPOS(q) + 1;
    IPOS(i) = p;
    MOVED = 1;
  }
}

}  // namespace vornel
