// Fuzz target for QQPTHXCURVEPP: any mode, limit, count and pressures.
// PLEV is exactly five slots wide; the result is compared with a plain
// transcription of the level rule whenever no pressure is a NaN (where
// "the largest pressure" has no single meaning).
//
// Input: OPT(1) from {0, 1, 2, -1, 2^32 + 1}, OPT(2) (-3..8), NLEV
// (-3..9, or a huge value), P1, P2, P3.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "fuzz/harness.h"
#include "levels/exact_pow.h"
#include "vornel/vornel.h"

namespace {

using fuzz::Guarded;

const std::int64_t MODES[5] = {0, 1, 2, -1, (std::int64_t{1} << 32) + 1};
const std::int64_t HUGE_COUNTS[4] = {INT64_MAX, INT64_MIN, 1000, -1000};

double larger(double a, double b) { return a > b ? a : b; }
double smaller(double a, double b) { return a < b ? a : b; }

// The rule as written, with the documented cap of a fixed count at 5, a
// pressure that is not finite taken as not supplied (0), and the library's
// correctly rounded power (the platform's may differ in the last bit, the
// levels may not).
void reference(const std::int64_t *OPT, double P1, double P2, double P3, std::int64_t &NLEV, double *PLEV) {
  if (!std::isfinite(P1)) P1 = 0.0;
  if (!std::isfinite(P2)) P2 = 0.0;
  if (!std::isfinite(P3)) P3 = 0.0;
  const double PMAX = larger(larger(P1, P2), P3);
  const double M12 = larger(P1, P2);
  double TOP = PMAX < 0.1 ? 1000000.0 : PMAX;
  if (M12 < 0.1) TOP = TOP + 50000.0;
  double LOW;
  if (PMAX < 0.1) {
    LOW = 200000.0;
  } else {
    LOW = larger(0.95 * TOP, TOP - 50000.0);
    for (double P : {P1, P2, P3})
      if (P > 0.1 && P < LOW) LOW = P;
  }
  const double R = LOW / TOP;
  const double G = smaller(0.95, (0.2 * TOP) / 5000000.0 + 0.7);
  std::int64_t n;
  if (OPT[0] == 1 && NLEV != 0) n = NLEV;
  else if (OPT[0] == 1) n = 2;
  else if (PMAX < 0.1) n = 2;
  else {
    const double G2 = G * G, G3 = G * G2;
    n = R < G3 ? 5 : R < G2 ? 4 : R < G ? 3 : 2;
  }
  if (OPT[1] > 0 && OPT[1] < n) n = OPT[1];
  if (n > 5) n = 5;
  NLEV = n;
  const double F = n >= 3 ? vornel::exact_pow(R, 1.0 / static_cast<double>(n - 1)) : R;
  for (int k = 0; k < 5; ++k) PLEV[k] = 1.0e-20;
  PLEV[0] = TOP;
  for (std::int64_t k = 2; k <= n; ++k) PLEV[k - 1] = PLEV[k - 2] * F;
}

struct Call {
  Guarded<std::int64_t> OPT{2};
  Guarded<double> P1{1}, P2{1}, P3{1};
  Guarded<std::int64_t> NLEV{1};
  Guarded<double> PLEV{5};
  void run() { QQPTHXCURVEPP(OPT.data(), P1.data(), P2.data(), P3.data(), NLEV.data(), PLEV.data()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input in(data, size);
  Call c;
  c.OPT[0] = MODES[in.count(0, 4)];
  c.OPT[1] = in.count_or_extreme(-3, 8);
  const std::int64_t pick = in.count(0, 15);
  const std::int64_t nlev_in = pick < 13 ? pick - 3 : HUGE_COUNTS[in.count(0, 3)];
  const double p1 = in.real(), p2 = in.real(), p3 = in.real();
  const std::uint8_t pattern = in.byte();

  auto prepare = [&](std::uint8_t fill) {
    *c.P1.data() = p1;
    *c.P2.data() = p2;
    *c.P3.data() = p3;
    c.NLEV[0] = nlev_in;
    std::memset(c.PLEV.data(), fill, c.PLEV.bytes());
  };
  prepare(pattern);
  c.run();
  const std::int64_t nlev_out = c.NLEV[0];
  double plev[5];
  std::memcpy(plev, c.PLEV.data(), sizeof plev);

  FUZZ_CHECK(fuzz::same_bits(c.P1[0], p1) && fuzz::same_bits(c.P2[0], p2) && fuzz::same_bits(c.P3[0], p3));
  if (c.OPT[0] == 1 && nlev_in < 0) {
    FUZZ_CHECK(nlev_out == nlev_in);
  } else {
    FUZZ_CHECK(nlev_out >= 1 && nlev_out <= 5);
  }
  const std::int64_t filled = nlev_out < 1 ? 1 : nlev_out;
  for (std::int64_t k = filled; k < 5; ++k) FUZZ_CHECK(fuzz::same_bits(plev[k], 1.0e-20));

  // Every pressure, finite or not, against the rule; the levels are finite
  // and positive.
  {
    std::int64_t ref_nlev = nlev_in;
    double ref_plev[5];
    reference(c.OPT.data(), p1, p2, p3, ref_nlev, ref_plev);
    FUZZ_CHECK(ref_nlev == nlev_out);
    FUZZ_CHECK(fuzz::same(ref_plev, plev, 5));
    for (std::int64_t k = 0; k < (filled < 5 ? filled : 5); ++k) FUZZ_CHECK(std::isfinite(plev[k]) && plev[k] > 0.0);
  }

  // A different call, then the same one again into other garbage.
  {
    Call other;
    other.OPT[0] = 0;
    other.OPT[1] = 0;
    other.P1[0] = 1.0e6;
    other.P2[0] = 1.0e5;
    other.P3[0] = 0.0;
    other.NLEV[0] = 0;
    other.run();
  }
  prepare(static_cast<std::uint8_t>(~pattern));
  c.run();
  FUZZ_CHECK(c.NLEV[0] == nlev_out);
  FUZZ_CHECK(fuzz::same(c.PLEV.data(), plev, 5));
  return 0;
}
