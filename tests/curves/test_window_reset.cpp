// Window screening: the windows a call works with, from TWIN.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "curve_call.h"
#include "curves/state.h"

namespace {

using namespace curvetest;

// A reference, not a copy: the stage writes its window here and the checks read it back, so each
// table row overwrites the one before.
vornel::CurveStorage &S = curvetest::STORAGE;
const double ABOVE_TENTH = std::nextafter(0.1, 1.0);

// ---------------------------------------------------------------- windows

struct WindowCase {
  const char *what;
  double t1, t2, t3, t5;
  double TLO, THI, TLO2, THI2, TREACH;
};

const WindowCase kWindowCases[] = {
    {"narrow pair widened to 2.0", 300.0, 300.5, 0, 0, 299.25, 301.25, 299.25, 301.25, 0.0},
    {"equal pair", 300.0, 300.0, 0, 0, 299.0, 301.0, 299.0, 301.0, 0.0},
    {"reversed pair", 400.0, 300.0, 0, 0, 300.0, 400.0, 300.0, 400.0, 0.0},
    {"absent first value", 2.0e30, 300.0, 0, 0, U, 300.0, U, 300.0, 0.0},
    {"secondary window and reach target", 300.0, 400.0, 350.0, 320.0, 300.0, 400.0, 320.0, 350.0, 350.0},
    {"TWIN(3) = 0: secondary is the main window", 300.0, 400.0, 0.0, 320.0, 300.0, 400.0, 300.0, 400.0, 0.0},
    {"TWIN(5) = 0.05: secondary is the main window", 300.0, 400.0, 350.0, 0.05, 300.0, 400.0, 300.0, 400.0, 350.0},
    {"absent reach target", 300.0, 400.0, 2.0e30, 320.0, 300.0, 400.0, 300.0, 400.0, U},
    {"1e30 itself is supplied", 300.0, 1.0e30, 0, 0, 300.0, 1.0e30, 300.0, 1.0e30, 0.0},
    {"TWIN(3) exactly 0.1 is not supplied", 300.0, 400.0, 0.1, 320.0, 300.0, 400.0, 300.0, 400.0, 0.1},
    {"TWIN(5) exactly 0.1 is not supplied", 300.0, 400.0, 350.0, 0.1, 300.0, 400.0, 300.0, 400.0, 350.0},
    {"both just above 0.1 are supplied", 300.0, 400.0, ABOVE_TENTH, ABOVE_TENTH, 300.0, 400.0,
     ABOVE_TENTH, ABOVE_TENTH, ABOVE_TENTH},
};

TEST(WindowScreening, Table) {
  for (const WindowCase &c : kWindowCases) {
    SCOPED_TRACE(c.what);
    Input in = make_input(12, {c.t1, c.t2, c.t3, c.t5}, {});
    Output out;
    // Only this stage is called, so the results are read from the storage, not from out.
    stage::screen_window(args_of(in, out), S.window);
    // Exact comparison works because the expected midpoints and offsets are representable in
    // binary.
    EXPECT_EQ(S.window.TLO, c.TLO);
    EXPECT_EQ(S.window.THI, c.THI);
    EXPECT_EQ(S.window.TLO2, c.TLO2);
    EXPECT_EQ(S.window.THI2, c.THI2);
    EXPECT_EQ(S.window.TREACH, c.TREACH);
  }
}

}  // namespace
