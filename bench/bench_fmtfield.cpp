// FMTFIELD against std::to_chars in fixed notation with the same number of
// decimals, over the same property-file values (every band of the 14-column
// table, both signs).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "psf/fmtfield.h"

namespace {

// Each value is drawn once, formatted by FMTFIELD, and stored with the number of decimals found in
// that output, so the to_chars loop can be asked for the same precision.
struct Value {
  double x;
  int decimals;  // as FMTFIELD writes it; -1 for scientific notation
};

// Built on the first call and then shared; the fixed seed gives both benchmarks the same 4096
// values, and both fetch them before their timed loops.
const std::vector<Value> &values() {
  static const std::vector<Value> v = [] {
    std::vector<Value> out;
    std::mt19937_64 rng(7);
    // Uniform in the logarithm, so that each decade from 1e-5 to 1e10 is drawn about equally
    // often.
    std::uniform_real_distribution<double> e(std::log(1.0e-5), std::log(1.0e10));
    for (int i = 0; i < 4096; ++i) {
      double x = std::exp(e(rng));
      if (i % 2) x = -x;
      char f[14];
      std::int64_t c = 0;
      vornel::FMTFIELD(2, 1, x, f, c);
      const char *end = f + 14;
      const char *dot = static_cast<const char *>(std::memchr(f, '.', 14));
      const bool sci = std::memchr(f, 'E', 14) != nullptr;
      // The decimals run from the point to the end of the 14 columns: a point at index 7 gives 14
      // - 7 - 1 = 6.
      out.push_back({x, sci ? -1 : static_cast<int>(end - dot - 1)});
    }
    return out;
  }();
  return v;
}

void BM_FMTFIELD(benchmark::State &state) {
  const std::vector<Value> &v = values();
  char f[14];
  std::int64_t count = 0;
  for (auto _ : state) {
    for (const Value &x : v) {
      vornel::FMTFIELD(2, 1, x.x, f, count);
      benchmark::DoNotOptimize(f);
    }
  }
  // One iteration formats the whole table, so the rate is per value.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_FMTFIELD);

void BM_to_chars_fixed(benchmark::State &state) {
  const std::vector<Value> &v = values();
  char f[32];
  for (auto _ : state) {
    for (const Value &x : v) {
      const auto r = x.decimals < 0
                         ? std::to_chars(f, f + sizeof f, x.x, std::chars_format::scientific, 6)
                         : std::to_chars(f, f + sizeof f, x.x, std::chars_format::fixed, x.decimals);
      benchmark::DoNotOptimize(r.ptr);
      benchmark::DoNotOptimize(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_to_chars_fixed);

}  // namespace
