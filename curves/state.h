// Static working storage of QQPTHXCURVE and the views through which the
// stages read the caller's arrays. Every stage indexes from 1, as the
// routine's arrays are numbered, so a line here reads like its rule.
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
// column without leaving the row; no stage uses what they hold.
template <class T>
struct PointRows {
  T v[MAXLEV * MAXPTS + 2];
  T &operator()(std::int64_t p, std::int64_t k) { return v[(k - 1) * MAXPTS + p - 1]; }
  const T &operator()(std::int64_t p, std::int64_t k) const {
    return v[(k - 1) * MAXPTS + p - 1];
  }
  T *column(std::int64_t k) { return v + (k - 1) * MAXPTS; }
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

struct CurveStorage {
  // Window values, held for the whole call.
  double TLO, THI, TLO2, THI2, TREACH;
  // NLEV as passed, and NTARGET taken into 0..MAXPTS.
  std::int64_t NLEV, NTARGET;

  // Per level.
  Row<std::int64_t, MAXLEV> OFF;
  Row<double, MAXLEV> TBUB, TDEW, HBUB, HDEW;
  Row<double, MAXLEV> TMINW, TMAXW, HMINW, HMAXW;
  Row<std::int64_t, MAXLEV> NARROW;
  // Bubble and dew positions within the level, 0 when the level has none
  // or the caller's position lies outside 1..NPTS(k).
  Row<std::int64_t, MAXLEV> KBUB, KDEW;
  Row<std::int64_t, MAXLEV> NVAL, NW, POSBUB, POSDEW, POSY;

  // Call-wide values of the level scan, and the scales derived from them.
  double HMING, HMAXG, YMAX;
  std::int64_t NPH, NY;
  double TSPAN, HSCALE, DTCLOSE, DHCLOSE;

  // One row set: the sort keys of a level first, its working enthalpies
  // once the working curve is laid out.
  PointRows<double> WH;
  PointRows<double> WT, WX, WY;
  PointRows<std::int64_t> WIDX, WCLS;
  Row<std::int64_t, MAXPTS> RANK;

  // Reach values of the level being processed.
  std::int64_t LOWEXT, HIGHEXT;
  double DTLOW, DTHIGH;

  // Per interval, for the level being processed.
  Row<double, MAXPTS> WTN, WHN, WC, W, E;
  std::int64_t NI, M, NIW;
  Row<std::int64_t, MAXPTS> NADD, NSAVE;
  // Where the allocation's search of the next level starts; it saves
  // steps and changes no result.
  std::int64_t KKHINT;

  // Output positions filled so far in this call.
  std::int64_t NPOS;

  double &HKEY(std::int64_t j, std::int64_t k) { return WH(j, k); }
};

// The one instance, static for the life of the library.
extern CurveStorage CURVE_STORAGE;

// The stages of one call, in the order QQPTHXCURVE runs them. Each reads
// and writes CURVE_STORAGE.
void screen_window(const CurveArgs &A);
void initialise_outputs(const CurveArgs &A);
// initialise_outputs in two parts: the counts and status codes, and the
// output points from position first + 1 (0-based first) to 120.
void initialise_status(const CurveArgs &A);
void initialise_points_from(const CurveArgs &A, std::int64_t first);
void reset_storage();
void reset_for_call();
bool refused_counts(const CurveArgs &A);
void compute_offsets(const CurveArgs &A);
void scan_levels(const CurveArgs &A);
void screen_points(const CurveArgs &A, std::int64_t k);
void reach_rules(std::int64_t k);
void order_points(const CurveArgs &A, std::int64_t k);
void build_working_curve(const CurveArgs &A, std::int64_t k);
void weigh_intervals(std::int64_t k);
void allocate_points(std::int64_t k);
void write_level(const CurveArgs &A, std::int64_t k);

}  // namespace vornel
