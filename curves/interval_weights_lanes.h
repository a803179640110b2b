// The fast interval weights of one level, written once for lanes of any
// width. curves/interval_weights.cpp includes this file once per width,
// each time inside a namespace that names two lane types of the interface
// of pairs::Lanes (curves/pairs.h): Wide, the width the passes run in, and
// Pairs, two lanes, for the intervals left over when fewer than Wide's
// width remain. No include guard: each inclusion defines weigh() anew in
// the namespace around it, compiled for that namespace's instruction set.
//
// Every lane runs the IEEE operation of the rule on the same operands, so
// the width changes no bit (why the steps give the rule's values is said
// in curves/interval_weights.cpp, at the fast form).

// The bend amounts that the pass leaves in WC for the intervals of the
// lanes, from the amounts at their points and whether those points are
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
template <class X, class V>
V bend_shares(V first, V second, V cl, V ab) {
  return X::select(first, cl, second & ab) + X::select(second, ab, first & cl);
}

// Runs step(Lanes, i) for i = 0, W, 2W, ... in the wide lanes while the W
// intervals from i on are intervals of the level or the one past its last
// (i + W - 1 <= NI), then in pairs up to NI. So every step reads working
// positions up to NI + 1 at most, and the lanes past NI - 1 are at most
// one, the pair form's padding interval when NI is odd.
template <class Step>
void in_lanes(std::int64_t NI, Step &&step) {
  std::int64_t i = 0;
  for (; i + Wide::WIDTH - 1 <= NI; i += Wide::WIDTH) step(Wide{}, i);
  for (; i < NI; i += 2) step(Pairs{}, i);
}

// First points of the intervals, 1-based: interval i (0-based) starts at
// point i + 1.
constexpr double FIRST_POINT[MAXPTS + 2] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18,
                                            19, 20, 21, 22, 23, 24, 25, 26};

void weigh(const Window &Win, const LevelScan &L, WorkingCurve &C, Intervals &I,
           std::int64_t k) {
  I.NI = C.NW(k) - 1;
  I.M = L.NTARGET - C.NW(k);
  I.NIW = I.M >= 1 ? I.NI : 0;
  if (I.NIW <= 0) return;
  const std::int64_t NI = I.NI;
  double *WT = C.WT.column(k), *WH = C.WH.column(k), *WY = C.WY.column(k);
  std::int64_t *WCLS = C.WCLS.column(k);
  double *WTN = &I.WTN(1), *WHN = &I.WHN(1), *WC = &I.WC(1), *W = &I.W(1), *E = &I.E(1);
  // With NI odd the last lanes read one working position past NW(k), not
  // written yet: NW(k) + 1 <= NTARGET <= 24, as M >= 1 here, so it lies in
  // the level's own column. Its lane is never kept; it is given a value
  // here so that nothing reads storage the call has not written.
  if (NI % 2 == 1) {
    WT[NI + 1] = UNDEFINED;
    WH[NI + 1] = UNDEFINED;
    WY[NI + 1] = UNDEFINED;
    WCLS[NI + 1] = 0;
  }

  // Rows of the level, a lane per interval i (0-based) or per its first
  // point i + 1 (1-based). The slopes and the cut squares of the steps
  // hold interval i at i + 1, with an interval 0 before the first (its lane
  // is never kept), so that the two intervals around a point are one load
  // apart; until their own values are formed, the rows of the weights and
  // the expected numbers hold them, and the row of the bend shares holds
  // the bend at each point. The masks are the weights' own; MEASURED has
  // two slots past the lanes for the point past the last one, which is
  // never measured. The lanes end at NI + 1 <= MAX_NIW + 1 at most, inside
  // the rows.
  double *SLOPE = W, *DT2 = E, *BEND = WC;
  double OUTSIDE[MAXPTS], PHASE[MAXPTS], MEASURED[MAXPTS + 2];
  SLOPE[0] = 0.0;
  DT2[0] = 0.0;

  // The steps, the temperature and enthalpy shares with their sums, the
  // slopes, whether the pass measures a bend at each first point, the two
  // factors' conditions, and where the second fraction falls (the rule's
  // steps 1, 2.1 to 2.3 and 7's conditions).
  pairs::Pair sums = pairs::both(-0.0);  // lane 0 the temperature share, lane 1 the enthalpy share
  unsigned y_falls = 0;  // bit i: WY(i + 1) > 1e-6 and WY(i + 2) < 1e-6
  in_lanes(NI, [&](auto lanes, std::int64_t i) {
    using X = decltype(lanes);
    const auto one = X::both(1.0);
    const auto T0 = X::load(WT + i);
    const auto dT = X::load(WT + i + 1) - T0;
    const auto dH = X::load(WH + i + 1) - X::load(WH + i);
    // The temperature share is cut to 1.0 here rather than after the bend
    // pass (step 3): nothing in between reads it.
    const auto wtn = X::min(one, dT / X::both(L.TSPAN)), whn = dH / X::both(L.HSCALE);
    X::store(WTN + i, wtn);
    X::store(WHN + i, whn);
    for (int j = 0; j < X::WIDTH; ++j)
      if (j == 0 || i + j < NI) sums = sums + X::pair_of(wtn, whn, j);
    X::store(SLOPE + i + 1, dT / dH);
    X::store(DT2 + i + 1, X::min(one, dT * dT));

    // A bend is measured at an interior point that is no break point. The
    // pass's POSY is the last point where the second fraction falls; at
    // entry it holds its reset value NO_POSITION, which matches no point, so
    // the break points are the bubble and dew positions and these. The
    // curve may kink there; such a kink is real, not a sign of missing
    // points. Working positions are small whole numbers, exact as doubles.
    const auto ylimit = X::both(SECOND_PRESENT);
    const auto falls = X::greater(X::load(WY + i), ylimit) & X::less(X::load(WY + i + 1), ylimit);
    y_falls |= X::bits(falls) << i;
    const auto point = X::load(FIRST_POINT + i);
    const auto breaks = falls | X::equal(point, X::both(static_cast<double>(C.POSBUB(k)))) |
                        X::equal(point, X::both(static_cast<double>(C.POSDEW(k))));
    const auto interior = X::greater(point, one) &
                          X::less(point, X::both(static_cast<double>(NI) + 1.0));
    X::store(MEASURED + i, X::and_not(interior, breaks));

    // Outside the main window the host needs the curve only roughly;
    // properties change fastest through the two-phase region. The working
    // curve gives every working position a class 1 to 5.
    X::store(OUTSIDE + i, X::less(T0, X::both(Win.TLO - WINDOW_SLACK)) |
                              X::greater(T0, X::both(Win.THI + WINDOW_SLACK)));
    X::store(PHASE + i, X::equal_small(WCLS + i, TWO_PHASE, BUBBLE, WCLS + i + 1, TWO_PHASE, DEW));
  });
  // The point past the last lane is the end of the curve (or past it).
  const std::int64_t end = (NI + 1) & ~std::int64_t{1};
  pairs::store(MEASURED + end, pairs::both(0.0));
  y_falls &= (1u << NI) - 1u;
  if (y_falls != 0) C.POSY(k) = std::bit_width(y_falls);

  // The bend at the first points of the intervals between the slopes of
  // the intervals on either side (step 2.4). Small bends are damped
  // quadratically below 0.01; the damped value is formed only when a lane
  // takes it, as the rule forms it only then.
  in_lanes(NI, [&](auto lanes, std::int64_t i) {
    using X = decltype(lanes);
    const auto s0 = X::load(SLOPE + i), s1 = X::load(SLOPE + i + 1);
    const auto r = X::min(s0, s1) / X::max(s0, s1);
    const auto c0 = X::both(1.0) - r;
    const auto hundredth = X::both(0.01);
    const auto small = X::less(c0, hundredth);
    X::store(BEND + i, X::bits(small) != 0 ? X::select(small, c0 * c0 / hundredth, c0) : c0);
  });
  // No bend past the last point: its lane is never kept.
  pairs::store(BEND + end, pairs::both(0.0));

  // The amounts each bend gives the intervals on either side (step 2.4),
  // and the pass's bend shares (steps 2.3, 2.4 and 4, at bend_shares):
  // those of each interval from the amounts at its first point and at the
  // next. Each step reads the bends of its own lanes and of the next
  // points before it writes the shares in their place.
  double sC = -0.0;  // -0.0 + x is x for every x: each sum starts at its first term
  in_lanes(NI, [&](auto lanes, std::int64_t i) {
    using X = decltype(lanes);
    const auto d = X::load(DT2 + i + 1);
    const auto cl = d * X::load(BEND + i), ab = d * X::load(BEND + i + 1);
    const auto wc = bend_shares<X>(X::load(MEASURED + i), X::load(MEASURED + i + 1), cl, ab);
    X::store(WC + i, wc);
    for (int j = 0; j < X::WIDTH; ++j)
      if (j == 0 || i + j < NI) sC = sC + X::lane(wc, j);
  });

  // The three shares scaled to sum 1, as UNITSUM scales each (step 5). A
  // share whose sum is 0 stays as it is, and so does one whose sum is
  // exactly 1.0: x / 1.0 is x for every x that is no signalling NaN, -0.0,
  // infinities and NaN payloads included, and every share is the result
  // of an operation, never a signalling NaN. The routine runs with
  // denormals-are-zero off (frame/fp_guard.h), so a subnormal share is
  // no exception either. Then the weights (steps 6 and 7) and their sum
  // (step 8); across a narrow phase change there is nothing to resolve.
  const double sT = pairs::lane0(sums), sH = pairs::lane1(sums);
  const bool keepT = sT == 0.0 || sT == 1.0, keepH = sH == 0.0 || sH == 1.0;
  const bool keepC = sC == 0.0 || sC == 1.0;
  const bool narrow = L.NARROW(k) == 1;
  double SW = -0.0;
  in_lanes(NI, [&](auto lanes, std::int64_t i) {
    using X = decltype(lanes);
    auto wtn = X::load(WTN + i), whn = X::load(WHN + i), wc = X::load(WC + i);
    if (!keepT) wtn = wtn / X::both(sT);
    if (!keepH) whn = whn / X::both(sH);
    if (!keepC) wc = wc / X::both(sC);
    X::store(WTN + i, wtn);
    X::store(WHN + i, whn);
    X::store(WC + i, wc);
    auto w = wtn + whn + wc;
    w = X::select(X::load(OUTSIDE + i), X::both(0.2) * w, w);
    w = X::select(X::load(PHASE + i), narrow ? X::both(0.0) : X::both(2.0) * w, w);
    X::store(W + i, w);
    for (int j = 0; j < X::WIDTH; ++j)
      if (j == 0 || i + j < NI) SW = SW + X::lane(w, j);
  });

  // The weights scaled to sum 1 (step 9); the expected numbers add up to
  // M + 1 (step 10).
  const double wanted = static_cast<double>(I.M + 1);
  in_lanes(NI, [&](auto lanes, std::int64_t i) {
    using X = decltype(lanes);
    const auto w = X::load(W + i) / X::both(SW);
    X::store(W + i, w);
    X::store(E + i, w * X::both(wanted));
  });
}
