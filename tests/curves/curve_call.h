// Building QQPTHXCURVE inputs from levels of points, and calling it with
// guard elements around every output array.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "curve_form.h"
#include "curves/state.h"
#include "vornel/vornel.h"

namespace curvetest {

constexpr double U = VORNEL_UNDEFINED;

// The working storage that run() and the stage tests hand the stages, so
// that a test can look at what a call left in it.
inline vornel::CurveStorage STORAGE;

// One input point: temperature, enthalpy, vapour fraction, second fraction.
struct Pt {
  double T, H, X, Y = 0.0;
};

struct Level {
  std::vector<Pt> pts;
  std::int64_t bub = 0, dew = 0;  // 1-based positions, 0 = none
  std::int64_t npts = -1;         // NPTS(k) when not pts.size()
};

struct Input {
  std::array<std::int64_t, 4> ICTL{0, 12, 3, 3};
  std::array<double, 10> TWIN{};
  std::vector<std::int64_t> NPTS, IBUB, IDEW;
  std::vector<double> TIN, HIN, XIN, YIN;
};

// ICTL = (levels.size(), target, c3, c4); TWIN(1), (2), (3), (5) given.
inline Input make_input(std::int64_t target, std::array<double, 4> win,
                        const std::vector<Level> &levels, std::int64_t c3 = 3,
                        std::int64_t c4 = 3) {
  Input in;
  in.ICTL = {static_cast<std::int64_t>(levels.size()), target, c3, c4};
  in.TWIN = {win[0], win[1], win[2], 0.0, win[3], 0, 0, 0, 0, 0};
  for (const Level &l : levels) {
    in.NPTS.push_back(l.npts >= 0 ? l.npts : static_cast<std::int64_t>(l.pts.size()));
    in.IBUB.push_back(l.bub);
    in.IDEW.push_back(l.dew);
    for (const Pt &p : l.pts) {
      in.TIN.push_back(p.T);
      in.HIN.push_back(p.H);
      in.XIN.push_back(p.X);
      in.YIN.push_back(p.Y);
    }
  }
  return in;
}

struct Output {
  std::array<double, 120> TOUT;
  std::array<std::int64_t, 5> NOUT;
  std::array<std::int64_t, 120> IOUT, KOUT;
  std::array<std::int64_t, 10> ISTAT;
};

// Bit-for-bit equality of two outputs.
inline bool same_bits(const Output &a, const Output &b) {
  return std::memcmp(a.TOUT.data(), b.TOUT.data(), sizeof a.TOUT) == 0 &&
         a.NOUT == b.NOUT && a.IOUT == b.IOUT && a.KOUT == b.KOUT && a.ISTAT == b.ISTAT;
}

// An output array with GUARD sentinel elements on each side.
constexpr int GUARD = 8;
template <class T, std::size_t N>
struct Guarded {
  std::array<T, N + 2 * GUARD> buf;
  T sentinel;
  explicit Guarded(T s) : sentinel(s) { buf.fill(s); }
  T *data() { return buf.data() + GUARD; }
  bool guards_intact() const {
    for (int i = 0; i < GUARD; ++i)
      if (std::memcmp(&buf[i], &sentinel, sizeof(T)) != 0 ||
          std::memcmp(&buf[N + GUARD + i], &sentinel, sizeof(T)) != 0)
        return false;
    return true;
  }
  void copy_to(std::array<T, N> &out) const {
    std::memcpy(out.data(), buf.data() + GUARD, sizeof(T) * N);
  }
};

// The outputs of one call through `call`, given the input's arrays and
// the five output arrays. Null pointers stand for input arrays that are
// empty, so any read of them would fault. The outputs start as garbage and
// are checked for writes outside their extents.
template <class Call>
Output guarded_call(const Input &in, Call call) {
  Guarded<double, 120> TOUT(-777.0);
  Guarded<std::int64_t, 5> NOUT(-777);
  Guarded<std::int64_t, 120> IOUT(-777), KOUT(-777);
  Guarded<std::int64_t, 10> ISTAT(-777);
  auto ptr = [](const auto &v) { return v.empty() ? nullptr : v.data(); };
  const vornel::CurveArgs A{{in.ICTL.data()}, {in.TWIN.data()}, {ptr(in.NPTS)}, {ptr(in.IBUB)},
                            {ptr(in.IDEW)},   {ptr(in.TIN)},    {ptr(in.HIN)},  {ptr(in.XIN)},
                            {ptr(in.YIN)},    {TOUT.data()},    {NOUT.data()},  {IOUT.data()},
                            {KOUT.data()},    {ISTAT.data()}};
  call(A);
  EXPECT_TRUE(TOUT.guards_intact());
  EXPECT_TRUE(NOUT.guards_intact());
  EXPECT_TRUE(IOUT.guards_intact());
  EXPECT_TRUE(KOUT.guards_intact());
  EXPECT_TRUE(ISTAT.guards_intact());
  Output out;
  TOUT.copy_to(out.TOUT);
  NOUT.copy_to(out.NOUT);
  IOUT.copy_to(out.IOUT);
  KOUT.copy_to(out.KOUT);
  ISTAT.copy_to(out.ISTAT);
  return out;
}

// Calls QQPTHXCURVE on the input, and the driver of the case's form on
// STORAGE, which must give the same bits and leaves the working values
// for the test to look at.
inline Output run(const Input &in) {
  const Output out = guarded_call(in, [](const vornel::CurveArgs &A) {
    QQPTHXCURVE(A.ICTL.p, A.TWIN.p, A.NPTS.p, A.IBUB.p, A.IDEW.p, nullptr, A.TIN.p, A.HIN.p,
                A.XIN.p, A.YIN.p, A.TOUT.p, A.NOUT.p, A.IOUT.p, A.KOUT.p, A.ISTAT.p);
  });
  const Output again =
      guarded_call(in, [](const vornel::CurveArgs &A) { stage::refine_curves(A, STORAGE); });
  EXPECT_TRUE(same_bits(again, out));
  return out;
}

// The stage arguments for an input, with the outputs of `out`.
inline vornel::CurveArgs args_of(const Input &in, Output &out) {
  return vornel::CurveArgs{{in.ICTL.data()}, {in.TWIN.data()}, {in.NPTS.data()},
                           {in.IBUB.data()}, {in.IDEW.data()}, {in.TIN.data()},
                           {in.HIN.data()},  {in.XIN.data()},  {in.YIN.data()},
                           {out.TOUT.data()}, {out.NOUT.data()}, {out.IOUT.data()},
                           {out.KOUT.data()}, {out.ISTAT.data()}};
}

// The six points of the worked example: a near-duplicate of the bubble
// point, a point without temperature, and the dew point above the last
// point in enthalpy.
inline Input worked_six(std::int64_t target) {
  return make_input(target, {300, 400, 0, 0},
                    {Level{{{310.0, 1000.0, 0.0},
                            {330.0, 1400.0, 0.0},
                            {330.2, 1420.0, 0.05},
                            {0.05, 1500.0, 0.5},
                            {360.0, 3000.0, 1.0},
                            {380.0, 2000.0, 1.0}},
                           2, 5}});
}

// Runs a call's stages up to and including the level scan, as QQPTHXCURVE
// does, so that a test can drive the later stages one by one.
inline void run_until_scan(const vornel::CurveArgs &A) {
  vornel::CurveStorage &S = STORAGE;
  stage::screen_window(A, S.window);
  stage::initialise_outputs(A);
  vornel::reset_storage(vornel::Literal{}, S);
  S.scan.NLEV = A.ICTL(1);
  S.scan.NTARGET = A.ICTL(2);
  stage::compute_offsets(A, S.scan);
  stage::scan_levels(A, S.window, S.scan);
}

// The state of level k's working curve after a call.
inline std::vector<double> working_T(std::int64_t k) {
  const auto &S = STORAGE;
  std::vector<double> v;
  for (std::int64_t p = 1; p <= S.curve.NW(k); ++p) v.push_back(S.curve.WT(p, k));
  return v;
}

}  // namespace curvetest
