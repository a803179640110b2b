// Working storage of one QQPTHXCURVE call, the views through which the
// stages read the caller's arrays, and the stages themselves. Every stage
// indexes from 1, as the routine's arrays are numbered, so a line here
// reads like its rule.
#pragma once

#include <algorithm>
#include <cstdint>

#include "curves/forms.h"
#include "curves/sentinels.h"
#include "frame/constants.h"

namespace vornel {

// A row of N values numbered 1..N.
template <class T, std::int64_t N>
struct Row {
  T v[N];
  T &operator()(std::int64_t i) { return v[i - 1]; }
  const T &operator()(std::int64_t i) const { return v[i - 1]; }
  void fill(T x) { std::fill_n(v, N, x); }
};

// MAXPTS working positions per level for every level, the position running
// fastest: element (p, k) follows element (p - 1, k). No padding: a stage
// that works on pairs of positions reads and writes at most one position
// past a level's last, NW(k) + 1, and only the weights do, for a level
// they weigh, which has NW(k) <= MAX_WEIGHED_NW (below); so that position
// lies in the level's own column.
template <class T>
struct PointRows {
  T v[MAXLEV * MAXPTS];
  T &operator()(std::int64_t p, std::int64_t k) { return v[(k - 1) * MAXPTS + p - 1]; }
  const T &operator()(std::int64_t p, std::int64_t k) const {
    return v[(k - 1) * MAXPTS + p - 1];
  }
  T *column(std::int64_t k) { return v + (k - 1) * MAXPTS; }
  const T *column(std::int64_t k) const { return v + (k - 1) * MAXPTS; }
  void fill(T x) { std::fill_n(v, MAXLEV * MAXPTS, x); }
};

// A caller's array seen from element 1.
template <class T>
struct In {
  const T *p;
  const T &operator()(std::int64_t i) const { return p[i - 1]; }
};
template <class T>
struct Out {
  T *p;
  T &operator()(std::int64_t i) const { return p[i - 1]; }
};

// The arguments of one call, as the stages read them.
struct CurveArgs {
  In<std::int64_t> ICTL;
  In<double> TWIN;
  In<std::int64_t> NPTS, IBUB, IDEW;
  In<double> TIN, HIN, XIN, YIN;
  Out<double> TOUT;
  Out<std::int64_t> NOUT, IOUT, KOUT, ISTAT;
};

// ---- the named parts of the storage, in the order the stages fill them

// The windows, held for the whole call.
struct Window {
  double TLO, THI, TLO2, THI2, TREACH;
};

// The call's counts and level offsets, what the level scan found in every
// level, and the scales derived from it.
struct LevelScan {
  // NLEV as passed, and NTARGET taken into 0..MAXPTS.
  std::int64_t NLEV, NTARGET;
  Row<std::int64_t, MAXLEV> OFF;
  Row<double, MAXLEV> TBUB, TDEW, HBUB, HDEW;
  Row<double, MAXLEV> TMINW, TMAXW, HMINW, HMAXW;
  Row<std::int64_t, MAXLEV> NARROW;
  // Bubble and dew positions within the level, 0 when the level has none
  // or the caller's position lies outside 1..NPTS(k).
  Row<std::int64_t, MAXLEV> KBUB, KDEW;
  double HMING, HMAXG, YMAX;
  std::int64_t NPH, NY;
  double TSPAN, HSCALE, DTCLOSE, DHCLOSE;
};

// The reach values of the level being processed.
struct Reach {
  std::int64_t LOWEXT, HIGHEXT;
  double DTLOW, DTHIGH;
};

// The working curve of every level: the sort keys of a level first (its
// WH column), then its working points, their count and where the bubble
// point, the dew point and the fall of the second fraction lie in it.
struct WorkingCurve {
  PointRows<double> WH;
  PointRows<double> WT, WX, WY;
  PointRows<std::int64_t> WIDX, WCLS;
  Row<std::int64_t, MAXPTS> RANK;
  Row<std::int64_t, MAXLEV> NVAL, NW, POSBUB, POSDEW, POSY;
};

// The most working points of a level that is weighed, and its intervals:
// a level is weighed only when it wants a new point, M = NTARGET - NW(k)
// >= 1, and NTARGET <= MAXPTS.
inline constexpr std::int64_t MAX_WEIGHED_NW = MAXPTS - 1;
inline constexpr std::int64_t MAX_NIW = MAX_WEIGHED_NW - 1;
static_assert(MAX_NIW + 1 <= MAXPTS, "the slot past the last interval lies in the rows");

// The interval weights of the level being processed. The stages that work
// on pairs of intervals write at most the slot past NIW, inside the rows
// (NIW <= MAX_NIW).
struct Intervals {
  Row<double, MAXPTS> WTN, WHN, WC, W, E;
  std::int64_t NI, M, NIW;
};

// The new points per interval of the level being processed, and a hint
// that carries from one level to the next.
struct Allocation {
  Row<std::int64_t, MAXPTS> NADD, NSAVE;
  // Where the search of the next level's allocation starts, left by the
  // level before; it saves steps and changes no result.
  std::int64_t KKHINT;
};

// All of it, 8,176 bytes, in the frame of the call that uses it.
struct CurveStorage {
  Window window;
  LevelScan scan;
  Reach reach;
  WorkingCurve curve;
  Intervals intervals;
  Allocation allocation;
  // Output positions filled so far in this call.
  std::int64_t NPOS;
};

// ---- the stages, in the order a call runs them. Each says in its own
// file what it reads and what it writes.

void screen_window(const CurveArgs &A, Window &WIN);
void initialise_outputs(Literal, const CurveArgs &A);
void initialise_outputs(Fast, const CurveArgs &A);
// The literal reset writes every value of the storage but the window; the
// fast one only those that a stage reads before it writes them.
void reset_storage(Literal, CurveStorage &S);
void reset_storage(Fast, CurveStorage &S);
// Whether the call's counts are taken: NLEV and NTARGET from ICTL, or, for
// counts the working rows cannot hold, false with the status of the
// refusal in ISTAT.
bool accept_counts(const CurveArgs &A, LevelScan &L);
void compute_offsets(const CurveArgs &A, LevelScan &L);
void scan_levels(Literal, const CurveArgs &A, const Window &WIN, LevelScan &L);
void scan_levels(Fast, const CurveArgs &A, const Window &WIN, LevelScan &L);

// Per level k.
void screen_points(const CurveArgs &A, const LevelScan &L, WorkingCurve &C, std::int64_t k);
void reach_rules(const Window &WIN, const LevelScan &L, Reach &R, std::int64_t k);
void order_points(Literal, const CurveArgs &A, WorkingCurve &C, std::int64_t k);
void order_points(Fast, const CurveArgs &A, WorkingCurve &C, std::int64_t k);
void build_working_curve(Literal, const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k);
void build_working_curve(Fast, const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k);
void weigh_intervals(Literal, const Window &WIN, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k);
void weigh_intervals(Fast, const Window &WIN, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k);
void weigh_intervals(FastTwoLanes, const Window &WIN, const LevelScan &L, WorkingCurve &C,
                     Intervals &I, std::int64_t k);
void weigh_intervals(FastFourLanes, const Window &WIN, const LevelScan &L, WorkingCurve &C,
                     Intervals &I, std::int64_t k);
// Whether this processor runs the weights in four lanes.
bool weights_in_four_lanes();
void allocate_points(Literal, const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k);
void allocate_points(Fast, const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k);
void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &NPOS, std::int64_t k);

// The whole call in the form given, on the storage given.
void refine_curves(Literal, const CurveArgs &A, CurveStorage &S);
void refine_curves(Fast, const CurveArgs &A, CurveStorage &S);
// The fast form in the lanes given, for the tests of both widths.
void refine_curves(FastTwoLanes, const CurveArgs &A, CurveStorage &S);
void refine_curves(FastFourLanes, const CurveArgs &A, CurveStorage &S);
// The same on storage in the call's own frame, as QQPTHXCURVE runs it.
void refine_curves(Literal, const CurveArgs &A);
void refine_curves(Fast, const CurveArgs &A);

}  // namespace vornel
