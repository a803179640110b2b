// Calls QQPTHXCURVE on one of the benchmark tables a given number of times,
// for an instruction count under callgrind (bench/instructions.sh), which
// collects inside the routine only: count_calls CASE CALLS
#include <cstdio>
#include <cstdlib>

#include "bench/tables.h"
#include "vornel/vornel.h"

int main(int argc, char **argv) {
  const bench::Case *c = argc == 3 ? bench::find_case(argv[1]) : nullptr;
  const long calls = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (c == nullptr || calls <= 0) {
    std::fprintf(stderr, "usage: count_calls a|b|c CALLS\n");
    return 2;
  }
  const bench::Table t = c->make();
  bench::Outputs o;
  long points = 0;
  for (long n = 0; n < calls; ++n) {
    QQPTHXCURVE(t.ICTL, t.TWIN, t.NPTS.data(), t.IBUB.data(), t.IDEW.data(), nullptr,
                t.TIN.data(), t.HIN.data(), t.XIN.data(), t.YIN.data(), o.TOUT, o.NOUT,
                o.IOUT, o.KOUT, o.ISTAT);
    points += o.NOUT[0];
  }
  // Keeps the calls observable.
  std::printf("%s: %ld calls, %ld points in level 1\n", c->name, calls, points);
  return 0;
}
