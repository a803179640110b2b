// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.
//
// Reads the window, TSPAN, HSCALE, NTARGET, NARROW(k) and the working curve
// of level k; writes NI, M, NIW, the interval rows 1..NIW, and POSY(k)
// where the second fraction falls.
#include <array>
#include <bit>

#include "curves/pairs.h"
#include "curves/state.h"
#include "curves/unitsum.h"
#include "frame/ordered.h"

namespace vornel {

void weigh_intervals(Literal, const Window &W, const LevelScan &L, WorkingCurve &C, Intervals &I,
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

    const double r = MIN(s(p - 1), s(p)) / MAX(s(p - 1), s(p));
    double c = 1.0 - r;
    // Small bends are damped quadratically below 0.01.
    if (c < 0.01) c = c * c / 0.01;
    CLAST = MIN(1.0, dT(p) * dT(p)) * c;
    I.WC(p) = CLAST;
    const double a = MIN(1.0, dT(p - 1) * dT(p - 1)) * c;
    I.WC(p - 1) = I.WC(p - 1) + a;
    // The interval before has no measured bend at its other end: it gets
    // this one twice.
    if (LASTC == 0) I.WC(p - 1) = I.WC(p - 1) + a;
    LASTC = p;
  }

  for (std::int64_t i = 1; i <= NI; ++i) I.WTN(i) = MIN(1.0, I.WTN(i));
  if (LASTC > 0) I.WC(LASTC) = I.WC(LASTC) + CLAST;

  UNITSUM(I.NIW, &I.WTN(1));
  UNITSUM(I.NIW, &I.WHN(1));
  UNITSUM(I.NIW, &I.WC(1));

  for (std::int64_t i = 1; i <= I.NIW; ++i) I.W(i) = I.WTN(i) + I.WHN(i) + I.WC(i);

  for (std::int64_t i = 1; i <= I.NIW; ++i) {
    // Outside the main window the host needs the curve only roughly.
    if (C.WT(i, k) < W.TLO - WINDOW_SLACK || C.WT(i, k) > W.THI + WINDOW_SLACK)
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
// the intervals go two at a time (curves/pairs.h): every quotient, bend,
// factor and share of two intervals is formed by one two-lane operation,
// which is the IEEE operation of the rule on the same operands in each
// lane; the bend pass's hand-over of amounts at break points becomes a
// choice per interval from lane masks of the measured points (why it gives
// the pass's sums is said at bend_shares). The rule's divisions by TSPAN,
// HSCALE and the share sums stay divisions; a share whose sum is 0 is
// divided by 1.0, which leaves every value, NaN and -0.0 included, as it
// is, just as skipping the division does. Every sum keeps its order: the
// three share sums and the weight sum are chains added one interval after
// the other, the temperature and enthalpy chains side by side in the two
// lanes of one pair.

namespace {

using pairs::Pair;

// The bend amounts that the pass leaves in WC for two intervals q, q + 1
// (0-based), from the amounts at their points and whether those points are
// measured (interior and no break point): `first` tells it for the first
// point of each interval, `second` for the second; cl holds the amounts
// that the first points give their intervals, ab those that the second
// points give.
//
// The pass gives interval q WC = 0, then CL when its first point is
// measured, then at its second point either AB when that point is measured
// (added twice when the first point is not), or CLAST = CL again when the
// first was measured and the second is a break point or the end. So
// WC = X + Y with
//   first and second measured:  CL + AB;   first only:  CL + CL;
//   second only:  AB + AB (the pass's (0 + AB) + AB: an amount is a
//   product of two values >= +0 or NaN, never -0.0, so 0 + AB is AB);
//   neither:  0 + 0.
// X is CL when the first point is measured, else AB when the second is,
// else 0; Y is AB when the second is measured, else CL when the first is,
// else 0.
Pair bend_shares(Pair first, Pair second, Pair cl, Pair ab) {
  return pairs::select(first, cl, second & ab) + pairs::select(second, ab, first & cl);
}

}  // namespace

void weigh_intervals(Fast, const Window &Win, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k) {
  I.NI = C.NW(k) - 1;
  I.M = L.NTARGET - C.NW(k);
  I.NIW = I.M >= 1 ? I.NI : 0;
  if (I.NIW <= 0) return;
  const std::int64_t NI = I.NI;
  double *WT = C.WT.column(k), *WH = C.WH.column(k), *WY = C.WY.column(k);
  std::int64_t *WCLS = C.WCLS.column(k);
  double *WTN = &I.WTN(1), *WHN = &I.WHN(1), *WC = &I.WC(1), *W = &I.W(1), *E = &I.E(1);
  // With NI odd the last pair of intervals reads one working position past
  // NW(k), not written yet: NW(k) + 1 <= NTARGET <= 24, as M >= 1 here, so
  // it lies in the level's own column. Its lane is never kept; it is given
  // a value here so that nothing reads storage the call has not written.
  if (NI % 2 == 1) {
    WT[NI + 1] = UNDEFINED;
    WH[NI + 1] = UNDEFINED;
    WY[NI + 1] = UNDEFINED;
    WCLS[NI + 1] = 0;
  }

  const Pair one = pairs::both(1.0), hundredth = pairs::both(0.01);
  const Pair TSPAN = pairs::both(L.TSPAN), HSCALE = pairs::both(L.HSCALE);
  const Pair wlo = pairs::both(Win.TLO - WINDOW_SLACK), whi = pairs::both(Win.THI + WINDOW_SLACK);
  const Pair ylimit = pairs::both(SECOND_PRESENT);
  // The curve may kink at a bubble or dew point or where the second
  // fraction vanishes; such a kink is real, not a sign of missing points.
  // Working positions are small whole numbers, exact as doubles.
  const Pair POSBUB = pairs::both(static_cast<double>(C.POSBUB(k)));
  const Pair POSDEW = pairs::both(static_cast<double>(C.POSDEW(k)));
  const Pair interior_low = pairs::both(1.0);
  const Pair interior_high = pairs::both(static_cast<double>(NI) + 1.0);
  const Pair two_points = pairs::both(2.0);

  // Rows of the level, a lane per interval i (0-based) or per its first
  // point i + 1 (1-based). SLOPE and DT2 hold interval i at i + 1, with an
  // interval 0 before the first (its lane is never kept), so that the two
  // intervals around a point are one load apart. MEASURED, CL and AB hold
  // the point's lane masks and amounts, with two more slots past the
  // pairs for the point past the last one, which is never measured.
  double OUTSIDE[MAXPTS + 2], PHASE[MAXPTS + 2];  // masks, a lane per interval
  double SLOPE[MAXPTS + 2], DT2[MAXPTS + 2];
  double MEASURED[MAXPTS + 2], CL[MAXPTS + 2], AB[MAXPTS + 2];
  SLOPE[0] = 0.0;
  DT2[0] = 0.0;

  // The steps, the temperature and enthalpy shares with their sums, the
  // slopes, whether the pass measures a bend at each first point, the two
  // factors' conditions, and where the second fraction falls (the rule's
  // steps 1, 2.1 to 2.3 and 7's conditions).
  Pair sums = pairs::both(-0.0);  // lane 0 the temperature share, lane 1 the enthalpy share
  Pair point = {pairs::load(std::array<double, 2>{1.0, 2.0}.data())};  // first points, 1-based
  unsigned y_falls = 0;  // bit i: WY(i + 1) > 1e-6 and WY(i + 2) < 1e-6
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair T0 = pairs::load(WT + i);
    const Pair dT = pairs::load(WT + i + 1) - T0;
    const Pair dH = pairs::load(WH + i + 1) - pairs::load(WH + i);
    // The temperature share is cut to 1.0 here rather than after the bend
    // pass (step 3): nothing in between reads it.
    const Pair wtn = pairs::min(one, dT / TSPAN), whn = dH / HSCALE;
    pairs::store(WTN + i, wtn);
    pairs::store(WHN + i, whn);
    sums = sums + pairs::low_lanes(wtn, whn);
    if (i + 1 < NI) sums = sums + pairs::high_lanes(wtn, whn);
    pairs::store(SLOPE + i + 1, dT / dH);
    pairs::store(DT2 + i + 1, pairs::min(one, dT * dT));

    // A bend is measured at an interior point that is no break point. The
    // pass's POSY is the last point where the second fraction falls; at
    // entry it holds its reset value NO_POSITION, which matches no point, so
    // the break points are the bubble and dew positions and these.
    const Pair falls = pairs::greater(pairs::load(WY + i), ylimit) &
                       pairs::less(pairs::load(WY + i + 1), ylimit);
    y_falls |= pairs::bits(falls) << i;
    const Pair breaks = falls | pairs::equal(point, POSBUB) | pairs::equal(point, POSDEW);
    const Pair interior = pairs::greater(point, interior_low) & pairs::less(point, interior_high);
    pairs::store(MEASURED + i, pairs::and_not(interior, breaks));
    point = point + two_points;

    // Outside the main window the host needs the curve only roughly;
    // properties change fastest through the two-phase region. The working
    // curve gives every working position a class 1 to 5.
    pairs::store(OUTSIDE + i, pairs::less(T0, wlo) | pairs::greater(T0, whi));
    pairs::store(PHASE + i,
                 pairs::equal_small(WCLS + i, TWO_PHASE, BUBBLE, WCLS + i + 1, TWO_PHASE, DEW));
  }
  // The point past the last pair is the end of the curve (or past it).
  const Pair none = pairs::both(0.0);
  const std::int64_t even = (NI + 1) & ~std::int64_t{1};
  pairs::store(MEASURED + even, none);
  pairs::store(AB + even, none);

  // The bend at the first points of intervals i and i + 1 between the
  // slopes of the intervals on either side, and the amounts it gives them
  // (step 2.4). Small bends are damped quadratically below 0.01; the
  // damped value is formed only when a lane takes it, as the rule forms it
  // only then.
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair s0 = pairs::load(SLOPE + i), s1 = pairs::load(SLOPE + i + 1);
    const Pair r = pairs::min(s0, s1) / pairs::max(s0, s1);
    const Pair c0 = one - r;
    const Pair small = pairs::less(c0, hundredth);
    const Pair c = pairs::bits(small) != 0 ? pairs::select(small, c0 * c0 / hundredth, c0) : c0;
    pairs::store(CL + i, pairs::load(DT2 + i + 1) * c);
    pairs::store(AB + i, pairs::load(DT2 + i) * c);
  }

  // The pass's bend shares (steps 2.3, 2.4 and 4, at bend_shares): those
  // of intervals i, i + 1 from the amounts at their first points and at
  // the next ones.
  double sC = -0.0;  // -0.0 + x is x for every x: each sum starts at its first term
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair wc = bend_shares(pairs::load(MEASURED + i), pairs::load(MEASURED + i + 1),
                                pairs::load(CL + i), pairs::load(AB + i + 1));
    pairs::store(WC + i, wc);
    sC = sC + pairs::lane0(wc);
    if (i + 1 < NI) sC = sC + pairs::lane1(wc);
  }
  y_falls &= (1u << NI) - 1u;
  if (y_falls != 0) C.POSY(k) = std::bit_width(y_falls);

  // The three shares scaled to sum 1, as UNITSUM scales each (step 5). A
  // share whose sum is 0 stays as it is, and so does one whose sum is
  // exactly 1.0: x / 1.0 is x for every x that is no signalling NaN, -0.0,
  // infinities and NaN payloads included, and every share is the result
  // of an operation, never a signalling NaN. The routine runs with
  // denormals-are-zero off (frame/fp_guard.h), so a subnormal share is
  // no exception either.
  const double sT = pairs::lane0(sums), sH = pairs::lane1(sums);
  const bool keepT = sT == 0.0 || sT == 1.0, keepH = sH == 0.0 || sH == 1.0;
  const bool keepC = sC == 0.0 || sC == 1.0;
  const Pair byT = pairs::both(sT), byH = pairs::both(sH), byC = pairs::both(sC);
  const Pair fifth = pairs::both(0.2), two = pairs::both(2.0), zero = pairs::both(0.0);
  // Across a narrow phase change there is nothing to resolve.
  const bool narrow = L.NARROW(k) == 1;
  double SW = -0.0;
  for (std::int64_t i = 0; i < NI; i += 2) {
    Pair wtn = pairs::load(WTN + i), whn = pairs::load(WHN + i), wc = pairs::load(WC + i);
    if (!keepT) wtn = wtn / byT;
    if (!keepH) whn = whn / byH;
    if (!keepC) wc = wc / byC;
    pairs::store(WTN + i, wtn);
    pairs::store(WHN + i, whn);
    pairs::store(WC + i, wc);
    Pair w = wtn + whn + wc;
    w = pairs::select(pairs::load(OUTSIDE + i), fifth * w, w);
    w = pairs::select(pairs::load(PHASE + i), narrow ? zero : two * w, w);
    pairs::store(W + i, w);
    SW = SW + pairs::lane0(w);
    if (i + 1 < NI) SW = SW + pairs::lane1(w);
  }

  // The expected numbers add up to M + 1.
  const Pair bySW = pairs::both(SW), wanted = pairs::both(static_cast<double>(I.M + 1));
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair w = pairs::load(W + i) / bySW;
    pairs::store(W + i, w);
    pairs::store(E + i, w * wanted);
  }
}

}  // namespace vornel
