// The power function of the step factor against the C library's pow, on
// the same R for each exponent (the three the levels use), and
// QQPTHXCURVEPP with 3, 4 and 5 levels beside the same rule on pow.
//
//   bench_pow [benchmark flags]        times every case (Google Benchmark)
//   bench_pow count CASE CALLS         CALLS calls of one case, for
//                                      callgrind (bench/pow.sh runs both)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/levels_platform_pow.h"
#include "frame/routines.h"
#include "levels/exact_pow.h"
#include "vornel/vornel.h"

namespace {

constexpr std::size_t COUNT = 1024;  // a power of two: the index wraps by a mask

double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

std::uint64_t next(std::uint64_t &s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// R uniform in its bits over every normal binade, so that each exponent
// range counts alike, and in 1e-9..1, where the level ratios lie: half each.
const std::vector<double> &ratios() {
  static const std::vector<double> R = [] {
    std::vector<double> v;
    std::uint64_t s = 0x2545f4914f6cdd1d;
    for (std::size_t i = 0; i < COUNT; ++i) {
      const std::uint64_t b = next(s);
      v.push_back(i % 2 ? from_bits(0x0010000000000000 + b % 0x7fd0000000000000)
                        : 1e-9 + static_cast<double>(b >> 11) * 0x1p-53);
    }
    return v;
  }();
  return R;
}

const double EXPONENT[3] = {vornel::HALF, vornel::THIRD, vornel::QUARTER};
const char *const EXPONENT_NAME[3] = {"half", "third", "quarter"};

using Levels = void (*)(const std::int64_t *, const double *, const double *, const double *,
                        std::int64_t *, double *);

// Pressure pairs: tops from 1e5 to 1e7, bottoms from 2% to 80% of the top;
// the count of levels is fixed by the caller (OPT(1) = 1).
struct Pressures {
  double P1, P2;
};

const std::vector<Pressures> &pressures() {
  static const std::vector<Pressures> p = [] {
    std::vector<Pressures> v;
    std::uint64_t s = 0x9e3779b97f4a7c15;
    for (std::size_t i = 0; i < COUNT; ++i) {
      const std::uint64_t b = next(s);
      const double top = 1e5 + static_cast<double>(b % 9900000);
      v.push_back({top, top * (0.02 + 0.78 * static_cast<double>((b >> 24) % 1000) / 1000.0)});
    }
    return v;
  }();
  return p;
}

// The measured loops, not inlined, so that callgrind can count them alone.
[[gnu::noinline]] double power_calls(bool exact, int e, std::int64_t calls) {
  const std::vector<double> &R = ratios();
  const double y = EXPONENT[e];
  double sum = 0.0;
  for (std::int64_t i = 0; i < calls; ++i) {
    const double r = R[static_cast<std::size_t>(i) & (COUNT - 1)];
    const double v = exact ? vornel::exact_pow(r, y) : std::pow(r, y);
    benchmark::DoNotOptimize(v);
    sum += v;
  }
  return sum;
}

[[gnu::noinline]] double level_calls(Levels levels, std::int64_t n, std::int64_t calls) {
  const std::vector<Pressures> &p = pressures();
  const std::int64_t OPT[2] = {1, 0};
  const double P3 = 0.0;
  double PLEV[5], sum = 0.0;
  for (std::int64_t i = 0; i < calls; ++i) {
    const Pressures &q = p[static_cast<std::size_t>(i) & (COUNT - 1)];
    std::int64_t NLEV = n;
    levels(OPT, &q.P1, &q.P2, &P3, &NLEV, PLEV);
    benchmark::DoNotOptimize(PLEV);
    sum += PLEV[n - 1];
  }
  return sum;
}

struct Case {
  std::string name;
  bool power, exact;
  int arg;  // the exponent's index, or the count of levels
};

std::vector<Case> cases() {
  std::vector<Case> c;
  for (int e = 0; e < 3; ++e) {
    c.push_back({std::string("pow/exact_pow/") + EXPONENT_NAME[e], true, true, e});
    c.push_back({std::string("pow/std_pow/") + EXPONENT_NAME[e], true, false, e});
  }
  for (int n = 3; n <= 5; ++n) {
    c.push_back({"QQPTHXCURVEPP/exact_pow/" + std::to_string(n) + "_levels", false, true, n});
    c.push_back({"QQPTHXCURVEPP/std_pow/" + std::to_string(n) + "_levels", false, false, n});
  }
  return c;
}

double run(const Case &c, std::int64_t calls) {
  if (c.power) return power_calls(c.exact, c.arg, calls);
  // The routine's body, without the exported entry's switch of the
  // floating-point environment, so that the two differ in the power alone.
  return level_calls(c.exact ? vornel::qqpthxcurvepp : vornel_bench::levels_on_platform_pow, c.arg, calls);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "count") == 0) {
    for (const Case &c : cases())
      if (c.name == argv[2]) {
        std::printf("%.17g\n", run(c, std::atoll(argv[3])));
        return 0;
      }
    std::fprintf(stderr, "bench_pow: no case %s\n", argv[2]);
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
    for (const Case &c : cases()) std::printf("%s\n", c.name.c_str());
    return 0;
  }
  for (const Case &c : cases())
    benchmark::RegisterBenchmark(c.name.c_str(), [c](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(run(c, 64));
      state.SetItemsProcessed(state.iterations() * 64);
    });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
