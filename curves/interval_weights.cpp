// Interval weights of one level: a temperature share, an enthalpy share and
// a bend share per interval of the working curve, each scaled to sum 1,
// then the window and phase-change factors, and the expected number of new
// points per interval.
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
#include <array>
#include <bit>

#include "curves/pairs.h"
#include "curves/state.h"

namespace vornel {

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

void weigh_intervals(std::int64_t k) {
  CurveStorage &S = CURVE_STORAGE;
  S.NI = S.NW(k) - 1;
  S.M = S.NTARGET - S.NW(k);
  S.NIW = S.M >= 1 ? S.NI : 0;
  if (S.NIW <= 0) return;
  const std::int64_t NI = S.NI;
  const double *WT = S.WT.column(k), *WH = S.WH.column(k), *WY = S.WY.column(k);
  const std::int64_t *WCLS = S.WCLS.column(k);
  double *WTN = &S.WTN(1), *WHN = &S.WHN(1), *WC = &S.WC(1), *W = &S.W(1), *E = &S.E(1);

  const Pair one = pairs::both(1.0), hundredth = pairs::both(0.01);
  const Pair TSPAN = pairs::both(S.TSPAN), HSCALE = pairs::both(S.HSCALE);
  const Pair wlo = pairs::both(S.TLO - 0.001), whi = pairs::both(S.THI + 0.001);
  const Pair ylimit = pairs::both(1.0e-6);
  // The curve may kink at a bubble or dew point or where the second
  // fraction vanishes; such a kink is real, not a sign of missing points.
  // Working positions are small whole numbers, exact as doubles.
  const Pair POSBUB = pairs::both(static_cast<double>(S.POSBUB(k)));
  const Pair POSDEW = pairs::both(static_cast<double>(S.POSDEW(k)));
  const Pair interior_low = pairs::both(1.0);
  const Pair interior_high = pairs::both(static_cast<double>(NI) + 1.0);
  const Pair two_points = pairs::both(2.0);

  // Per pair of intervals i, i + 1 (0-based): the steps, the temperature
  // and enthalpy shares with their sums, the slopes, the bend at their
  // first points whether or not the pass measures it, whether it does, the
  // two factors' conditions, and where the second fraction falls. The
  // pass's bend shares of a pair need the next pair's amounts and are
  // formed one pair behind.
  double OUTSIDE[MAXPTS + 2], PHASE[MAXPTS + 2];  // masks, a lane per interval
  Pair sums = pairs::both(-0.0);  // lane 0 the temperature share, lane 1 the enthalpy share
  double sC = -0.0;               // -0.0 + x is x for every x: each sum starts at its first term
  Pair slope_before = pairs::both(0.0), dt2_before = pairs::both(0.0);
  Pair cl_before = pairs::both(0.0), ab_before = pairs::both(0.0), measured_before = pairs::both(0.0);
  Pair point = {pairs::load(std::array<double, 2>{1.0, 2.0}.data())};  // first points, 1-based
  unsigned y_falls = 0;  // bit i: WY(i + 1) > 1e-6 and WY(i + 2) < 1e-6
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair T0 = pairs::load(WT + i), T1 = pairs::load(WT + i + 1);
    const Pair dT = T1 - T0;
    const Pair dH = pairs::load(WH + i + 1) - pairs::load(WH + i);
    // The temperature share is cut to 1.0 here rather than after the bend
    // pass: nothing in between reads it.
    const Pair wtn = pairs::min(one, dT / TSPAN), whn = dH / HSCALE;
    pairs::store(WTN + i, wtn);
    pairs::store(WHN + i, whn);
    sums = sums + pairs::low_lanes(wtn, whn);
    if (i + 1 < NI) sums = sums + pairs::high_lanes(wtn, whn);

    // The bend at points i + 1 and i + 2 (1-based) between the slopes of
    // the intervals on either side. Small bends are damped quadratically
    // below 0.01.
    const Pair slope = dT / dH, dt2 = pairs::min(one, dT * dT);
    const Pair s0 = pairs::shifted(slope_before, slope), d0 = pairs::shifted(dt2_before, dt2);
    const Pair r = pairs::min(s0, slope) / pairs::max(s0, slope);
    const Pair c0 = one - r;
    const Pair c = pairs::select(pairs::less(c0, hundredth), c0 * c0 / hundredth, c0);
    const Pair cl = dt2 * c, ab = d0 * c;
    slope_before = slope;
    dt2_before = dt2;

    // A bend is measured at an interior point that is no break point. The
    // pass's POSY is the last point where the second fraction falls; at
    // entry it holds its reset value 1000, which matches no point, so the
    // break points are the bubble and dew positions and these.
    const Pair falls = pairs::greater(pairs::load(WY + i), ylimit) &
                       pairs::less(pairs::load(WY + i + 1), ylimit);
    y_falls |= pairs::bits(falls) << i;
    const Pair breaks = falls | pairs::equal(point, POSBUB) | pairs::equal(point, POSDEW);
    const Pair interior = pairs::greater(point, interior_low) & pairs::less(point, interior_high);
    const Pair measured = pairs::and_not(interior, breaks);
    point = point + two_points;

    if (i > 0) {
      const Pair wc = bend_shares(measured_before, pairs::shifted(measured_before, measured),
                                  cl_before, pairs::shifted(ab_before, ab));
      pairs::store(WC + i - 2, wc);
      sC = sC + pairs::lane0(wc);
      sC = sC + pairs::lane1(wc);
    }
    cl_before = cl;
    ab_before = ab;
    measured_before = measured;

    // Outside the main window the host needs the curve only roughly;
    // properties change fastest through the two-phase region. The working
    // curve gives every working position a class 1 to 5.
    pairs::store(OUTSIDE + i, pairs::less(T0, wlo) | pairs::greater(T0, whi));
    pairs::store(PHASE + i,
                 pairs::equal_small(WCLS + i, TWO_PHASE, BUBBLE, WCLS + i + 1, TWO_PHASE, DEW));
  }
  {
    // The last pair: no point past it is measured, and its ab is never
    // chosen there.
    const std::int64_t i = (NI - 1) & ~std::int64_t{1};
    const Pair none = pairs::both(0.0);
    const Pair wc = bend_shares(measured_before, pairs::shifted(measured_before, none), cl_before,
                                pairs::shifted(ab_before, none));
    pairs::store(WC + i, wc);
    sC = sC + pairs::lane0(wc);
    if (i + 1 < NI) sC = sC + pairs::lane1(wc);
  }
  y_falls &= (1u << NI) - 1u;
  if (y_falls != 0) S.POSY(k) = std::bit_width(y_falls);

  // The three shares scaled to sum 1, as UNITSUM scales each; a share
  // whose sum is 0 stays as it is, which division by 1.0 does exactly.
  const double sT = pairs::lane0(sums), sH = pairs::lane1(sums);
  const Pair byT = pairs::both(sT != 0.0 ? sT : 1.0), byH = pairs::both(sH != 0.0 ? sH : 1.0);
  const Pair byC = pairs::both(sC != 0.0 ? sC : 1.0);
  const Pair fifth = pairs::both(0.2), two = pairs::both(2.0), zero = pairs::both(0.0);
  // Across a narrow phase change there is nothing to resolve.
  const bool narrow = S.NARROW(k) == 1;
  double SW = -0.0;
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair wtn = pairs::load(WTN + i) / byT, whn = pairs::load(WHN + i) / byH;
    const Pair wc = pairs::load(WC + i) / byC;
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
  const Pair bySW = pairs::both(SW), wanted = pairs::both(static_cast<double>(S.M + 1));
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair w = pairs::load(W + i) / bySW;
    pairs::store(W + i, w);
    pairs::store(E + i, w * wanted);
  }
}

}  // namespace vornel
