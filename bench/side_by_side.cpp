// Times QQPTHXCURVE of two builds of the shared library in one process, on
// the three benchmark tables, alternating the two in short rounds so that
// both see the same machine: side_by_side OLD_LIB NEW_LIB [ROUNDS]
// Also checks that both give the same bits for every table.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/tables.h"

namespace {

using Routine = void (*)(const std::int64_t *, const double *, const std::int64_t *,
                         const std::int64_t *, const std::int64_t *, const void *,
                         const double *, const double *, const double *, const double *,
                         double *, std::int64_t *, std::int64_t *, std::int64_t *,
                         std::int64_t *);

Routine load(const char *path) {
  void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    std::fprintf(stderr, "side_by_side: %s\n", dlerror());
    std::exit(1);
  }
  void *f = dlsym(h, "QQPTHXCURVE");
  if (f == nullptr) {
    std::fprintf(stderr, "side_by_side: no QQPTHXCURVE in %s\n", path);
    std::exit(1);
  }
  return reinterpret_cast<Routine>(f);
}

void call(Routine f, const bench::Table &t, bench::Outputs &o) {
  f(t.ICTL, t.TWIN, t.NPTS.data(), t.IBUB.data(), t.IDEW.data(), nullptr, t.TIN.data(),
    t.HIN.data(), t.XIN.data(), t.YIN.data(), o.TOUT, o.NOUT, o.IOUT, o.KOUT, o.ISTAT);
}

// Nanoseconds per call over one batch.
double batch(Routine f, const bench::Table &t, long calls) {
  bench::Outputs o;
  return bench::ns_per_call(calls, o, [&] { call(f, t, o); });
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: side_by_side OLD_LIB NEW_LIB [ROUNDS]\n");
    return 2;
  }
  const Routine f_old = load(argv[1]), f_new = load(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 41;
  int status = 0;

  std::printf("%-4s %-36s %12s %12s %8s\n", "case", "table", "old ns/call", "new ns/call",
              "speed-up");
  for (const bench::Case &c : bench::CASES) {
    const bench::Table t = c.make();
    bench::Outputs a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    call(f_old, t, a);
    call(f_new, t, b);
    const bool same = std::memcmp(&a, &b, sizeof a) == 0;
    if (!same) status = 1;

    // A batch of about a millisecond per side, sized from a first try.
    const double probe = batch(f_old, t, 2000);
    const long calls = std::max(200L, static_cast<long>(1.0e6 / probe));
    std::vector<double> t_old, t_new;
    for (int r = 0; r < rounds; ++r) {
      // Which side goes first alternates too.
      if (r % 2 == 0) {
        t_old.push_back(batch(f_old, t, calls));
        t_new.push_back(batch(f_new, t, calls));
      } else {
        t_new.push_back(batch(f_new, t, calls));
        t_old.push_back(batch(f_old, t, calls));
      }
    }
    const double mo = bench::median(t_old), mn = bench::median(t_new);
    std::printf("%-4s %-36s %12.1f %12.1f %7.2fx%s\n", c.name, c.what, mo, mn, mo / mn,
                same ? "" : "  OUTPUTS DIFFER");
  }
  return status;
}
