// UUWRITEPSF writing a kind-32 block of 24 values per group (41 records) to
// a captured unit and to a file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

constexpr std::int32_t UNIT = 50;
constexpr std::int64_t RECORDS_PER_BLOCK = 1 + 10 * 4;

// Ten groups of 24 lie one after another: g = 2, i = 3 goes to index 51 as 300 + 41.1 + 2000 =
// 2341.1.
std::vector<double> block_values() {
  std::vector<double> v(240);
  for (int g = 0; g < 10; ++g)
    for (int i = 0; i < 24; ++i) v[static_cast<size_t>(g * 24 + i)] = 300.0 + 13.7 * i + 1000.0 * g;
  return v;
}

// The captured unit's sink drops the text and only adds its length to the size_t behind ctx, which
// must outlive the capture.
void discard(void *ctx, const char *, size_t length) { *static_cast<size_t *>(ctx) += length; }

void run(benchmark::State &state, bool to_file) {
  const std::vector<double> v = block_values();
  const std::string name(40, ' ');
  const std::int64_t kind = 32, n = 24;
  const std::int32_t unit = UNIT;
  const std::string path = "bench_psf_out.psf";
  size_t bytes = 0;
  if (to_file)
    vornel_unit_open(UNIT, path.c_str(), 0);
  else
    vornel_unit_capture(UNIT, discard, &bytes);
  std::int64_t blocks = 0;
  for (auto _ : state) {
    UUWRITEPSF(&kind, &unit, &n, v.data(), name.data());
    // Keep the file small: start it afresh now and then.
    if (to_file && ++blocks % 4096 == 0) {
      // Reopening the file is kept out of the measured time; blocks advances only when writing to
      // a file.
      state.PauseTiming();
      vornel_unit_open(UNIT, path.c_str(), 0);
      state.ResumeTiming();
    }
  }
  // Closed before the file is removed and before bytes, which the sink points to, goes out of
  // scope.
  vornel_unit_close(UNIT);
  if (to_file) std::remove(path.c_str());
  // kIsRate divides the total by the elapsed time; each iteration counts for 41 records.
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * RECORDS_PER_BLOCK), benchmark::Counter::kIsRate);
}

void BM_UUWRITEPSF_capture(benchmark::State &state) { run(state, false); }
void BM_UUWRITEPSF_file(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_UUWRITEPSF_capture);
BENCHMARK(BM_UUWRITEPSF_file);

}  // namespace
