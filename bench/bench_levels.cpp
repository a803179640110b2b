// QQPTHXCURVEPP with its correctly rounded step factor beside the same
// rule on the platform's pow (the routine as it was), over 1024 pressure
// pairs whose ratios give five, four and three levels; and the power
// function itself against pow, per exponent.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/levels_platform_pow.h"
#include "frame/ordered.h"
#include "levels/exact_pow.h"
#include "vornel/vornel.h"

namespace {

struct Pressures {
  double P1, P2;
};

// Tops from 1e5 to 1e7, bottoms from 2% to 80% of the top (five levels
// mostly), or with four levels only: the exponent 1/3, the slowest.
std::vector<Pressures> pressures(bool four_levels = false) {
  std::vector<Pressures> v;
  std::uint64_t s = 0x2545f4914f6cdd1d;
  for (int i = 0; i < 1024; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    const double top = 1e5 + static_cast<double>(s % 9900000);
    const double draw = static_cast<double>((s >> 24) % 1000) / 1000.0;
    if (four_levels) {
      // Between G^3 and G^2 for this top.
      const double G = std::fmin(0.95, (0.2 * top) / 5000000.0 + 0.7);
      v.push_back({top, top * (G * G * G + (G * G - G * G * G) * (0.01 + 0.98 * draw))});
    } else {
      v.push_back({top, top * (0.02 + 0.78 * draw)});
    }
  }
  return v;
}

template <void (*Levels)(const std::int64_t *, const double *, const double *,
                         const double *, std::int64_t *, double *)>
void BM_levels(benchmark::State &state) {
  const std::vector<Pressures> p = pressures(state.range(0) == 4);
  const std::int64_t OPT[2] = {0, 0};
  const double P3 = 0.0;
  double PLEV[5];
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t NLEV = 0;
    Levels(OPT, &p[i].P1, &p[i].P2, &P3, &NLEV, PLEV);
    benchmark::DoNotOptimize(PLEV);
    i = (i + 1) & 1023;
  }
}
// Argument 0: the mixed pressures; 4: four levels every call.
BENCHMARK(BM_levels<QQPTHXCURVEPP>)->Name("QQPTHXCURVEPP/exact_pow")->Arg(0)->Arg(4);
BENCHMARK(BM_levels<vornel_bench::levels_on_platform_pow>)->Name("QQPTHXCURVEPP/platform_pow")->Arg(0)->Arg(4);

template <bool Exact>
void BM_power(benchmark::State &state) {
  const double y = 1.0 / static_cast<double>(state.range(0));
  std::vector<double> R;
  for (const Pressures &p : pressures()) R.push_back(p.P2 / p.P1);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Exact ? vornel::exact_pow(R[i], y) : std::pow(R[i], y));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_power<true>)->Name("power/exact_pow")->Arg(2)->Arg(3)->Arg(4);
BENCHMARK(BM_power<false>)->Name("power/platform_pow")->Arg(2)->Arg(3)->Arg(4);

}  // namespace
