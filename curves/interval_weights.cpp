// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.
//
// Reads the window, TSPAN, HSCALE, NTARGET, NARROW(k) and the working curve
// of level k; writes NI, M, NIW, the interval rows 1..NIW, and POSY(k)
// where the second fraction falls.
#include <bit>

#include "curves/pairs.h"
#include "curves/state.h"
#include "curves/unitsum.h"
#include "frame/ordered.h"
#if defined(VORNEL_SSE2)
#include <immintrin.h>
#endif

namespace vornel {

void weigh_intervals(Literal, const Window &WIN, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k) {
  I.NI = C.NW(k) - 1;
  I.M = L.NTARGET - C.NW(k);
  I.NIW = I.M >= 1 ? I.NI : 0;
  if (I.NIW <= 0) return;
  const std::int64_t NI = I.NI;

  auto dT = [&](std::int64_t i) { return C.WT(i + 1, k) - C.WT(i, k); };
  auto dH = [&](std::int64_t i) { return C.WH(i + 1, k) - C.WH(i, k); };
  // Temperature per unit enthalpy.
  auto s = [&](std::int64_t i) { return dT(i) / dH(i); };
  // The second fraction falls away between p and p + 1.
  auto y_falls = [&](std::int64_t p) {
    return C.WY(p, k) > SECOND_PRESENT && C.WY(p + 1, k) < SECOND_PRESENT;
  };

  I.WC(1) = 0.0;
  I.WTN(1) = dT(1) / L.TSPAN;
  I.WHN(1) = dH(1) / L.HSCALE;
  if (y_falls(1)) C.POSY(k) = 1;
  std::int64_t LASTC = 0;
  double CLAST = 0.0;

  for (std::int64_t p = 2; p <= NI; ++p) {
    I.WC(p) = 0.0;
    I.WTN(p) = dT(p) / L.TSPAN;
    I.WHN(p) = dH(p) / L.HSCALE;
    if (y_falls(p)) C.POSY(k) = p;

    // The curve may kink at a bubble or dew point or where the second
    // fraction vanishes; such a kink is real, not a sign of missing points.
    if (p == C.POSBUB(k) || p == C.POSDEW(k) || p == C.POSY(k)) {
      if (LASTC > 0) I.WC(LASTC) = I.WC(LASTC) + CLAST;
      LASTC = 0;
      continue;
    }

    const double r = ordered_min(s(p - 1), s(p)) / ordered_max(s(p - 1), s(p));
    double c = 1.0 - r;
    // Small bends are damped quadratically below 0.01.
    if (c < 0.01) c = c * c / 0.01;
    CLAST = ordered_min(1.0, dT(p) * dT(p)) * c;
    I.WC(p) = CLAST;
    const double a = ordered_min(1.0, dT(p - 1) * dT(p - 1)) * c;
    I.WC(p - 1) = I.WC(p - 1) + a;
    // The interval before has no measured bend at its other end: it gets
    // this one twice.
    if (LASTC == 0) I.WC(p - 1) = I.WC(p - 1) + a;
    LASTC = p;
  }

  for (std::int64_t i = 1; i <= NI; ++i) I.WTN(i) = ordered_min(1.0, I.WTN(i));
  if (LASTC > 0) I.WC(LASTC) = I.WC(LASTC) + CLAST;

  UNITSUM(I.NIW, &I.WTN(1));
  UNITSUM(I.NIW, &I.WHN(1));
  UNITSUM(I.NIW, &I.WC(1));

  for (std::int64_t i = 1; i <= I.NIW; ++i) I.W(i) = I.WTN(i) + I.WHN(i) + I.WC(i);

  for (std::int64_t i = 1; i <= I.NIW; ++i) {
    // Outside the main window the host needs the curve only roughly.
    if (C.WT(i, k) < WIN.TLO - WINDOW_SLACK || C.WT(i, k) > WIN.THI + WINDOW_SLACK)
      I.W(i) = 0.2 * I.W(i);
    // Properties change fastest through the two-phase region; across a
    // narrow phase change there is nothing to resolve.
    if (C.WCLS(i, k) == TWO_PHASE || C.WCLS(i + 1, k) == TWO_PHASE ||
        C.WCLS(i, k) == BUBBLE || C.WCLS(i + 1, k) == DEW) {
      I.W(i) = 2.0 * I.W(i);
      if (L.NARROW(k) == 1) I.W(i) = 0.0;
    }
  }

  double SW = I.W(1);
  for (std::int64_t i = 2; i <= I.NIW; ++i) SW = SW + I.W(i);
  for (std::int64_t i = 1; i <= I.NIW; ++i) I.W(i) = I.W(i) / SW;
  // The expected numbers add up to M + 1.
  const double wanted = static_cast<double>(I.M + 1);
  for (std::int64_t i = 1; i <= I.NIW; ++i) I.E(i) = I.W(i) * wanted;
}

// ---- the fast form
//
// The rules run interval by interval with the bend pass interleaved. Here
// the intervals go two or four at a time, in lanes (curves/pairs.h): every
// quotient, bend, factor and share of the intervals of the lanes is formed
// by one operation, which is the IEEE operation of the rule on the same
// operands in each lane; the bend pass's hand-over of amounts at break
// points becomes a choice per interval from lane masks of the measured
// points (why it gives the pass's sums is said at bend_shares), and the
// slopes, the bends and the hand-over are passes of their own, each over
// rows that the one before wrote. The rule's divisions by TSPAN, HSCALE,
// the share sums and SW stay divisions, but for those that keep every
// value as it is (at step 5 below). Every sum keeps its order: the three
// share sums and the weight sum are chains added one interval after the
// other, the temperature and enthalpy chains side by side in the two lanes
// of one pair. The steps stand once, for any width, in
// curves/interval_weights_lanes.h.
//
// The width is the processor's: x86-64 processors with 256-bit registers
// (AVX) divide four lanes as often as two, and the weights are bound by
// their divisions; elsewhere, and on the plain lanes, two.

#if defined(VORNEL_SSE2) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(_M_X64))
#define VORNEL_FOUR_LANES 1
#endif

namespace two_lanes {
using Pairs = pairs::Lanes;
using Wide = pairs::Lanes;
#include "curves/interval_weights_lanes.h"
}  // namespace two_lanes

#if defined(VORNEL_FOUR_LANES)
// Compiled for AVX: run only where weights_in_four_lanes() says so. The
// headers this unit shares with others are included above, compiled for
// the baseline, so no inline function of theirs is compiled here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
namespace four_lanes {

// Four doubles in one 256-bit register, with the operations of a pair
// (curves/pairs.h) lane by lane: each the IEEE operation of its scalar
// form, VMINPD and VMAXPD returning the first operand when the comparison
// holds and the second otherwise, as MINPD and MAXPD do, and the
// comparisons the same predicates as the pair's.
struct Quad {
  __m256d v;
};
inline Quad operator+(Quad a, Quad b) { return {_mm256_add_pd(a.v, b.v)}; }
inline Quad operator-(Quad a, Quad b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline Quad operator*(Quad a, Quad b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline Quad operator/(Quad a, Quad b) { return {_mm256_div_pd(a.v, b.v)}; }
inline Quad operator|(Quad a, Quad b) { return {_mm256_or_pd(a.v, b.v)}; }
inline Quad operator&(Quad a, Quad b) { return {_mm256_and_pd(a.v, b.v)}; }

struct Quads {
  using V = Quad;
  static constexpr int WIDTH = 4;
  static V load(const double *p) { return {_mm256_loadu_pd(p)}; }
  static void store(double *p, V a) { _mm256_storeu_pd(p, a.v); }
  static V both(double x) { return {_mm256_set1_pd(x)}; }
  static V min(V a, V b) { return {_mm256_min_pd(a.v, b.v)}; }
  static V max(V a, V b) { return {_mm256_max_pd(a.v, b.v)}; }
  static V less(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OS)}; }
  static V greater(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OS)}; }
  static V equal(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
  static V and_not(V a, V b) { return {_mm256_andnot_pd(b.v, a.v)}; }
  static V select(V m, V a, V b) {
    return {_mm256_or_pd(_mm256_and_pd(m.v, a.v), _mm256_andnot_pd(m.v, b.v))};
  }
  static unsigned bits(V m) { return static_cast<unsigned>(_mm256_movemask_pd(m.v)); }
  static V equal_small(const std::int64_t *a, std::int64_t x, std::int64_t y,
                       const std::int64_t *b, std::int64_t z, std::int64_t w) {
    const pairs::Pair lo = pairs::equal_small(a, x, y, b, z, w);
    const pairs::Pair hi = pairs::equal_small(a + 2, x, y, b + 2, z, w);
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(lo.v), hi.v, 1)};
  }
  static pairs::Pair half(V a, int h) {
    return {h == 0 ? _mm256_castpd256_pd128(a.v) : _mm256_extractf128_pd(a.v, 1)};
  }
  static pairs::Pair pair_of(V a, V b, int j) {
    return pairs::Lanes::pair_of(half(a, j / 2), half(b, j / 2), j % 2);
  }
  static double lane(V a, int j) { return pairs::Lanes::lane(half(a, j / 2), j % 2); }
};

using Pairs = pairs::Lanes;
using Wide = Quads;
#include "curves/interval_weights_lanes.h"

}  // namespace four_lanes
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool weights_in_four_lanes() {
#if defined(VORNEL_FOUR_LANES)
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

void weigh_intervals(FastTwoLanes, const Window &WIN, const LevelScan &L, WorkingCurve &C,
                     Intervals &I, std::int64_t k) {
  two_lanes::weigh(WIN, L, C, I, k);
}

void weigh_intervals(FastFourLanes, const Window &WIN, const LevelScan &L, WorkingCurve &C,
                     Intervals &I, std::int64_t k) {
#if defined(VORNEL_FOUR_LANES)
  four_lanes::weigh(WIN, L, C, I, k);
#else
  two_lanes::weigh(WIN, L, C, I, k);
#endif
}

// The one place where the width is chosen.
void weigh_intervals(Fast, const Window &WIN, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k) {
  if (weights_in_four_lanes())
    weigh_intervals(FastFourLanes{}, WIN, L, C, I, k);
  else
    weigh_intervals(FastTwoLanes{}, WIN, L, C, I, k);
}

}  // namespace vornel
