// Search for the hardest cases of the level step factor: R whose R^y lies
// closest to a rounding midpoint, for y = 0.5, the double nearest 1/3 and
// 0.25. Built on demand (target pow_hard_search), never by the tests; its
// quad-precision ranking is only a sieve, and every case kept in
// pow_hard_cases.txt is checked against 60 decimal digits by
// test_pow_reference.py.
//
// Scanned: R = 2^e * (1 + k 2^-52) and R = 2^e * (2 - k 2^-52) for every
// exponent e of the doubles and k < 2^10, the neighbourhoods where the
// roots of short significands fall near midpoints. Prints, per exponent,
// the best cases found: "R-bits y distance", the distance in units in the
// last place of the result (0.5 would be a double itself).
#include <quadmath.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

struct Found {
  double distance;
  std::uint64_t bits;
};

// How far R^y is from the nearest midpoint, in units of the result's ulp.
double midpoint_distance(double R, double y) {
  const __float128 v = powq(static_cast<__float128>(R), static_cast<__float128>(y));
  const double r = static_cast<double>(v);
  const __float128 ulp = static_cast<__float128>(from_bits(bits_of(r) + 1)) - r;
  __float128 frac = (v - r) / ulp;
  if (frac < 0) frac = -frac;
  return static_cast<double>(static_cast<__float128>(0.5) - frac);
}

// One case per distance: the same significand pattern at another exponent
// of the same residue gives the same distance and says nothing new.
void keep(std::vector<Found> &best, Found f, std::size_t n) {
  for (const Found &b : best)
    if (b.distance == f.distance) return;
  if (best.size() == n && f.distance >= best.back().distance) return;
  best.push_back(f);
  for (std::size_t i = best.size() - 1; i > 0 && best[i].distance < best[i - 1].distance; --i)
    std::swap(best[i], best[i - 1]);
  if (best.size() > n) best.pop_back();
}

}  // namespace

int main() {
  const double exponents[3] = {0.5, 1.0 / 3.0, 0.25};
  for (double y : exponents) {
    std::vector<Found> best;
    for (int e = -1022; e <= 1023; ++e) {
      const std::uint64_t one = static_cast<std::uint64_t>(e + 1023) << 52;
      for (std::uint64_t k = 1; k < 1024; ++k) {
        for (std::uint64_t b : {one + k, one + (std::uint64_t{1} << 52) - k}) {
          const double R = from_bits(b);
          keep(best, {midpoint_distance(R, y), b}, 12);
        }
      }
    }
    for (const Found &f : best)
      std::printf("%016" PRIx64 " %a %.3e\n", f.bits, y, f.distance);
  }
  return 0;
}
