// The entry points must not touch the heap. This binary replaces malloc
// and its relatives (glibc's own allocator stays underneath) and counts
// every allocation made while counting is on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include <gtest/gtest.h>

#include "vornel/units.h"
#include "vornel/vornel.h"

extern "C" {
// glibc's own entry points under their second names. Forwarding to these keeps the replacements
// below from calling themselves.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
}

namespace {
// Both are constant-initialised, so allocations made before main's static constructors run already
// find valid values. Counting stays off outside the measured loop.
bool counting = false;
long allocations = 0;
void note() {
  if (counting) ++allocations;
}
}  // namespace

extern "C" {
// A definition in the executable takes precedence over libc's, for calls from shared libraries
// too. The memory still comes from glibc, so its free, which is not replaced, can release it.
void *malloc(std::size_t n) {
  note();
  return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t n) {
  note();
  return __libc_realloc(p, n);
}
void *memalign(std::size_t alignment, std::size_t n) {
  note();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t n) {
  note();
  *out = __libc_memalign(alignment, n);
  // This function reports failure by a nonzero result, unlike its relatives, which return null.
  return *out ? 0 : 12;
}
void *aligned_alloc(std::size_t alignment, std::size_t n) {
  note();
  return __libc_memalign(alignment, n);
}
}

namespace {

// Discards the record: a sink that stored it would allocate, and be counted against the library.
void record_sink(void *, const char *, std::size_t) {}

TEST(NoAllocation, EntryPointsAcrossRepeatedCalls) {
  const int32_t captured = 41, to_file = 42;
  // Both units are set up before counting starts, so whatever opening them allocates is left out.
  ASSERT_EQ(vornel_unit_capture(captured, record_sink, nullptr), 0);
  const char *path = "no_allocation.psf";
  ASSERT_EQ(vornel_unit_open(to_file, path, 0), 0);

  // One level of six points, the last three of a phase change.
  const int64_t ictl[4] = {1, 24, 3, 3};
  const double twin[10] = {300.0, 400.0, 0.0, 0.0, 0.0};
  // These indices count from 1: point 2 is the last with xin 0, point 5 the first with xin 1.
  const int64_t npts = 6, ibub = 2, idew = 5;
  const double tin[6] = {310.0, 330.0, 330.2, 345.0, 360.0, 380.0};
  const double hin[6] = {1000.0, 1400.0, 1420.0, 2200.0, 3000.0, 3100.0};
  const double xin[6] = {0.0, 0.0, 0.05, 0.5, 1.0, 1.0};
  const double yin[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double tout[120];
  int64_t nout[5], iout[120], kout[120], istat[10];

  const int64_t opt[2] = {0, 0};
  const double p1 = 1.0e6, p2 = 1.0e5, p3 = 0.0;
  int64_t nlev = 0;
  double plev[5];

  double vals[240];
  for (int i = 0; i < 240; ++i) vals[i] = 1000.0 + i;
  char name[40];
  for (char &c : name) c = ' ';
  name[0] = 'S';

  // No assertion stands inside the counted stretch, because the test framework may itself
  // allocate.
  counting = true;
  // Repetition catches an allocation made only on a later call as well as one on the first.
  for (int round = 0; round < 50; ++round) {
    QQPTHXCURVEPP(opt, &p1, &p2, &p3, &nlev, plev);
    QQPTHXCURVE(ictl, twin, &npts, &ibub, &idew, nullptr, tin, hin, xin, yin,
                tout, nout, iout, kout, istat);
    for (int64_t kind : {2, 3, 31, 32, 33, 34}) {
      const int64_t n = 24;
      UUWRITEPSF(&kind, &captured, &n, vals, name);
      UUWRITEPSF(&kind, &to_file, &n, vals, name);
    }
  }
  counting = false;

  EXPECT_EQ(allocations, 0);
  // Shows that the curve produced points, so the zero count does not come from a call that
  // returned early.
  EXPECT_GT(nout[0], 0);
  EXPECT_EQ(vornel_unit_close(to_file), 0);
  EXPECT_EQ(vornel_unit_close(captured), 0);
  std::remove(path);
}

}  // namespace
