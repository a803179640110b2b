// Nanoseconds per QQPTHXCURVE call for three flash tables: the six-point
// screening example, five realistic mixture levels of 20 points, and five
// coarse levels of 6 points (the most new points per call).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/tables.h"
#include "vornel/vornel.h"

namespace {

using bench::Table;
using bench::mixture;
using bench::worked_six;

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
