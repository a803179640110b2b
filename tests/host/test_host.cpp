// A host's view of the library: load libVornel.so by path, resolve the
// three names, call everything by reference as a Fortran host would.
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

using CurveFn = decltype(&QQPTHXCURVE);
using LevelsFn = decltype(&QQPTHXCURVEPP);
using WriterFn = decltype(&UUWRITEPSF);
// The same writer as a Fortran caller sees it: the name's length follows
// the declared arguments, by value.
using WriterWithLengthFn = void (*)(const int64_t *, const int32_t *,
                                    const int64_t *, const double *,
                                    const char *, std::size_t);

// The tests share one library handle, opened before the first and closed after the last. The
// function type aliases come from decltype alone, which calls nothing, so each entry point a test
// calls is the address dlsym found in the loaded library.
class Host : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW binds undefined functions at load, so an unmet dependency fails here and not at the
    // first call. RTLD_LOCAL keeps the library's names out of the global scope, which leaves the
    // handle as the way to them.
    handle_ = dlopen(VORNEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() { dlclose(handle_); }

  // Fn appears only in the return type, so callers must name it; the cast trusts that type to
  // match the symbol.
  template <typename Fn>
  static Fn resolve(const char *name) {
    void *symbol = dlsym(handle_, name);
    // An ASSERT needs a void function, so a missing name is recorded here and null still goes back
    // to the caller.
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }

  static void *handle_;
};
void *Host::handle_ = nullptr;

TEST_F(Host, ResolvesTheThreeNamesAndNothingInternal) {
  EXPECT_NE(resolve<CurveFn>("QQPTHXCURVE"), nullptr);
  EXPECT_NE(resolve<LevelsFn>("QQPTHXCURVEPP"), nullptr);
  EXPECT_NE(resolve<WriterFn>("UUWRITEPSF"), nullptr);
  // A lookup by handle covers the library and its dependencies, so null means that none of them
  // exports the name.
  for (const char *internal : {"ISDEF", "RANKSORT", "UNITSUM", "FMTFIELD", "UUSAMPLEPSF"})
    EXPECT_EQ(dlsym(handle_, internal), nullptr) << internal;
}

TEST_F(Host, PressureLevelsByReference) {
  auto levels = resolve<LevelsFn>("QQPTHXCURVEPP");
  const int64_t opt[2] = {0, 0};
  const double p1 = 1.0e6, p2 = 1.0e5, p3 = 0.0;
  int64_t nlev = 0;
  double plev[5];
  levels(opt, &p1, &p2, &p3, &nlev, plev);
  ASSERT_EQ(nlev, 5);
  // Four equal ratios lead from 1e6 to 1e5, each 10^(-1/4) = 0.562341: 1e6, 562341, 316228 and so
  // on. The wanted values are rounded to whole numbers, hence the relative tolerance.
  const double want[5] = {1e6, 562341, 316228, 177828, 100000};
  for (int k = 0; k < 5; ++k)
    EXPECT_NEAR(plev[k], want[k], 0.5e-5 * want[k]) << k;
}

TEST_F(Host, CurveStatusWithoutLevels) {
  auto curve = resolve<CurveFn>("QQPTHXCURVE");
  const int64_t ictl[4] = {0, 12, 3, 3};
  const double twin[10] = {300.0, 400.0};
  // With ictl[0] = 0 there is no level to describe, so single zeros take the place of the
  // per-level and per-point arrays.
  const int64_t none = 0;
  const double nothing = 0.0;
  double tout[120];
  int64_t nout[5], iout[120], kout[120], istat[10];
  curve(ictl, twin, &none, &none, &none, nullptr, &nothing, &nothing, &nothing,
        &nothing, tout, nout, iout, kout, istat);
  // istat and tout start uninitialised, so these checks also show that the call fills all 10 and
  // all 120 entries even without a level.
  const int64_t want[10] = {1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(istat[i], want[i]) << i;
  for (int i = 0; i < 120; ++i) EXPECT_EQ(tout[i], VORNEL_UNDEFINED);
}

// The three-point example: one level whose working curve is its input,
// two new points in each interval, seven points in all.
TEST_F(Host, CurveWorkedExample) {
  auto curve = resolve<CurveFn>("QQPTHXCURVE");
  // Six points are asked for. One new point in each of the two intervals would give 5, two give 7.
  const int64_t ictl[4] = {1, 6, 3, 3};
  const double twin[10] = {290.0, 340.0};
  const int64_t npts = 3, ibub = 0, idew = 0;
  const double tin[3] = {300.0, 310.0, 330.0};
  const double hin[3] = {1000.0, 1100.0, 1150.0};
  const double xin[3] = {0.0, 0.0, 0.0};
  const double yin[3] = {0.0, 0.0, 0.0};
  double tout[120];
  int64_t nout[5], iout[120], kout[120], istat[10];
  curve(ictl, twin, &npts, &ibub, &idew, nullptr, tin, hin, xin, yin, tout,
        nout, iout, kout, istat);
  ASSERT_EQ(nout[0], 7);
  const double h1 = (310.0 - 300.0) / 3.0, h2 = (330.0 - 310.0) / 3.0;
  // The comparison below is exact, so the order of operations matters: step times count, then plus
  // the interval's start. The steps are 3.33 and 6.67, giving 303.33, 306.67, then 316.67, 323.33.
  const double want_t[7] = {300.0, 1 * h1 + 300.0, 2 * h1 + 300.0, 310.0,
                            1 * h2 + 310.0, 2 * h2 + 310.0, 330.0};
  // An input point carries its own index, counted from 1; an inserted point carries 0.
  const int64_t want_i[7] = {1, 0, 0, 2, 0, 0, 3};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(tout[i], want_t[i]) << i;
    EXPECT_EQ(iout[i], want_i[i]) << i;
    EXPECT_EQ(kout[i], VORNEL_LIQUID) << i;
  }
  EXPECT_EQ(tout[7], VORNEL_UNDEFINED);
  EXPECT_EQ(nout[1], 0);
}

struct Captured {
  std::vector<std::string> records;
  // Static, so that it converts to a plain function pointer; the object arrives through ctx. The
  // text is copied by its length, so a record outlives the call and needs no terminator.
  static void take(void *ctx, const char *text, std::size_t length) {
    static_cast<Captured *>(ctx)->records.emplace_back(text, length);
  }
};

// Kind 3 as a Fortran host calls it: with and without the hidden name
// length, and with the unit stored in a 64-bit integer.
TEST_F(Host, WriterCallingConventions) {
  auto writer = resolve<WriterFn>("UUWRITEPSF");
  auto writer_with_length = resolve<WriterWithLengthFn>("UUWRITEPSF");
  // The units keep the addresses of these objects, which therefore have to live until the closes
  // at the end.
  Captured plain, with_length, wide;
  const int32_t unit_plain = 51, unit_length = 52;
  const int64_t unit_wide = 53;
  ASSERT_EQ(vornel_unit_capture(unit_plain, Captured::take, &plain), 0);
  ASSERT_EQ(vornel_unit_capture(unit_length, Captured::take, &with_length), 0);
  ASSERT_EQ(vornel_unit_capture(53, Captured::take, &wide), 0);

  const int64_t kind = 3, n = 4;
  double vals[10];
  for (double &v : vals) v = VORNEL_UNDEFINED;
  vals[0] = 123456.0;
  // Forty characters padded with blanks, plus the terminator that building the wanted string below
  // relies on.
  char name[41] = "My stream name                          ";
  writer(&kind, &unit_plain, &n, vals, name);
  writer_with_length(&kind, &unit_length, &n, vals, name, 40);
  // On a little-endian machine the first four bytes of the 64-bit integer hold 53, so the 32-bit
  // read finds the right unit.
  writer(&kind, reinterpret_cast<const int32_t *>(&unit_wide), &n, vals, name);

  // An undefined value prints as a star at the right of a 14-column field. Six fields after the
  // 4-column prefix make a record of 88.
  const std::string star = "             *";
  // The second record holds n, and the third holds vals[0] divided by 1000: 123456 appears as
  // 123.456.
  const std::vector<std::string> want = {
      std::string("301 ") + name,
      "302             4." + star + star + star + star + star,
      "303   123.45600000" + star + star + star + star + star,
  };
  EXPECT_EQ(plain.records, want);
  EXPECT_EQ(with_length.records, want);
  EXPECT_EQ(wide.records, want);
  for (int32_t unit : {unit_plain, unit_length, int32_t{53}}) {
    EXPECT_EQ(vornel_unit_failures(unit), 0);
    EXPECT_EQ(vornel_unit_close(unit), 0);
  }
}

// A table block to a file unit opened through libvornel_units.so: the
// library's writes land in the host's unit table and file.
TEST_F(Host, WriterToAFileUnit) {
  auto writer = resolve<WriterFn>("UUWRITEPSF");
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_host.psf";
  const int32_t unit = 54;
  ASSERT_EQ(vornel_unit_open(unit, path.c_str(), 0), 0);
  const int64_t kind = 31, n = 11;
  double vals[66];
  // Each value names its place: 3001 is group 3, point 1. Groups follow one another, n values
  // apart.
  for (int g = 1; g <= 6; ++g)
    for (int i = 1; i <= 11; ++i) vals[(g - 1) * 11 + i - 1] = 1000.0 * g + i;
  char name[40];
  std::memset(name, ' ', sizeof name);
  writer(&kind, &unit, &n, vals, name);
  // Closed before the file is read back, since records still buffered would be missing from it.
  EXPECT_EQ(vornel_unit_close(unit), 0);
  EXPECT_EQ(vornel_unit_failures(unit), 0);

  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  std::remove(path.c_str());
  // The separator, then two records for each of the six groups.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1],
            "311          1001.         1002.         1003.         1004.         1005.         1006.");
  // Eleven values at six a record leave five for the continuation, marked A.
  EXPECT_EQ(lines[2].substr(0, 4), "311A");
  EXPECT_EQ(lines[5].substr(0, 18), "313   3.0010000000");
  // The continuation records, though a value short, are as long as the full ones.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 88u) << i;
}

}  // namespace
