// The tool's property-file reader (psf check without its printing) on a
// file of 100,000 records: 4,000 kind-31 blocks of 24 values a group,
// magnitudes across every band of the field rule; and on header blocks
// alone, whose two thousandths are decoded as a pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "psfread/psf_read.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

namespace psf = vornel::psfread;

// The writer takes the unit by address, so it needs a named object. Both generators use this
// number, one after the other.
constexpr std::int32_t UNIT = 51;

// The capture target is the string behind ctx; the newline that ends a record in the file is added
// here.
void append(void *ctx, const char *text, std::size_t length) {
  auto &s = *static_cast<std::string *>(ctx);
  s.append(text, length);
  s += '\n';
}

// The fixed seed repeats the same draws from run to run, so timings compare.
std::string tables() {
  std::string file;
  std::mt19937_64 rng(1);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> exponent(-8, 13);
  vornel_unit_capture(UNIT, append, &file);
  const std::int64_t kind = 31, n = 24;
  std::vector<double> v(6 * 24);
  char name[40];
  for (char &c : name) c = ' ';
  for (int b = 0; b < 4000; ++b) {
    for (double &x : v) x = normal(rng) * std::pow(10.0, exponent(rng));
    UUWRITEPSF(&kind, &UNIT, &n, v.data(), name);
  }
  // The unit holds the address of the local string, so it is closed before the function returns.
  vornel_unit_close(UNIT);
  return file;
}

std::string headers() {
  std::string file;
  std::mt19937_64 rng(2);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> exponent(-3, 19);
  vornel_unit_capture(UNIT, append, &file);
  char name[40];
  for (char &c : name) c = 'h';
  for (int b = 0; b < 5000; ++b) {
    // Blocks 3, 7, 11 and so on are kind 3, the rest kind 2: 1250 against 3750. Here n is the
    // block's index, not the length of v.
    const std::int64_t kind = b % 4 == 3 ? 3 : 2, n = b;
    double v[10];
    for (double &x : v) x = normal(rng) * std::pow(10.0, exponent(rng));
    UUWRITEPSF(&kind, &UNIT, &n, v, name);
  }
  vornel_unit_close(UNIT);
  return file;
}

// Handlers that only count keep the cost of handling events out of the timing.
struct Count : psf::ReadEvents {
  std::int64_t findings = 0, blocks = 0;
  void finding(const psf::Finding &) override { ++findings; }
  void block(const psf::DecodedBlock &) override { ++blocks; }
};

void read(benchmark::State &state, const std::string &file) {
  std::int64_t records = 0;
  for (auto _ : state) {
    Count c;
    psf::StreamReader r("bench.psf", psf::DEFAULT_FINDING_LIMIT, c);
    // Feeds 64 KiB pieces, the last one shorter: 150000 bytes go as 65536, 65536 and 18928. A
    // piece may end inside a record.
    for (std::size_t at = 0; at < file.size(); at += 1 << 16)
      r.feed(file.data() + at, std::min<std::size_t>(1 << 16, file.size() - at));
    r.finish();
    if (c.findings != 0) state.SkipWithError("the writer's file has findings");
    records += r.records();
    benchmark::DoNotOptimize(c.blocks);
  }
  // Records were already summed over the iterations; the file size is per pass and needs the
  // multiplication.
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

void BM_ReadTables(benchmark::State &state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static const std::string file = tables();
  read(state, file);
}
BENCHMARK(BM_ReadTables)->Unit(benchmark::kMillisecond);

void BM_ReadHeaders(benchmark::State &state) {
  static const std::string file = headers();
  read(state, file);
}
BENCHMARK(BM_ReadHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
