// Nanoseconds per QQPTHXCURVE call for three flash tables: the six-point
// screening example, five realistic mixture levels of 20 points, and five
// coarse levels of 6 points (the most new points per call).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vornel/vornel.h"

namespace {

struct Table {
  std::int64_t ICTL[4] = {};
  double TWIN[10] = {};
  std::vector<std::int64_t> NPTS, IBUB, IDEW;
  std::vector<double> TIN, HIN, XIN, YIN;
};

// A wide-boiling mixture at level k: liquid, then two-phase between the
// bubble and dew temperatures, then vapour; enthalpy rises with sensible
// heat and with the vaporised fraction.
void add_level(Table &t, int k, int n) {
  const double tbub = 320.0 + 6.0 * k, tdew = 365.0 + 6.0 * k;
  std::int64_t bub = 0, dew = 0;
  for (int i = 0; i < n; ++i) {
    double T = 300.0 + 100.0 * i / (n - 1);
    if (bub == 0 && T >= tbub) { T = tbub; bub = i + 1; }
    if (dew == 0 && T >= tdew) { T = tdew; dew = i + 1; }
    const double f = (T - tbub) / (tdew - tbub);
    const double X = f <= 0.0 ? 0.0 : f >= 1.0 ? 1.0 : std::pow(f, 1.5);
    t.TIN.push_back(T);
    t.HIN.push_back(2500.0 * T + 300000.0 * X);
    t.XIN.push_back(X);
    t.YIN.push_back(0.0);
  }
  t.NPTS.push_back(n);
  t.IBUB.push_back(bub);
  t.IDEW.push_back(dew);
}

Table mixture(int levels, int n) {
  Table t;
  t.ICTL[0] = levels;
  t.ICTL[1] = 24;
  t.ICTL[2] = t.ICTL[3] = 3;
  t.TWIN[0] = 300.0;
  t.TWIN[1] = 400.0;
  for (int k = 0; k < levels; ++k) add_level(t, k, n);
  return t;
}

Table worked_six() {
  Table t;
  t.ICTL[0] = 1;
  t.ICTL[1] = 12;
  t.ICTL[2] = t.ICTL[3] = 3;
  t.TWIN[0] = 300.0;
  t.TWIN[1] = 400.0;
  t.NPTS = {6};
  t.IBUB = {2};
  t.IDEW = {5};
  t.TIN = {310.0, 330.0, 330.2, 0.05, 360.0, 380.0};
  t.HIN = {1000.0, 1400.0, 1420.0, 1500.0, 3000.0, 2000.0};
  t.XIN = {0.0, 0.0, 0.05, 0.5, 1.0, 1.0};
  t.YIN = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  return t;
}

void run(benchmark::State &state, const Table &t) {
  double TOUT[120];
  std::int64_t NOUT[5], IOUT[120], KOUT[120], ISTAT[10];
  for (auto _ : state) {
    QQPTHXCURVE(t.ICTL, t.TWIN, t.NPTS.data(), t.IBUB.data(), t.IDEW.data(), nullptr,
                t.TIN.data(), t.HIN.data(), t.XIN.data(), t.YIN.data(), TOUT, NOUT, IOUT,
                KOUT, ISTAT);
    benchmark::DoNotOptimize(TOUT);
    benchmark::ClobberMemory();
  }
  std::int64_t total = 0;
  for (std::int64_t n : NOUT) total += n;
  state.counters["points"] = static_cast<double>(total);
}

void BM_WorkedSix(benchmark::State &state) { run(state, worked_six()); }
void BM_FiveLevels20(benchmark::State &state) { run(state, mixture(5, 20)); }
void BM_FiveLevels6(benchmark::State &state) { run(state, mixture(5, 6)); }

BENCHMARK(BM_WorkedSix);
BENCHMARK(BM_FiveLevels20);
BENCHMARK(BM_FiveLevels6);

}  // namespace
