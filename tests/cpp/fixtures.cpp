/*
 * Builds small flash tables in memory, by value, so each caller gets its own copy to alter; the
 * six-point table wraps the six-point level, and a change to that level shows in both.
 */
#include "tests/cpp/fixtures.h"

namespace cpptest {

vornel::flash_level six_point_level() {
  vornel::flash_level lev;
  // Rows count from 1: 2 is the point at 330.0 and 5 the one at 360.0, so inserting a point above
  // them means raising these too.
  lev.bubble = 2;
  lev.dew = 5;
  lev.points = {{310.0, 1000.0, 0.0, 0.0}, {330.0, 1400.0, 0.0, 0.0}, {330.2, 1420.0, 0.05, 0.0},
                {0.05, 1500.0, 0.5, 0.0},  {360.0, 3000.0, 1.0, 0.0}, {380.0, 2000.0, 1.0, 0.0}};
  return lev;
}

vornel::flash_table six_point_table() {
  vornel::flash_table t;
  t.name = "six points";
  t.target = 12;
  t.phase_codes = {vornel::phase_class::two_phase, vornel::phase_class::two_phase};
  t.window = {300.0, 400.0};
  t.levels = {six_point_level()};
  return t;
}

vornel::flash_table three_liquid_points() {
  vornel::flash_table t;
  t.target = 6;
  t.phase_codes = {vornel::phase_class::two_phase, vornel::phase_class::two_phase};
  t.window = {290.0, 340.0};
  vornel::flash_level lev;
  lev.points = {{300.0, 1000.0, 0.0, 0.0}, {310.0, 1100.0, 0.0, 0.0}, {330.0, 1150.0, 0.0, 0.0}};
  t.levels = {lev};
  return t;
}

}  // namespace cpptest
