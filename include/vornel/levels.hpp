// levels.hpp -- QQPTHXCURVEPP in the C++ layer: the pressure levels of a
// stream as a vector, the options checked before the call.
//
//   std::vector<double> p = vornel::pressure_levels(1.0e6, 1.0e5);  // 1e6, 562341.3..., ..., 99999.99999999999
//   vornel::pressure_levels(1.0e6, 1.0e5, 0.0, {.fixed = 3});        // three levels
//
// Part of vornel/vornel.hpp, which includes it; a host may include it alone.
#ifndef VORNEL_LEVELS_HPP
#define VORNEL_LEVELS_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/levels.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/checks.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornel {

// ---------------------------------------------------------------- levels

struct level_options {
  // 0: the routine chooses the count from the spread of the pressures;
  // 1 to 5: exactly that many levels.
  std::int64_t fixed = 0;
  // 0: no upper limit; 1 to 5: at most that many levels.
  std::int64_t max = 0;
};

// ------------------------------------------------------------ checks

namespace detail {

inline void check_level_options(const level_options &o) {
  check_range(o.fixed, 0, limits::max_levels, "options.fixed",
              std::string(words::fixed) + std::string(words::fixed_zero));
  check_range(o.max, 0, limits::max_levels, "options.max",
              std::string(words::at_most) + std::string(words::zero_none));
}

// Number of output levels actually written: validated options keep the
// count within 1..5, and nothing past the five slots is ever read.
inline std::size_t levels_written(std::int64_t nlev) noexcept {
  return static_cast<std::size_t>(nlev < 1 ? 1 : nlev > limits::max_levels ? limits::max_levels : nlev);
}

}  // namespace detail

// ------------------------------------------------------------ the call

// QQPTHXCURVEPP: the levels, highest first, falling geometrically from the
// top to the bottom; 1 to 5 of them, each a finite positive number. Throws
// limit_error for a pressure that is not finite, for options outside 0..5,
// and for levels that would repeat one another ("levels: 1e+300 twice"):
// above a top of 2^69 (about 5.9e20), the 50000 of the bottom rule
// max(0.95 x top, top - 50000) is lost in rounding and the default bottom
// is the top itself.
inline std::vector<double> pressure_levels(double p1, double p2 = 0.0, double p3 = 0.0,
                                           level_options options = {}) {
  detail::check_pressure(p1, "p1");
  detail::check_pressure(p2, "p2");
  detail::check_pressure(p3, "p3");
  detail::check_level_options(options);
  const std::int64_t OPT[2] = {options.fixed > 0 ? 1 : 0, options.max};
  std::int64_t NLEV = options.fixed;
  double PLEV[VORNEL_MAX_LEVELS];
  QQPTHXCURVEPP(OPT, &p1, &p2, &p3, &NLEV, PLEV);
  const std::size_t n = detail::levels_written(NLEV);
  for (std::size_t k = 1; k < n; ++k) {
    if (PLEV[k] == PLEV[k - 1]) {
      throw limit_error("levels", detail::shortest_text(PLEV[k]) + " twice; " + std::string(words::levels_repeat));
    }
  }
  return std::vector<double>(PLEV, PLEV + n);
}

}  // namespace vornel

#endif  // C++20

#endif  // VORNEL_LEVELS_HPP
