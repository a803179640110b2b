// Working storage of one QQPTHXCURVE call, the views through which the
// stages read the caller's arrays, and the stages themselves. Every stage
// indexes from 1, as the routine's arrays are numbered, so a line here
// reads like its rule.
#pragma once

#include <algorithm>
#include <cstdint>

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
// fastest: element (p, k) follows element (p - 1, k). Two slots past the
// last column let a stage read a pair of positions at the end of any
// column without leaving the row.
template <class T>
struct PointRows {
  T v[MAXLEV * MAXPTS + 2];
  T &operator()(std::int64_t p, std::int64_t k) { return v[(k - 1) * MAXPTS + p - 1]; }
  const T &operator()(std::int64_t p, std::int64_t k) const {
    return v[(k - 1) * MAXPTS + p - 1];
  }
  T *column(std::int64_t k) { return v + (k - 1) * MAXPTS; }
  const T *column(std::int64_t k) const { return v + (k - 1) * MAXPTS; }
  void fill(T x) { std::fill_n(v, MAXLEV * MAXPTS + 2, x); }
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

  double &HKEY(std::int64_t j, std::int64_t k) { return WH(j, k); }
  const double &HKEY(std::int64_t j, std::int64_t k) const { return WH(j, k); }
};

// The interval weights of the level being processed.
struct Intervals {
  Row<double, MAXPTS> WTN, WHN, WC, W, E;
  std::int64_t NI, M, NIW;
};

// The new points per interval of the level being processed.
struct Allocation {
  Row<std::int64_t, MAXPTS> NADD, NSAVE;
  // Where the search of the next level's allocation starts; it saves
  // steps and changes no result.
  std::int64_t KKHINT;
};

// All of it, about 8 KB, in the frame of the call that uses it.
struct CurveStorage : Window, LevelScan, Reach, WorkingCurve, Intervals, Allocation {
  // Output positions filled so far in this call.
  std::int64_t NPOS;
};

// ---- the stages, in the order a call runs them
//
// Each rule's plain statement is in namespace literal, in the stage's own
// file before the fast form that the library runs by default; a stage
// without a fast form has one copy, here in vornel.

void screen_window(const CurveArgs &A, Window &W);
bool refused_counts(const CurveArgs &A);
void compute_offsets(const CurveArgs &A, LevelScan &L);
void reach_rules(const Window &W, const LevelScan &L, Reach &R, std::int64_t k);

void initialise_outputs(const CurveArgs &A);
void reset_for_call(CurveStorage &S);
void scan_levels(const CurveArgs &A, const Window &W, LevelScan &L);
void screen_points(const CurveArgs &A, const LevelScan &L, WorkingCurve &C, std::int64_t k);
void order_points(const CurveArgs &A, WorkingCurve &C, std::int64_t k);
void build_working_curve(const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k);
void weigh_intervals(const Window &W, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k);
void allocate_points(const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k);
void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &NPOS, std::int64_t k);
// The whole call on the storage given, in the fast form.
void refine_curves(const CurveArgs &A, CurveStorage &S);

namespace literal {
void initialise_outputs(const CurveArgs &A);
void reset_storage(CurveStorage &S);
void scan_levels(const CurveArgs &A, const Window &W, LevelScan &L);
void screen_points(const CurveArgs &A, const LevelScan &L, WorkingCurve &C, std::int64_t k);
void order_points(const CurveArgs &A, WorkingCurve &C, std::int64_t k);
void build_working_curve(const CurveArgs &A, const LevelScan &L, Reach &R, WorkingCurve &C,
                         std::int64_t k);
void weigh_intervals(const Window &W, const LevelScan &L, WorkingCurve &C, Intervals &I,
                     std::int64_t k);
void allocate_points(const WorkingCurve &C, Intervals &I, Allocation &P, std::int64_t k);
void write_level(const CurveArgs &A, const WorkingCurve &C, const Allocation &P,
                 std::int64_t &NPOS, std::int64_t k);
// The whole call on the storage given, in the literal form.
void refine_curves(const CurveArgs &A, CurveStorage &S);
// The stages with one form, so that this namespace names every stage.
using vornel::compute_offsets;
using vornel::reach_rules;
using vornel::refused_counts;
using vornel::screen_window;
}  // namespace literal

// The whole call in the form the build selected (VORNEL_CURVE_FORM), on
// the storage given; QQPTHXCURVE runs it on storage in its own frame.
void refine_curves_selected(const CurveArgs &A, CurveStorage &S);

}  // namespace vornel
