// The three flash tables that the curve benchmarks, the instruction counter
// and the side-by-side timing share: (a) the six-point screening example,
// (b) five realistic mixture levels of 20 points, (c) five coarse levels of
// 6 points (the most new points per call); and the timing of the programs
// that time calls themselves (side_by_side, stage_times).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

struct Table {
  std::int64_t ICTL[4] = {};
  double TWIN[10] = {};
  std::vector<std::int64_t> NPTS, IBUB, IDEW;
  std::vector<double> TIN, HIN, XIN, YIN;
};

// A wide-boiling mixture at level k: liquid, then two-phase between the
// bubble and dew temperatures, then vapour; enthalpy rises with sensible
// heat and with the vaporised fraction.
inline void add_level(Table &t, int k, int n) {
  const double tbub = 320.0 + 6.0 * k, tdew = 365.0 + 6.0 * k;
  std::int64_t bub = 0, dew = 0;
  for (int i = 0; i < n; ++i) {
    double T = 300.0 + 100.0 * i / (n - 1);
    if (bub == 0 && T >= tbub) { T = tbub; bub = i + 1; }
    if (dew == 0 && T >= tdew) { T = tdew; dew = i + 1; }
    const double f = (T - tbub) / (tdew - tbub);
    const double X = f <= 0.0 ? 0.0 : f >= 1.0 ? 1.0 : std::pow(f, 1.5);
    t.TIN.push_back(T);
    t.HIN.push_back(2500.0 * T + 300000.0 * X);
    t.XIN.push_back(X);
    t.YIN.push_back(0.0);
  }
  t.NPTS.push_back(n);
  t.IBUB.push_back(bub);
  t.IDEW.push_back(dew);
}

inline Table mixture(int levels, int n) {
  Table t;
  t.ICTL[0] = levels;
  t.ICTL[1] = 24;
  t.ICTL[2] = t.ICTL[3] = 3;
  t.TWIN[0] = 300.0;
  t.TWIN[1] = 400.0;
  for (int k = 0; k < levels; ++k) add_level(t, k, n);
  return t;
}

inline Table worked_six() {
  Table t;
  t.ICTL[0] = 1;
  t.ICTL[1] = 12;
  t.ICTL[2] = t.ICTL[3] = 3;
  t.TWIN[0] = 300.0;
  t.TWIN[1] = 400.0;
  t.NPTS = {6};
  t.IBUB = {2};
  t.IDEW = {5};
  t.TIN = {310.0, 330.0, 330.2, 0.05, 360.0, 380.0};
  t.HIN = {1000.0, 1400.0, 1420.0, 1500.0, 3000.0, 2000.0};
  t.XIN = {0.0, 0.0, 0.05, 0.5, 1.0, 1.0};
  t.YIN = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  return t;
}

// The cases by name, as the counter and the timing take them.
struct Case {
  const char *name;
  const char *what;
  Table (*make)();
};
inline Table case_a() { return worked_six(); }
inline Table case_b() { return mixture(5, 20); }
inline Table case_c() { return mixture(5, 6); }
inline const Case CASES[] = {
    {"a", "six-point example, NTARGET 12", case_a},
    {"b", "5 levels x 20 points, NTARGET 24", case_b},
    {"c", "5 levels x 6 points, NTARGET 24", case_c},
};
inline const Case *find_case(const char *name) {
  for (const Case &c : CASES)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// The outputs of one call.
struct Outputs {
  double TOUT[120];
  std::int64_t NOUT[5], IOUT[120], KOUT[120], ISTAT[10];
};

// Nanoseconds per call over one batch of `calls` calls of `call`, whose
// outputs `o` are kept live so that no call is optimised away.
template <class Call>
double ns_per_call(long calls, const Outputs &o, Call call) {
  const auto start = std::chrono::steady_clock::now();
  for (long n = 0; n < calls; ++n) {
    call();
    asm volatile("" : : "r"(o.TOUT) : "memory");
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
