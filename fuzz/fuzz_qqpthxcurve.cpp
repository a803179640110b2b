// Fuzz target for QQPTHXCURVE: a host's flash table as it may really come,
// with counts beyond the limits, garbage bubble and dew positions and any
// real at all, passed in arrays of exactly their documented extents.
//
// Input: NLEV (-2..7), NTARGET (-5..40 or extreme), ICTL(3), ICTL(4) (0..6), one byte
// for the output fill pattern, TWIN(1..10); per level NPTS (-2..30), IBUB
// and IDEW (-3..30 or extreme); then per point of an accepted call T, H, X, Y.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/harness.h"
#include "vornel/vornel.h"

namespace {

using fuzz::Guarded;

struct Call {
  Guarded<std::int64_t> ICTL{4};
  Guarded<double> TWIN{10};
  Guarded<std::int64_t> NPTS, IBUB, IDEW;
  Guarded<double> TIN, HIN, XIN, YIN;
  Guarded<unsigned char> UNUSED{0};
  Call(std::int64_t nlev, std::int64_t ntot)
      : NPTS(nlev), IBUB(nlev), IDEW(nlev), TIN(ntot), HIN(ntot), XIN(ntot), YIN(ntot) {}
};

struct Outputs {
  Guarded<double> TOUT{120};
  Guarded<std::int64_t> NOUT{5}, IOUT{120}, KOUT{120}, ISTAT{10};

  // Outputs start as garbage: whatever the routine leaves unwritten shows.
  void scribble(std::uint8_t pattern) {
    std::memset(TOUT.data(), pattern, TOUT.bytes());
    std::memset(NOUT.data(), pattern ^ 0x5a, NOUT.bytes());
    std::memset(IOUT.data(), pattern ^ 0x33, IOUT.bytes());
    std::memset(KOUT.data(), pattern ^ 0x0f, KOUT.bytes());
    std::memset(ISTAT.data(), pattern ^ 0x77, ISTAT.bytes());
  }
  bool same_as(const Outputs &o) const {
    return fuzz::same(TOUT.data(), o.TOUT.data(), 120) && fuzz::same(NOUT.data(), o.NOUT.data(), 5) &&
           fuzz::same(IOUT.data(), o.IOUT.data(), 120) && fuzz::same(KOUT.data(), o.KOUT.data(), 120) &&
           fuzz::same(ISTAT.data(), o.ISTAT.data(), 10);
  }
};

void run(Call &c, Outputs &o) {
  QQPTHXCURVE(c.ICTL.data(), c.TWIN.data(), c.NPTS.data(), c.IBUB.data(), c.IDEW.data(),
              c.UNUSED.data(), c.TIN.data(), c.HIN.data(), c.XIN.data(), c.YIN.data(),
              o.TOUT.data(), o.NOUT.data(), o.IOUT.data(), o.KOUT.data(), o.ISTAT.data());
}

// A different call between two identical ones, filling every level and
// every working position: the six points of a water-like level, then four
// full levels of 24 points crossing from liquid to vapour.
void other_call() {
  Call c(5, 6 + 4 * 24);
  const std::int64_t ictl[4] = {5, 24, 1, 5};
  const double twin[10] = {300.0, 400.0, 250.0, 0, 450.0, 0, 0, 0, 0, 0};
  const double t[6] = {310.0, 330.0, 330.2, 0.05, 360.0, 380.0};
  const double h[6] = {1000.0, 1400.0, 1420.0, 1500.0, 3000.0, 2000.0};
  const double x[6] = {0.0, 0.0, 0.05, 0.5, 1.0, 1.0};
  std::memcpy(c.ICTL.data(), ictl, sizeof ictl);
  std::memcpy(c.TWIN.data(), twin, sizeof twin);
  c.NPTS[0] = 6;
  c.IBUB[0] = 2;
  c.IDEW[0] = 5;
  for (int i = 0; i < 6; ++i) {
    c.TIN[i] = t[i];
    c.HIN[i] = h[i];
    c.XIN[i] = x[i];
    c.YIN[i] = 0.01;
  }
  for (int k = 1; k < 5; ++k) {
    c.NPTS[k] = 24;
    c.IBUB[k] = 10;
    c.IDEW[k] = 14;
    for (int j = 0; j < 24; ++j) {
      const int g = 6 + 24 * (k - 1) + j;
      c.TIN[g] = 300.0 + 4.0 * j + k;
      c.HIN[g] = 1000.0 + 150.0 * j * (j < 12 ? 1 : 3);
      c.XIN[g] = j < 10 ? 0.0 : j < 14 ? (j - 9) * 0.2 : 1.0;
      c.YIN[g] = 0.002 * k;
    }
  }
  Outputs o;
  o.scribble(0xee);
  run(c, o);
}

// One ordinary level of three liquid points.
void small_call() {
  Call c(1, 3);
  const std::int64_t ictl[4] = {1, 6, 1, 1};
  const double twin[10] = {290.0, 340.0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(c.ICTL.data(), ictl, sizeof ictl);
  std::memcpy(c.TWIN.data(), twin, sizeof twin);
  c.NPTS[0] = 3;
  c.IBUB[0] = 0;
  c.IDEW[0] = 0;
  const double t[3] = {300.0, 310.0, 330.0}, h[3] = {1000.0, 1100.0, 1150.0};
  for (int i = 0; i < 3; ++i) {
    c.TIN[i] = t[i];
    c.HIN[i] = h[i];
    c.XIN[i] = 0.0;
    c.YIN[i] = 0.0;
  }
  Outputs o;
  o.scribble(0x11);
  run(c, o);
}

bool is_nan(double v) { return v != v; }

// Whether a point can shape the curve at all: a temperature from 0.1 to
// 1e30 and an enthalpy key below 1e19, neither a NaN. The other screening
// rules drop further points; none lets one of these through.
bool usable(double t, double h) { return !is_nan(t) && !is_nan(h) && t >= 0.1 && t <= 1.0e30 && h < 1.0e19; }

void check_initial_outputs(const Outputs &o, std::int64_t istat1, std::int64_t istat2) {
  for (int i = 0; i < 120; ++i) {
    FUZZ_CHECK(fuzz::same_bits(o.TOUT[i], 1.0e-20));
    FUZZ_CHECK(o.IOUT[i] == 0);
    FUZZ_CHECK(o.KOUT[i] == 0);
  }
  for (int k = 0; k < 5; ++k) FUZZ_CHECK(o.NOUT[k] == 0);
  FUZZ_CHECK(o.ISTAT[0] == istat1);
  FUZZ_CHECK(o.ISTAT[1] == istat2);
  FUZZ_CHECK(o.ISTAT[2] == 2);
}

// The status codes of the level scan, transcribed: phase change from the
// bubble and dew points and the two-phase points, the second fraction and
// its size. Used only for inputs without a NaN anywhere.
void expected_status(const double *twin, std::int64_t NLEV, const std::vector<std::int64_t> &npts,
                     const std::vector<std::int64_t> &ibub, const std::vector<std::int64_t> &idew,
                     const std::vector<double> &tin, const std::vector<double> &xin, const std::vector<double> &yin,
                     std::int64_t *istat) {
  double tw[10];
  for (int i = 0; i < 10; ++i) tw[i] = twin[i] > 1.0e30 ? 1.0e-20 : twin[i];
  const double lo = tw[0] < tw[1] ? tw[0] : tw[1], hi = tw[0] < tw[1] ? tw[1] : tw[0];
  const double m = (lo + hi) * 0.5;
  const double TLO = lo < m - 1.0 ? lo : m - 1.0, THI = hi > m + 1.0 ? hi : m + 1.0;
  double TLO2 = 1.0e-20, THI2 = 1.0e-20;
  if (tw[4] > 0.1 && tw[2] > 0.1) {
    TLO2 = tw[2] < tw[4] ? tw[2] : tw[4];
    THI2 = tw[2] < tw[4] ? tw[4] : tw[2];
  }
  if (TLO2 < 0.1) TLO2 = TLO;
  if (THI2 < 0.1) THI2 = THI;
  std::int64_t NPH = 0, NY = 0, off = 0;
  double YMAX = 0.0;
  for (std::int64_t k = 0; k < NLEV; ++k) {
    if (npts[k] <= 0) continue;
    bool phase = false, hasy = false;
    double TBUB = 0.0;
    for (std::int64_t j = 1; j <= npts[k]; ++j) {
      const std::int64_t g = off + j - 1;
      const double T = tin[g];
      if (j == ibub[k]) {
        TBUB = T;
        if (TLO2 - 0.001 <= T && T <= THI2 + 0.001) phase = true;
      }
      if (j == idew[k] && T >= TLO2 - 0.001 && TBUB <= THI2 + 0.001) phase = true;
      if (1.0e-6 < xin[g] && xin[g] < 0.999999) phase = true;
      if (yin[g] > 1.0e-6) {
        hasy = true;
        YMAX = YMAX > yin[g] ? YMAX : yin[g];
      }
    }
    NPH += phase;
    NY += hasy;
    off += npts[k];
  }
  istat[0] = NPH == NLEV ? 1 : NPH > 0 ? 2 : 0;
  istat[1] = NY == NLEV ? 1 : NY > 0 ? 2 : 0;
  istat[2] = NY == NLEV && YMAX > 0.005 ? 1 : YMAX <= 0.005 ? 2 : 0;
}

bool any_nan(const double *v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (v[i] != v[i]) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::int64_t NLEV = in.count(-2, 7);
  const std::int64_t NTARGET = in.count_or_extreme(-5, 40);
  const std::int64_t IC3 = in.count(0, 6);
  const std::int64_t IC4 = in.count(0, 6);
  const std::uint8_t pattern = in.byte();
  double twin[10];
  for (double &v : twin) v = in.real();

  const std::int64_t nlev = NLEV < 0 ? 0 : NLEV;
  std::vector<std::int64_t> npts(nlev), ibub(nlev), idew(nlev);
  bool refused = NLEV < 0 || NLEV > 5;
  std::int64_t ntot = 0;
  for (std::int64_t k = 0; k < nlev; ++k) {
    npts[k] = in.count(-2, 30);
    ibub[k] = in.count_or_extreme(-3, 30);
    idew[k] = in.count_or_extreme(-3, 30);
    if (npts[k] < 0 || npts[k] > 24) refused = true;
    ntot += npts[k];
  }
  // A refused call gets empty point arrays: it must read none of them.
  if (refused) ntot = 0;

  Call c(nlev, ntot);
  c.ICTL[0] = NLEV;
  c.ICTL[1] = NTARGET;
  c.ICTL[2] = IC3;
  c.ICTL[3] = IC4;
  std::memcpy(c.TWIN.data(), twin, sizeof twin);
  for (std::int64_t k = 0; k < nlev; ++k) {
    c.NPTS[k] = npts[k];
    c.IBUB[k] = ibub[k];
    c.IDEW[k] = idew[k];
  }
  for (std::int64_t g = 0; g < ntot; ++g) {
    c.TIN[g] = in.real();
    c.HIN[g] = in.real();
    c.XIN[g] = in.real();
    c.YIN[g] = in.real();
  }
  const std::vector<double> tin(c.TIN.data(), c.TIN.data() + ntot), hin(c.HIN.data(), c.HIN.data() + ntot),
      xin(c.XIN.data(), c.XIN.data() + ntot), yin(c.YIN.data(), c.YIN.data() + ntot);

  if (std::getenv("FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "QQPTHXCURVE ICTL=(%lld, %lld, %lld, %lld) TWIN=", static_cast<long long>(NLEV),
                 static_cast<long long>(NTARGET), static_cast<long long>(IC3), static_cast<long long>(IC4));
    for (double v : twin) std::fprintf(stderr, " %.17g", v);
    std::fprintf(stderr, "\n");
    for (std::int64_t k = 0; k < nlev; ++k)
      std::fprintf(stderr, " level %lld: NPTS=%lld IBUB=%lld IDEW=%lld\n", static_cast<long long>(k + 1),
                   static_cast<long long>(npts[k]), static_cast<long long>(ibub[k]), static_cast<long long>(idew[k]));
    for (std::int64_t g = 0; g < ntot; ++g)
      std::fprintf(stderr, "  point %lld: T=%.17g H=%.17g X=%.17g Y=%.17g\n", static_cast<long long>(g + 1),
                   tin[g], hin[g], xin[g], yin[g]);
  }
  Outputs first;
  first.scribble(pattern);
  run(c, first);

  // Inputs are read only.
  FUZZ_CHECK(c.ICTL[0] == NLEV && c.ICTL[1] == NTARGET && c.ICTL[2] == IC3 && c.ICTL[3] == IC4);
  FUZZ_CHECK(fuzz::same(c.TWIN.data(), twin, 10));
  FUZZ_CHECK(fuzz::same(c.NPTS.data(), npts.data(), nlev));
  FUZZ_CHECK(fuzz::same(c.IBUB.data(), ibub.data(), nlev));
  FUZZ_CHECK(fuzz::same(c.IDEW.data(), idew.data(), nlev));
  FUZZ_CHECK(fuzz::same(c.TIN.data(), tin.data(), ntot) && fuzz::same(c.HIN.data(), hin.data(), ntot) &&
             fuzz::same(c.XIN.data(), xin.data(), ntot) && fuzz::same(c.YIN.data(), yin.data(), ntot));

  const Outputs &o = first;
  for (int i = 3; i < 10; ++i) FUZZ_CHECK(o.ISTAT[i] == 0);

  if (refused) {
    check_initial_outputs(o, 0, 0);
  } else if (NLEV == 0) {
    check_initial_outputs(o, 1, 1);
  } else {
    for (int i = 0; i < 3; ++i) FUZZ_CHECK(o.ISTAT[i] >= 0 && o.ISTAT[i] <= 2);
    if (!any_nan(twin, 10) && !any_nan(tin.data(), tin.size()) && !any_nan(hin.data(), hin.size()) &&
        !any_nan(xin.data(), xin.size()) && !any_nan(yin.data(), yin.size())) {
      std::int64_t want[3];
      expected_status(twin, NLEV, npts, ibub, idew, tin, xin, yin, want);
      if (want[0] != o.ISTAT[0] || want[1] != o.ISTAT[1] || want[2] != o.ISTAT[2]) {
        std::fprintf(stderr, "ISTAT (%lld, %lld, %lld), expected (%lld, %lld, %lld)\n",
                     static_cast<long long>(o.ISTAT[0]), static_cast<long long>(o.ISTAT[1]),
                     static_cast<long long>(o.ISTAT[2]), static_cast<long long>(want[0]),
                     static_cast<long long>(want[1]), static_cast<long long>(want[2]));
        fuzz::fail("status codes");
      }
    }
    std::int64_t total = 0;
    for (std::int64_t k = 0; k < 5; ++k) {
      FUZZ_CHECK(o.NOUT[k] >= 0 && o.NOUT[k] <= 24);
      if (k >= NLEV) FUZZ_CHECK(o.NOUT[k] == 0);
      total += o.NOUT[k];
    }
    FUZZ_CHECK(total <= 120);

    std::vector<bool> used(static_cast<std::size_t>(ntot) + 1, false);
    std::int64_t pos = 0, off = 0;
    for (std::int64_t k = 0; k < NLEV; ++k) {
      for (std::int64_t m = 0; m < o.NOUT[k]; ++m, ++pos) {
        const std::int64_t g = o.IOUT[pos];
        FUZZ_CHECK(o.KOUT[pos] >= 0 && o.KOUT[pos] <= 5);
        FUZZ_CHECK(g >= 0 && g <= ntot);
        if (g == 0) continue;
        // A repeated input point belongs to this level, is repeated once,
        // carries its own temperature, and is one that screening lets by.
        FUZZ_CHECK(g > off && g <= off + npts[k]);
        FUZZ_CHECK(!used[g]);
        used[g] = true;
        FUZZ_CHECK(fuzz::same_bits(o.TOUT[pos], tin[g - 1]));
        FUZZ_CHECK(usable(tin[g - 1], hin[g - 1]));
      }
      // A level with no usable point returns nothing, reach points included.
      bool any = false;
      for (std::int64_t j = 0; j < npts[k]; ++j) any = any || usable(tin[off + j], hin[off + j]);
      if (!any) FUZZ_CHECK(o.NOUT[k] == 0);
      off += npts[k];
    }
    for (std::int64_t i = total; i < 120; ++i) {
      FUZZ_CHECK(fuzz::same_bits(o.TOUT[i], 1.0e-20));
      FUZZ_CHECK(o.IOUT[i] == 0);
      FUZZ_CHECK(o.KOUT[i] == 0);
    }
  }

  // The same call after a different one, into differently scribbled
  // outputs, gives the same bits. One input in eight has the different call
  // fill every level (it is slow).
  if ((pattern & 7) == 0) other_call();
  else small_call();
  Outputs second;
  second.scribble(static_cast<std::uint8_t>(~pattern));
  run(c, second);
  FUZZ_CHECK(second.same_as(first));
  return 0;
}
