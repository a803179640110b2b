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
// choice per interval from bit masks of the measured points (why it gives
// the pass's sums is said at bend_shares). Every sum keeps its order: the
// three share sums and the weight sum are chains added one interval after
// the other, the temperature and enthalpy chains side by side in the two
// lanes of one pair.
#include <bit>

#include "curves/pairs.h"
#include "curves/state.h"

namespace vornel {

namespace {

using pairs::Pair;

// Per-interval values of the level being weighed, 0-based: element i
// belongs to interval i + 1. Two slots past the last interval hold a pair
// read at the end.
struct Steps {
  double CL[MAXPTS + 2];  // bend at point i + 1 times min(1, dT(i + 1)^2)
  double AB[MAXPTS + 2];  // the same bend times min(1, dT(i)^2), for interval i
  Pair OUTSIDE[MAXPTS / 2 + 1];  // per pair of intervals: first point outside the window
  Pair PHASE[MAXPTS / 2 + 1];    // per pair: the interval touches the phase change
};

// Bit i set when working point i + 1 (1-based) is one of the bubble or dew
// positions, within 1..NI.
unsigned position_bit(std::int64_t pos, std::int64_t NI) {
  return pos >= 1 && pos <= NI ? 1u << (pos - 1) : 0u;
}

// The bend amounts that the pass leaves in WC, from the amounts of the
// measured points (bit i of `measured`: point i + 1 is an interior point
// and no break point). The pass gives interval i (1-based) WC(i) = 0, then
// CL(i) when its first point is measured, then at its second point either
// AB(i + 1) when that point is measured (added twice when the first point
// is not), or CLAST = CL(i) again when the first was measured and the
// second is a break point or the end. So WC = X + Y with
//   first and second measured:  CL + AB;   first only:  CL + CL;
//   second only:  AB + AB (the pass's (0 + AB) + AB: an amount is a
//   product of two values >= +0 or NaN, never -0.0, so 0 + AB is AB);
//   neither:  0 + 0.
// X is CL when the first point is measured, else AB when the second is,
// else 0; Y is AB when the second is measured, else CL when the first is,
// else 0. Returns the sum of WC in order.
double bend_shares(const Steps &st, unsigned measured, std::int64_t NI, double *WC) {
  double sC = -0.0;  // -0.0 + x is x for every x: the sum starts at WC(1)
  for (std::int64_t i = 0; i < NI; i += 2) {
    const Pair first = pairs::mask_of((measured >> i) & 3u);
    const Pair second = pairs::mask_of((measured >> (i + 1)) & 3u);
    const Pair cl = pairs::load(st.CL + i), ab = pairs::load(st.AB + i + 1);
    const Pair from_second = second & ab, from_first = first & cl;
    const Pair wc = pairs::select(first, cl, from_second) + pairs::select(second, ab, from_first);
    pairs::store(WC + i, wc);
    sC = sC + pairs::lane0(wc);
    if (i + 1 < NI) sC = sC + pairs::lane1(wc);
  }
  return sC;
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

  // Steps, the temperature and enthalpy shares with their sums, slopes,
  // the bend at every interior point whether or not the pass measures it,
  // the two factors' conditions, and where the second fraction falls.
  Steps st;
  Pair sums = pairs::both(-0.0);  // lane 0 the temperature share, lane 1 the enthalpy share
  Pair slope_before = pairs::both(0.0), dt2_before = pairs::both(0.0);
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
    pairs::store(st.CL + i, dt2 * c);
    pairs::store(st.AB + i, d0 * c);
    slope_before = slope;
    dt2_before = dt2;

    // Outside the main window the host needs the curve only roughly;
    // properties change fastest through the two-phase region.
    st.OUTSIDE[i / 2] = pairs::less(T0, wlo) | pairs::greater(T0, whi);
    // The working curve gives every working position a class 1 to 5.
    st.PHASE[i / 2] = pairs::equal_small(WCLS + i, TWO_PHASE, BUBBLE, WCLS + i + 1, TWO_PHASE, DEW);
    const Pair falls = pairs::greater(pairs::load(WY + i), ylimit) &
                       pairs::less(pairs::load(WY + i + 1), ylimit);
    y_falls |= pairs::bits(falls) << i;
  }
  st.AB[NI] = st.AB[NI + 1] = 0.0;  // read beside the last interval, never chosen
  const unsigned within = (1u << NI) - 1u;
  y_falls &= within;

  // The curve may kink at a bubble or dew point or where the second
  // fraction vanishes; such a kink is real, not a sign of missing points.
  // The pass's POSY is the last point where the second fraction falls; at
  // entry it holds its reset value 1000, which matches no point, so the
  // break points are exactly these.
  if (y_falls != 0) S.POSY(k) = std::bit_width(y_falls);
  const unsigned breaks =
      y_falls | position_bit(S.POSBUB(k), NI) | position_bit(S.POSDEW(k), NI);
  const unsigned measured = within & ~1u & ~breaks;
  double sC = bend_shares(st, measured, NI, WC);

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
    w = pairs::select(st.OUTSIDE[i / 2], fifth * w, w);
    w = pairs::select(st.PHASE[i / 2], narrow ? zero : two * w, w);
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
