// RANKSORT: the stable insertion sort of a level's enthalpy keys. The rank
// row is kept up to date during each insertion, so no permutation has to
// be worked out afterwards; at most 24 keys make the quadratic cost moot.
#include "curves/ranksort.h"

#include "frame/constants.h"

namespace vornel {

namespace {

// Insertion of A(first..ILAST) into the ordered part before it: the
// insertion point is the first key, from the front, that is greater than
// the key being inserted, and every rank at or past it moves up by one.
void insert_from_the_front(double *A_, std::int64_t IFIRST, std::int64_t first,
                           std::int64_t ILAST, std::int64_t *IPOS_, std::int64_t &MOVED) {
  auto A = [A_](std::int64_t i) -> double & { return A_[i - 1]; };
  auto IPOS = [IPOS_](std::int64_t i) -> std::int64_t & { return IPOS_[i - 1]; };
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

// Keys without a NaN are totally ordered by >, and the part before
// position first ascends: then every insertion keeps A(IFIRST..i-1)
// ascending, the keys greater than v are a run at its end, and the first
// of them, found from the front, is the last one found from the back. The
// elements moved up are exactly those whose ranks the rule raises; which
// input point stands at each position (ORIG) names them without a pass
// over every rank. An ordered level costs one comparison per key.
//
// A NaN key is never moved (no key is greater than it), but once it
// stands in the ordered part the back scan no longer finds the rule's
// place for later keys: the rest of the range is then left to the front
// scan, which takes up the very state the rule has reached there.
bool ordered_prefix(const double *A, std::int64_t IFIRST, std::int64_t first) {
  for (std::int64_t i = IFIRST; i < first; ++i)
    if (A[i - 1] != A[i - 1]) return false;
  for (std::int64_t i = IFIRST + 1; i < first; ++i)
    if (A[i - 2] > A[i - 1]) return false;
  return true;
}

// IPOS(IFIRST..ILAST) = their own positions, as the rule starts; the
// back scan's ORIG (0-based from IFIRST) the same.
void own_positions(std::int64_t IFIRST, std::int64_t ILAST, std::int64_t *IPOS,
                   std::int64_t *ORIG) {
  for (std::int64_t i = IFIRST; i <= ILAST; ++i) {
    IPOS[i - 1] = i;
    ORIG[i - IFIRST] = i;
  }
}

void insert_from_the_back(double *A, std::int64_t IFIRST, std::int64_t first,
                          std::int64_t ILAST, std::int64_t *IPOS, std::int64_t &MOVED) {
  // 0-based positions from here on; ORIG(p) is the input position (1-based)
  // of the key now at p.
  const std::int64_t lo = IFIRST - 1;
  std::int64_t ORIG_[MAXPTS];
  own_positions(IFIRST, ILAST, IPOS, ORIG_);
  auto ORIG = [&ORIG_, lo](std::int64_t p) -> std::int64_t & { return ORIG_[p - lo]; };
  std::int64_t i = first - 1;
  if (i == lo) {
    // The first key of the range has nothing before it and stays.
    if (A[lo] != A[lo]) return insert_from_the_front(A, IFIRST, IFIRST + 1, ILAST, IPOS, MOVED);
    ++i;
  }
  for (; i < ILAST; ++i) {
    const double v = A[i];
    // A key at or above the one before it stays: one test for an ordered
    // level. It fails for a NaN key too, which no key is greater than.
    if (v >= A[i - 1]) continue;
    if (!(A[i - 1] > v)) {
      if (v != v) return insert_from_the_front(A, IFIRST, i + 2, ILAST, IPOS, MOVED);
      continue;
    }
    std::int64_t p = i;
    do {
      A[p] = A[p - 1];
      ORIG(p) = ORIG(p - 1);
      IPOS[ORIG(p) - 1] += 1;
      --p;
    } while (p > lo && A[p - 1] > v);
    A[p] = v;
    ORIG(p) = i + 1;
    IPOS[i] = p + 1;
    MOVED = 1;
  }
}

}  // namespace

// The literal form: every insertion found from the front.
void RANKSORT(Literal, double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED) {
  if (ILAST >= IFIRST)
    for (std::int64_t i = IFIRST; i <= ILAST; ++i) IPOS[i - 1] = i;
  MOVED = 0;
  // Positions before IFIRST are outside the range: nothing can be inserted
  // in front of them, so insertion starts at IFIRST at the earliest.
  const std::int64_t first = ISTART > IFIRST ? ISTART : IFIRST;
  insert_from_the_front(A, IFIRST, first, ILAST, IPOS, MOVED);
}

// The fast form: the back scan wherever it finds the rule's places, and
// the rule's own front scan from where it does not.
void RANKSORT(Fast, double *A, const std::int64_t &IFIRST, const std::int64_t &ISTART,
              const std::int64_t &ILAST, std::int64_t *IPOS, std::int64_t &MOVED) {
  MOVED = 0;
  const std::int64_t first = ISTART > IFIRST ? ISTART : IFIRST;
  // ORIG holds a level.
  if (first <= ILAST && ILAST - IFIRST + 1 <= MAXPTS && ordered_prefix(A, IFIRST, first))
    return insert_from_the_back(A, IFIRST, first, ILAST, IPOS, MOVED);
  if (ILAST >= IFIRST)
    for (std::int64_t i = IFIRST; i <= ILAST; ++i) IPOS[i - 1] = i;
  if (first > ILAST) return;
  insert_from_the_front(A, IFIRST, first, ILAST, IPOS, MOVED);
}

}  // namespace vornel
