// The library's fast curve stages against the literal forms beside them, on
// many random and boundary inputs: the same output bits, and the same
// working values wherever the later stages read them. QQPTHXCURVE itself,
// whichever form the build selected, gives the same bits too.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curves/ranksort.h"
#include "curves/state.h"
#include "curves/unitsum.h"
#include "vornel/vornel.h"

namespace {

using vornel::CurveArgs;
using vornel::CurveStorage;
using vornel::MAXLEV;
using vornel::MAXOUT;
using vornel::MAXPTS;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Equal as bit patterns: NaN equals the same NaN, 0.0 differs from -0.0.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The same bits, except that any NaN equals any other. Which NaN an
// operation on two NaNs yields depends on the order in which the compiler
// puts the operands of a commutative operation, in the literal form too;
// working values compare this way, the outputs bit for bit (a NaN never
// reaches them: such a level's temperatures are copies and steps of
// usable ones, and its counts 0).
bool same_value(double a, double b) { return (a != a && b != b) || same_bits(a, b); }

// ------------------------------------------------------------ random values

struct Random {
  std::mt19937_64 rng;
  explicit Random(std::uint64_t seed) : rng(seed) {}

  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(rng() % n); }
  bool one_in(std::int64_t n) { return below(n) == 0; }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
  }
  // A value that breaks the usual assumptions, now and then.
  double special() {
    static const double values[] = {NaN,    -NaN,   INF,     -INF,   1.0e20, -1.0e20, 1.0e19,
                                    2.0e30, 1.0e30, 0.0,     -0.0,   0.05,   0.1,     1.0e-20,
                                    1.0e-6, 2.0e-6, 0.999999, 0.9999, 1.0,   1.0e300, -1.0e300};
    return values[below(sizeof values / sizeof values[0])];
  }
};

// ------------------------------------------------------------ whole calls

struct Call {
  std::int64_t ICTL[4] = {};
  double TWIN[10] = {};
  std::vector<std::int64_t> NPTS, IBUB, IDEW;
  std::vector<double> TIN, HIN, XIN, YIN;
};

struct Result {
  double TOUT[MAXOUT];
  std::int64_t NOUT[MAXLEV], IOUT[MAXOUT], KOUT[MAXOUT], ISTAT[10];
};

// A flash table of a few levels: mostly well-behaved mixtures, with equal
// keys, near-duplicates of the bubble and dew points, unsupplied, NaN and
// infinite values, screened keys and counts at and beyond the limits mixed
// in.
Call random_call(Random &r) {
  Call c;
  const std::int64_t NLEV = r.one_in(40) ? r.below(9) - 2 : 1 + r.below(MAXLEV);
  c.ICTL[0] = NLEV;
  c.ICTL[1] = r.one_in(10) ? r.below(40) - 5 : 2 + r.below(23);
  static const std::int64_t codes[] = {1, 3, 5, 2};
  c.ICTL[2] = codes[r.below(4)];
  c.ICTL[3] = r.one_in(2) ? c.ICTL[2] : codes[r.below(4)];
  const double lo = r.uniform(250.0, 350.0);
  c.TWIN[0] = lo;
  c.TWIN[1] = r.one_in(8) ? lo + r.uniform(0.0, 1.5) : lo + r.uniform(20.0, 150.0);
  if (r.one_in(3)) {
    c.TWIN[2] = r.uniform(200.0, 500.0);
    c.TWIN[4] = r.uniform(200.0, 500.0);
  }
  for (double &w : c.TWIN)
    if (r.one_in(30)) w = r.special();

  const std::int64_t levels = NLEV < 0 ? 0 : NLEV > MAXLEV ? MAXLEV : NLEV;
  for (std::int64_t k = 0; k < levels; ++k) {
    std::int64_t n = r.one_in(6) ? MAXPTS - r.below(3) : r.below(MAXPTS + 1);
    if (r.one_in(60)) n = MAXPTS + 1;  // refused
    if (r.one_in(60)) n = -1;          // refused
    c.NPTS.push_back(n);
    const std::int64_t m = n < 0 ? 0 : n;
    const double tb = r.uniform(lo - 20.0, lo + 100.0);
    const double td = r.one_in(5) ? tb + r.uniform(0.0, 0.2) : tb + r.uniform(0.0, 80.0);
    const double step = r.uniform(0.5, 12.0);
    const double slope = r.one_in(10) ? -r.uniform(1.0, 500.0) : r.uniform(1.0, 3000.0);
    std::int64_t bub = 0, dew = 0;
    for (std::int64_t j = 0; j < m; ++j) {
      double T = lo - 30.0 + step * static_cast<double>(j) + (r.one_in(4) ? r.uniform(-8.0, 8.0) : 0.0);
      double X = T <= tb ? 0.0 : T >= td ? 1.0 : (T - tb) / (td - tb);
      double H = slope * T + 20000.0 * X;
      double Y = r.one_in(5) ? r.uniform(0.0, 0.02) : 0.0;
      if (bub == 0 && T >= tb && r.one_in(2)) bub = j + 1;
      if (dew == 0 && T >= td && r.one_in(2)) dew = j + 1;
      if (r.one_in(6) && j > 0) H = c.HIN.back();  // equal keys
      if (r.one_in(8) && j > 0) {                   // near-duplicate of its predecessor
        T = c.TIN.back() + r.uniform(-0.5, 0.5);
        H = c.HIN.back() + r.uniform(-50.0, 50.0);
      }
      if (r.one_in(25)) T = r.special();
      if (r.one_in(25)) H = r.special();
      if (r.one_in(25)) X = r.special();
      if (r.one_in(25)) Y = r.special();
      c.TIN.push_back(T);
      c.HIN.push_back(H);
      c.XIN.push_back(X);
      c.YIN.push_back(Y);
    }
    if (r.one_in(10)) bub = r.below(m + 3) - 1;
    if (r.one_in(10)) dew = r.below(m + 3) - 1;
    if (r.one_in(10)) std::swap(bub, dew);
    c.IBUB.push_back(bub);
    c.IDEW.push_back(dew);
  }
  // Arrays never empty, so that data() is a valid address.
  c.NPTS.push_back(0), c.IBUB.push_back(0), c.IDEW.push_back(0);
  c.TIN.push_back(0.0), c.HIN.push_back(0.0), c.XIN.push_back(0.0), c.YIN.push_back(0.0);
  return c;
}

// Working storage for each form, the tests' own.
CurveStorage FAST, LIT;

void literal_driver(const CurveArgs &A, CurveStorage &S) {
  vornel::refine_curves(vornel::Literal{}, A, S);
}
void fast_driver(const CurveArgs &A, CurveStorage &S) {
  vornel::refine_curves(vornel::Fast{}, A, S);
}
// The fast form's interval weights in each width, whichever the processor
// would choose; the four lanes only where it has them.
void two_lane_driver(const CurveArgs &A, CurveStorage &S) {
  vornel::refine_curves(vornel::FastTwoLanes{}, A, S);
}
void four_lane_driver(const CurveArgs &A, CurveStorage &S) {
  vornel::refine_curves(vornel::FastFourLanes{}, A, S);
}
const bool FOUR_LANES = vornel::weights_in_four_lanes();

// The whole call through one form's driver, on the storage given.
Result run_form(void (*form)(const CurveArgs &, CurveStorage &), const Call &c, CurveStorage &S) {
  Result out;
  std::memset(&out, 0x5a, sizeof out);  // every output must be written
  const CurveArgs A{{c.ICTL},        {c.TWIN},        {c.NPTS.data()}, {c.IBUB.data()},
                    {c.IDEW.data()}, {c.TIN.data()},  {c.HIN.data()},  {c.XIN.data()},
                    {c.YIN.data()},  {out.TOUT},      {out.NOUT},      {out.IOUT},
                    {out.KOUT},      {out.ISTAT}};
  form(A, S);
  return out;
}

template <class F>
Result run(F routine, const Call &c) {
  Result out;
  std::memset(&out, 0x5a, sizeof out);  // every output must be written
  routine(c.ICTL, c.TWIN, c.NPTS.data(), c.IBUB.data(), c.IDEW.data(), nullptr, c.TIN.data(),
          c.HIN.data(), c.XIN.data(), c.YIN.data(), out.TOUT, out.NOUT, out.IOUT, out.KOUT,
          out.ISTAT);
  return out;
}

// The working values of the levels that a call processed, which the later
// stages and the output read.
void expect_same_working_values(const Call &c, const CurveStorage &fast,
                                const CurveStorage &lit) {
  const std::int64_t NLEV = c.ICTL[0];
  if (NLEV < 1 || NLEV > MAXLEV) return;
  for (std::int64_t k = 1; k <= NLEV; ++k) {
    if (c.NPTS[k - 1] < 0 || c.NPTS[k - 1] > MAXPTS) return;  // refused call
  }
  // Where a difference lies is said only when there is one: a trace set
  // up for every value would cost more than the comparison.
  for (std::int64_t k = 1; k <= NLEV; ++k) {
    EXPECT_EQ(fast.curve.NW(k), lit.curve.NW(k)) << "level " << k;
    EXPECT_EQ(fast.curve.NVAL(k), lit.curve.NVAL(k)) << "level " << k;
    EXPECT_EQ(fast.curve.POSBUB(k), lit.curve.POSBUB(k)) << "level " << k;
    EXPECT_EQ(fast.curve.POSDEW(k), lit.curve.POSDEW(k)) << "level " << k;
    EXPECT_EQ(fast.curve.POSY(k), lit.curve.POSY(k)) << "level " << k;
    EXPECT_EQ(fast.scan.NARROW(k), lit.scan.NARROW(k)) << "level " << k;
    for (const auto row :
         {&vornel::LevelScan::TBUB, &vornel::LevelScan::TDEW, &vornel::LevelScan::HBUB,
          &vornel::LevelScan::HDEW, &vornel::LevelScan::TMINW, &vornel::LevelScan::TMAXW,
          &vornel::LevelScan::HMINW, &vornel::LevelScan::HMAXW})
      EXPECT_TRUE(same_value((fast.scan.*row)(k), (lit.scan.*row)(k))) << "level " << k;
    for (std::int64_t p = 1; p <= lit.curve.NW(k); ++p) {
      for (const auto row : {&vornel::WorkingCurve::WT, &vornel::WorkingCurve::WH,
                             &vornel::WorkingCurve::WX, &vornel::WorkingCurve::WY})
        EXPECT_TRUE(same_value((fast.curve.*row)(p, k), (lit.curve.*row)(p, k)))
            << "level " << k << ", working position " << p;
      EXPECT_EQ(fast.curve.WIDX(p, k), lit.curve.WIDX(p, k))
          << "level " << k << ", working position " << p;
      EXPECT_EQ(fast.curve.WCLS(p, k), lit.curve.WCLS(p, k))
          << "level " << k << ", working position " << p;
    }
  }
  // The interval rows hold the last level's values.
  EXPECT_EQ(fast.intervals.NIW, lit.intervals.NIW);
  EXPECT_EQ(fast.intervals.M, lit.intervals.M);
  for (std::int64_t i = 1; i <= lit.intervals.NIW; ++i)
    for (const auto row : {&vornel::Intervals::WTN, &vornel::Intervals::WHN, &vornel::Intervals::WC,
                           &vornel::Intervals::W, &vornel::Intervals::E})
      EXPECT_TRUE(same_value((fast.intervals.*row)(i), (lit.intervals.*row)(i)))
          << "interval " << i;
  for (std::int64_t i = 1; i <= MAXPTS; ++i)
    EXPECT_EQ(fast.allocation.NADD(i), lit.allocation.NADD(i)) << i;
  for (std::int64_t q = 1; q <= c.NPTS[NLEV - 1]; ++q)
    EXPECT_EQ(fast.curve.RANK(q), lit.curve.RANK(q));
}

void expect_same_outputs(const Result &fast, const Result &lit) {
  for (int i = 0; i < MAXOUT; ++i) {
    ASSERT_TRUE(same_bits(fast.TOUT[i], lit.TOUT[i])) << "TOUT " << i + 1;
    ASSERT_EQ(fast.IOUT[i], lit.IOUT[i]) << "IOUT " << i + 1;
    ASSERT_EQ(fast.KOUT[i], lit.KOUT[i]) << "KOUT " << i + 1;
  }
  for (int k = 0; k < MAXLEV; ++k) ASSERT_EQ(fast.NOUT[k], lit.NOUT[k]) << "NOUT " << k + 1;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(fast.ISTAT[i], lit.ISTAT[i]) << "ISTAT " << i + 1;
}

// The fast form in each width of the interval weights that the processor
// runs (Fast itself runs the widest), then QQPTHXCURVE.
void expect_same_result(const Call &c) {
  const Result lit = run_form(literal_driver, c, LIT);
  for (const bool four : {false, true}) {
    if (four && !FOUR_LANES) continue;
    SCOPED_TRACE(four ? "fast form, four lanes" : "fast form, two lanes");
    expect_same_outputs(run_form(four ? four_lane_driver : two_lane_driver, c, FAST), lit);
    expect_same_working_values(c, FAST, LIT);
  }
  SCOPED_TRACE("QQPTHXCURVE");
  expect_same_outputs(run(QQPTHXCURVE, c), lit);
}

TEST(FastForms, WholeCallsAgreeWithTheLiteralStagesOnRandomTables) {
  Random r(0x5eed10);
  for (int trial = 0; trial < 20000; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const Call c = random_call(r);
    expect_same_result(c);
    if (testing::Test::HasFailure()) return;
  }
}

// Full levels, the largest targets and values that every stage treats
// specially, one kind at a time, in every position of a full level.
TEST(FastForms, WholeCallsAgreeAtTheLimits) {
  Random r(24);
  const double specials[] = {NaN, INF, -INF, 1.0e20, 2.0e30, 0.05, -0.0, 1.0e300};
  for (const std::int64_t target : {std::int64_t{24}, std::int64_t{25}, std::int64_t{12},
                                    std::int64_t{0}, std::int64_t{-3}}) {
    for (int field = 0; field < 4; ++field) {
      for (const double v : specials) {
        for (std::int64_t at = 0; at < MAXPTS; at += 5) {
          Call c;
          c.ICTL[0] = MAXLEV;
          c.ICTL[1] = target;
          c.ICTL[2] = c.ICTL[3] = 3;
          c.TWIN[0] = 300.0;
          c.TWIN[1] = 400.0;
          c.TWIN[2] = 250.0;
          c.TWIN[4] = 450.0;
          for (std::int64_t k = 0; k < MAXLEV; ++k) {
            const std::int64_t n = k == 2 ? MAXPTS - 1 : MAXPTS;
            c.NPTS.push_back(n);
            c.IBUB.push_back(3 + k);
            c.IDEW.push_back(k == 4 ? 3 + k : 18 - k);
            for (std::int64_t j = 0; j < n; ++j) {
              const double T = 290.0 + 5.0 * static_cast<double>(j) + r.uniform(0.0, 1.0);
              double vals[4] = {T, 2000.0 * T + (j > 8 ? 30000.0 : 0.0),
                                j < 3 + k ? 0.0 : j > 18 - k ? 1.0 : 0.5, j == 10 ? 0.01 : 0.0};
              if (j == at) vals[field] = v;
              if (j == at + 1 && field == 1) vals[1] = c.HIN.back();  // an equal key
              c.TIN.push_back(vals[0]);
              c.HIN.push_back(vals[1]);
              c.XIN.push_back(vals[2]);
              c.YIN.push_back(vals[3]);
            }
          }
          SCOPED_TRACE(testing::Message() << "target " << target << " field " << field
                                          << " value " << v << " at " << at);
          expect_same_result(c);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The nearness rule at its edges: points whose temperature lies exactly
// DTCLOSE from the bubble or dew temperature, one step of the last bit
// inside or outside, on either side, with enthalpies near and far, and
// bubble and dew points that are NaN, infinite or -0.0. Window 300 to 400,
// so DTCLOSE = 1.0.
TEST(FastForms, NearnessRuleAgreesAtItsEdges) {
  const double TB = 350.0, TD = 357.0;
  const double offsets[] = {0.0,  1.0, -1.0, std::nextafter(1.0, 0.0), -std::nextafter(1.0, 0.0),
                            std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0), -0.0};
  const double ends[] = {TB, NaN, INF, -0.0};
  for (const double tb : ends) {
    for (const double dh : {0.0, 1.0, 1.0e6}) {
      Call c;
      c.ICTL[0] = 1;
      c.ICTL[1] = 24;
      c.ICTL[2] = c.ICTL[3] = 3;
      c.TWIN[0] = 300.0;
      c.TWIN[1] = 400.0;
      // Bubble point first, dew point second, then probes around both.
      c.TIN = {tb, TD};
      c.HIN = {20000.0, 27000.0};
      for (const double around : {TB, TD})
        for (const double o : offsets) {
          c.TIN.push_back(around + o);
          c.HIN.push_back((around == TB ? 20000.0 : 27000.0) + dh);
        }
      const std::int64_t n = static_cast<std::int64_t>(c.TIN.size());
      c.XIN.assign(n, 0.0);
      c.YIN.assign(n, 0.0);
      c.NPTS = {n};
      c.IBUB = {1};
      c.IDEW = {2};
      SCOPED_TRACE(testing::Message() << "bubble temperature " << tb << " enthalpy step " << dh);
      expect_same_result(c);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Calls in a row on the same storage: a smaller call after a larger one,
// and the reverse, give what they give alone.
TEST(FastForms, ConsecutiveCallsOfDifferentSizesAgree) {
  Random r(77);
  std::vector<Call> calls;
  for (int i = 0; i < 200; ++i) calls.push_back(random_call(r));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    expect_same_result(calls[i]);
    expect_same_result(calls[(i * 7) % calls.size()]);
    if (testing::Test::HasFailure()) return;
  }
}

// A call resets only what its stages read before they write it; whatever
// else the storage holds, from an earlier call or from nowhere, must not
// reach a result. Each table runs once on a fully reset storage and again
// on storage filled with a byte pattern (all NaN or -1, all zero, a
// repeated byte) or with what a different call left behind.
TEST(FastForms, ResultsDoNotDependOnWhatTheStorageHeld) {
  Random r(1010);
  CurveStorage &F = FAST;
  for (int trial = 0; trial < 4000; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const Call c = random_call(r);
    vornel::reset_storage(vornel::Literal{}, F);
    const Result clean = run_form(fast_driver, c, F);
    const CurveStorage after_clean = F;

    const int poison = static_cast<int>(r.below(4));
    if (poison == 3) {
      run_form(fast_driver, random_call(r), F);
    } else {
      static const unsigned char bytes[] = {0xff, 0x00, 0x5a};
      std::memset(static_cast<void *>(&F), bytes[poison], sizeof F);
    }
    const Result dirty = run_form(fast_driver, c, F);
    SCOPED_TRACE(testing::Message() << "poison " << poison);
    expect_same_outputs(dirty, clean);
    expect_same_working_values(c, F, after_clean);
    if (testing::Test::HasFailure()) return;
  }
}

// ------------------------------------------------------------ RANKSORT

std::vector<double> random_keys(Random &r, std::int64_t n) {
  std::vector<double> a(n);
  const int style = static_cast<int>(r.below(4));
  for (std::int64_t i = 0; i < n; ++i) {
    switch (style) {
      case 0: a[i] = static_cast<double>(r.below(5)); break;                  // many ties
      case 1: a[i] = static_cast<double>(i) + (r.one_in(4) ? 1.0e20 : 0.0); break;  // screened
      case 2: a[i] = r.uniform(-1.0e4, 1.0e4); break;
      default: a[i] = static_cast<double>(n - i) * (r.one_in(3) ? 1.0 : -1.0); break;
    }
    if (r.one_in(12)) a[i] = r.special();
  }
  return a;
}

TEST(FastForms, RanksortAgreesWithTheFrontScanOnRandomRanges) {
  Random r(99);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::int64_t n = 1 + r.below(r.one_in(10) ? 40 : MAXPTS);
    std::vector<double> a = random_keys(r, n);
    std::int64_t IFIRST = r.one_in(4) ? 1 + r.below(n) : 1;
    std::int64_t ILAST = r.one_in(4) ? r.below(n + 1) : n;
    std::int64_t ISTART = r.one_in(3) ? IFIRST + r.below(4) - 1 : IFIRST;
    if (ISTART < 1) ISTART = 1;
    std::vector<double> b = a;
    std::vector<std::int64_t> ipa(n, -7), ipb(n, -7);
    std::int64_t ma = -5, mb = -5;
    vornel::RANKSORT(vornel::Fast{}, a.data(), IFIRST, ISTART, ILAST, ipa.data(), ma);
    vornel::RANKSORT(vornel::Literal{}, b.data(), IFIRST, ISTART, ILAST, ipb.data(), mb);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " range " << IFIRST
                                    << ".." << ISTART << ".." << ILAST);
    for (std::int64_t i = 0; i < n; ++i) ASSERT_TRUE(same_bits(a[i], b[i])) << "A " << i + 1;
    ASSERT_EQ(ipa, ipb);
    ASSERT_EQ(ma, mb);
  }
}

// ------------------------------------------------------------ weights

// The interval weights of level k of the working curve in FAST, by the
// literal stage and by the fast one in each width the processor has,
// from the same storage: the same rows, the same POSY.
void expect_same_weights(std::int64_t k) {
  CurveStorage &F = FAST;
  CurveStorage &L = LIT;
  L = F;
  vornel::weigh_intervals(vornel::Literal{}, L.window, L.scan, L.curve, L.intervals, k);
  const CurveStorage before = F;
  for (const bool four : {false, true}) {
    if (four && !FOUR_LANES) continue;
    F = before;
    if (four)
      vornel::weigh_intervals(vornel::FastFourLanes{}, F.window, F.scan, F.curve, F.intervals, k);
    else
      vornel::weigh_intervals(vornel::FastTwoLanes{}, F.window, F.scan, F.curve, F.intervals, k);
    SCOPED_TRACE(four ? "four lanes" : "two lanes");
    ASSERT_EQ(F.intervals.NI, L.intervals.NI);
    ASSERT_EQ(F.intervals.M, L.intervals.M);
    ASSERT_EQ(F.intervals.NIW, L.intervals.NIW);
    ASSERT_EQ(F.curve.POSY(k), L.curve.POSY(k));
    for (std::int64_t i = 1; i <= L.intervals.NIW; ++i) {
      SCOPED_TRACE(testing::Message() << "interval " << i);
      ASSERT_TRUE(same_value(F.intervals.WTN(i), L.intervals.WTN(i)));
      ASSERT_TRUE(same_value(F.intervals.WHN(i), L.intervals.WHN(i)));
      ASSERT_TRUE(same_value(F.intervals.WC(i), L.intervals.WC(i)));
      ASSERT_TRUE(same_value(F.intervals.W(i), L.intervals.W(i)));
      ASSERT_TRUE(same_value(F.intervals.E(i), L.intervals.E(i)));
    }
  }
}

// A working curve placed straight into both storages, and the interval
// weights of both stages compared.
TEST(FastForms, IntervalWeightsAgreeOnRandomWorkingCurves) {
  Random r(314);
  CurveStorage &F = FAST;
  for (int trial = 0; trial < 20000; ++trial) {
    vornel::reset_storage(vornel::Literal{}, F);
    const std::int64_t k = 1 + r.below(MAXLEV);
    const std::int64_t nw = r.below(MAXPTS + 1);
    F.curve.NW(k) = nw;
    F.scan.NTARGET = r.below(MAXPTS + 1);
    F.window.TLO = r.uniform(250.0, 350.0);
    F.window.THI = F.window.TLO + (r.one_in(5) ? 2.0 : r.uniform(2.0, 150.0));
    F.scan.TSPAN = F.window.THI - F.window.TLO;
    F.scan.HSCALE = r.one_in(10) ? r.special() : r.uniform(100.0, 1.0e5);
    F.scan.NARROW(k) = r.one_in(6) ? 1 : 0;
    F.curve.POSBUB(k) = r.below(nw + 2);
    F.curve.POSDEW(k) = r.one_in(3) ? F.curve.POSBUB(k) : r.below(nw + 2);
    double T = F.window.TLO - r.uniform(0.0, 30.0), H = r.uniform(0.0, 1.0e4);
    // Now and then a nearly straight curve, whose bends are mostly below
    // 0.01 and damped, or a single step across the whole window, which
    // makes the temperature shares sum to exactly 1.0.
    const int shape = static_cast<int>(r.below(8));
    const std::int64_t jump = 2 + r.below(nw + 1);
    for (std::int64_t p = 1; p <= nw; ++p) {
      if (shape == 0) {
        const double dT = r.uniform(1.0, 10.0);
        T += dT;
        H += 200.0 * dT * (1.0 + (r.one_in(3) ? r.uniform(-0.02, 0.02) : 0.0));
      } else if (shape == 1) {
        T += p == jump ? F.scan.TSPAN * (r.one_in(2) ? 1.0 : 1.5) : 0.0;
        H += r.uniform(0.0, 3000.0);
      } else {
        // Equal temperatures, equal enthalpies, steps below and above 1.
        T += r.one_in(6) ? 0.0 : r.one_in(4) ? r.uniform(0.0, 1.0) : r.uniform(-3.0, 15.0);
        H += r.one_in(6) ? 0.0 : r.uniform(-100.0, 3000.0);
      }
      F.curve.WT(p, k) = r.one_in(40) ? r.special() : T;
      F.curve.WH(p, k) = r.one_in(40) ? r.special() : H;
      F.curve.WY(p, k) = r.one_in(3) ? r.uniform(0.0, 2.0e-6) : 0.0;
      F.curve.WCLS(p, k) = 1 + r.below(5);
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << " NW " << nw);
    expect_same_weights(k);
    if (testing::Test::HasFailure()) return;
  }
}

// Share sums just off 1.0, and 1.0 itself, where the fast form divides by
// the sum or leaves the shares as they are: a sum just off 1.0 taken for
// 1.0 leaves shares that no longer sum to 1. Five working points, so that
// four lanes take the level in one step; TSPAN = HSCALE = 1.
// - Temperature and enthalpy shares: steps of 0.25 and a last one that
//   makes the sum S; every step and partial sum is exact.
// - Bend shares: a bend only at point 2 (points 3 and 4 are the bubble and
//   dew points) between temperature steps of 0.5, so that each interval
//   there gets 2 x 0.25 x c and the sum is c; slopes of 1 after the point
//   and 1 - S before it give r = 1 - S and c = S.
TEST(FastForms, IntervalWeightsAgreeWhereAShareSumIsNearlyOne) {
  struct Row {
    bool bend;
    double S;
  };
  const Row rows[] = {{false, std::nextafter(1.0, 0.0)}, {false, 0.999}, {false, 1.0},
                      {false, 1.001}, {false, std::nextafter(1.0, 2.0)}, {true, 0.999},
                      {true, 1.001}};
  CurveStorage &F = FAST;
  for (const Row &row : rows) {
    vornel::reset_storage(vornel::Literal{}, F);
    const std::int64_t k = 2;
    F.curve.NW(k) = 5;
    F.scan.NTARGET = 10;
    F.window.TLO = 0.0;
    F.window.THI = 1.0;
    F.scan.TSPAN = 1.0;
    F.scan.HSCALE = 1.0;
    F.scan.NARROW(k) = 0;
    F.curve.POSBUB(k) = row.bend ? 3 : 0;
    F.curve.POSDEW(k) = row.bend ? 4 : 0;
    const double h = 0.5 / (1.0 - row.S);
    const double steps[] = {0.0, 0.25, 0.5, 0.75, row.S};
    for (std::int64_t p = 1; p <= 5; ++p) {
      const double j = static_cast<double>(p - 1);
      F.curve.WT(p, k) = row.bend ? 0.5 * j : steps[p - 1];
      F.curve.WH(p, k) = row.bend ? (p == 1 ? 0.0 : h + 0.5 * (j - 1.0)) : steps[p - 1];
      F.curve.WY(p, k) = 0.0;
      F.curve.WCLS(p, k) = 1;
    }
    SCOPED_TRACE(testing::Message() << (row.bend ? "bend shares" : "temperature and enthalpy shares")
                                    << " summing to " << std::hexfloat << row.S);
    expect_same_weights(k);
    if (testing::Test::HasFailure()) return;
  }
}

// ------------------------------------------------------------ allocation

// Expected numbers of every kind: ordinary shares of M + 1, values on and
// next to whole numbers and offset steps, negatives, NaN, infinities, and
// values near 2^63 where the truncation leaves the 64-bit range.
double random_expected(Random &r, double mean) {
  switch (r.below(8)) {
    case 0: return static_cast<double>(r.below(5)) - static_cast<double>(r.below(20)) * 0.05;
    case 1: return std::nextafter(static_cast<double>(r.below(4)) + 0.05 * static_cast<double>(r.below(21)), r.one_in(2) ? INF : -INF);
    case 2: return r.special();
    case 3: return r.uniform(-2.0, 0.5);
    case 4: {
      static const double big[] = {9.2233720368547758e18, 9.2233720368547748e18, 1.0e18,
                                   4.0e18, 2147483647.0, 2147483648.5, 1.0e9, 1.0e8, -1.0e19};
      return big[r.below(sizeof big / sizeof big[0])];
    }
    default: return r.uniform(0.0, 2.0 * mean);
  }
}

TEST(FastForms, AllocationAgreesWithTheFullLadder) {
  Random r(4242);
  CurveStorage &F = FAST;
  CurveStorage &L = LIT;
  for (int trial = 0; trial < 50000; ++trial) {
    vornel::reset_storage(vornel::Literal{}, F);
    const std::int64_t k = 1 + r.below(MAXLEV);
    F.curve.NW(k) = r.below(MAXPTS + 1);
    F.intervals.NIW = r.one_in(20) ? r.below(3) - 1 : r.below(MAXPTS);
    F.intervals.M = r.one_in(10) ? r.below(30) - 3 : 1 + r.below(MAXPTS);
    const bool odd = r.one_in(4);
    for (std::int64_t i = 1; i <= F.intervals.NIW; ++i)
      F.intervals.E(i) = odd ? random_expected(r, 1.0)
                             : r.uniform(0.0, 2.0 * static_cast<double>(F.intervals.M + 1) /
                                                  static_cast<double>(F.intervals.NIW));
    L = F;
    vornel::allocate_points(vornel::Fast{}, F.curve, F.intervals, F.allocation, k);
    vornel::allocate_points(vornel::Literal{}, L.curve, L.intervals, L.allocation, k);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " NIW " << F.intervals.NIW << " M "
                                    << F.intervals.M << " NW " << F.curve.NW(k));
    for (std::int64_t i = 1; i <= MAXPTS; ++i)
      ASSERT_EQ(F.allocation.NADD(i), L.allocation.NADD(i)) << "NADD " << i;
  }
}

}  // namespace
