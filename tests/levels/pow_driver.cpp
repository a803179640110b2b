// Reads "R y" pairs, each the 16 hexadecimal digits of a double's bits, one
// pair a line, and prints the bits of exact_pow(R, y) a line each: the
// library side of the differential runs against the decimal reference.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "levels/exact_pow.h"

int main() {
  std::uint64_t rb, yb;
  while (std::scanf("%" SCNx64 " %" SCNx64, &rb, &yb) == 2) {
    double R, y;
    std::memcpy(&R, &rb, sizeof R);
    std::memcpy(&y, &yb, sizeof y);
    const double z = vornel::exact_pow(R, y);
    std::uint64_t zb;
    std::memcpy(&zb, &z, sizeof zb);
    std::printf("%016" PRIx64 "\n", zb);
  }
  return 0;
}
