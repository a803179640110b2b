// curves.hpp -- QQPTHXCURVE in the C++ layer: a flash table of levels and
// points in, per level the refined points (origin, row, phase class) and
// the decoded status out, every input checked before the call.
//
//   vornel::refinement r = vornel::refine(table);   // per level: points, rows, classes,
//                                                   // and the level's pressure
//   std::cout << r.levels[0][0].phase;              // "liquid": to_string, operator<<
//
// Part of vornel/vornel.hpp, which includes it; a host may include it alone.
#ifndef VORNEL_CURVES_HPP
#define VORNEL_CURVES_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/curves.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/checks.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornel {

// ------------------------------------------------------------------ curves

// Phase class of a point (KOUT, and the stream's two codes of ICTL(3..4)).
enum class phase_class : std::int64_t {
  liquid = VORNEL_LIQUID,
  bubble_point = VORNEL_BUBBLE,
  two_phase = VORNEL_TWO_PHASE,
  dew_point = VORNEL_DEW,
  vapour = VORNEL_VAPOUR,
};

struct flash_point {
  double temperature = 0.0;
  double enthalpy = 0.0;
  double vapour_fraction = 0.0;
  double second_fraction = 0.0;
};

struct flash_level {
  std::optional<double> pressure{};  // informational: not passed to the routine
  std::int64_t bubble = 0;           // row of the bubble point, 1-based; 0 = none
  std::int64_t dew = 0;              // row of the dew point, 1-based; 0 = none
  std::vector<flash_point> points{};  // at most 24
};

// A coarse flash table of one stream, the input of QQPTHXCURVE.
struct flash_table {
  std::string name{};                       // the stream's name: at most 40, printable ASCII
  std::int64_t target = 0;                  // NTARGET, 0 to 24
  std::array<phase_class, 2> phase_codes{}; // ICTL(3), ICTL(4); must be set
  std::array<double, 2> window{};           // TWIN(1), TWIN(2)
  std::array<double, 2> secondary{};        // TWIN(3), TWIN(5); TWIN(3) is the reach target
  std::vector<flash_level> levels{};        // at most 5
};

// Where a refined point comes from.
enum class origin {
  input_point,  // repeats an input point (row and position say which)
  new_point,    // placed between two working points
  reach_point,  // an end of the working curve beyond the input points
};

struct refined_point {
  double temperature = 0.0;
  origin source = origin::new_point;
  std::int64_t position = 0;  // IOUT: the point's position in the packed input, 0 = none
  std::int64_t row = 0;       // the same point's row within its level, 0 = none
  phase_class phase = phase_class::liquid;
};

// ISTAT(1): which levels show a phase change.
enum class phase_change_status : std::int64_t { none = 0, every_level = 1, some_levels = 2 };
// ISTAT(2): which levels carry a second fraction above 1e-6 kg/kg in some row.
enum class second_fraction_status : std::int64_t { none = 0, every_level = 1, some_levels = 2 };
// ISTAT(3): how large the second fraction is; describe() gives each in words.
enum class second_fraction_size : std::int64_t {
  partial = 0,      // some input row above 0.005 kg/kg, but not every level has one above 1e-6
  significant = 1,  // some input row above 0.005 kg/kg, and every level has one above 1e-6
  negligible = 2,   // no input row above 0.005 kg/kg (none at all included)
};

struct curve_status {
  phase_change_status phase_change = phase_change_status::none;
  second_fraction_status second_fraction = second_fraction_status::none;
  second_fraction_size size = second_fraction_size::partial;
  std::array<std::int64_t, 10> codes{};  // ISTAT as returned
};

// The refined points of one level, at most 24, in the order of the
// routine's output; a list of refined_point like any vector.
struct refined_level : std::vector<refined_point> {
  std::optional<double> pressure{};  // the flash level's pressure, when the table gave one
};

// A remark on a refinement. The routine's output stands as it is; a note
// says what it means where the table contradicts itself (a bubble row above
// the dew row in enthalpy, rows that repeat one another exactly), where the
// status codes cannot be read as worded (no levels, a level with no point),
// or where the window's closeness thresholds screen rows or the window is
// far wider than the data. The words are those of vornel/words.hpp.
struct refinement_note {
  std::size_t level = 0;  // the level it is about, counted from 1; 0 = the whole table
  std::string text{};     // without the "level K: " in front
};

struct refinement {
  std::int64_t target = 0;  // the NTARGET of the call
  curve_status status;
  std::vector<refined_level> levels{};  // one per level of the table
  std::vector<refinement_note> notes{};  // the table's first, then level by level
};

// "level 2: TEXT", or TEXT for a note on the whole table.
inline std::string to_string(const refinement_note &n) {
  return n.level == 0 ? n.text : "level " + std::to_string(n.level) + ": " + n.text;
}

// The words for codes, as the vornel tool prints them; the status codes' are
// those of words.hpp.
constexpr const char *describe(phase_class c) noexcept {
  switch (c) {
    case phase_class::liquid: return "liquid";
    case phase_class::bubble_point: return "bubble point";
    case phase_class::two_phase: return "two-phase";
    case phase_class::dew_point: return "dew point";
    case phase_class::vapour: return "vapour";
  }
  return "unclassified";
}
constexpr const char *describe(origin o) noexcept {
  switch (o) {
    case origin::input_point: return "input";
    case origin::reach_point: return "reach";
    case origin::new_point: break;
  }
  return "new";
}
constexpr const char *describe(phase_change_status s) noexcept {
  switch (s) {
    case phase_change_status::none: return words::phase_change_none.data();
    case phase_change_status::every_level: return words::phase_change_every.data();
    case phase_change_status::some_levels: return words::phase_change_some.data();
  }
  return "unknown code";
}
constexpr const char *describe(second_fraction_status s) noexcept {
  switch (s) {
    case second_fraction_status::none: return words::second_fraction_none.data();
    case second_fraction_status::every_level: return words::second_fraction_every.data();
    case second_fraction_status::some_levels: return words::second_fraction_some.data();
  }
  return "unknown code";
}
constexpr const char *describe(second_fraction_size s) noexcept {
  switch (s) {
    case second_fraction_size::partial: return words::size_partial.data();
    case second_fraction_size::significant: return words::size_significant.data();
    case second_fraction_size::negligible: return words::size_negligible.data();
  }
  return "unknown code";
}

// ------------------------------------------------------------ checks

namespace detail {

// Level k (0-based) of a table: named "level k+1" in the message, as the
// tool and Python name it, with the member after the words.
inline void check_flash_level(const flash_level &lev, std::size_t k) {
  const std::string member = "table.levels[" + std::to_string(k) + "]";
  const std::string place = "level " + std::to_string(k + 1);
  const auto npts = static_cast<std::int64_t>(lev.points.size());
  if (npts > limits::max_points) {
    throw limit_error(member + ".points", place + ", points",
                      std::to_string(npts) + "; " + std::string(words::points));
  }
  const auto row = [&](std::int64_t r, const char *which) {
    if (r < 0 || r > npts) {
      throw limit_error(member + "." + which, place + ", " + which,
                        std::to_string(r) + "; " + words::row_of(npts));
    }
  };
  row(lev.bubble, "bubble");
  row(lev.dew, "dew");
}

inline void check_flash_table(const flash_table &t) {
  // The name is the stream's name of the property files made from the
  // table: it is held to what a header record takes.
  check_name(t.name, "table.name");
  check_range(t.target, 0, limits::max_target, "table.target", words::target);
  for (std::size_t i = 0; i < 2; ++i) {
    check_range(static_cast<std::int64_t>(t.phase_codes[i]), limits::min_phase_class,
                limits::max_phase_class, "table.phase_codes[" + std::to_string(i) + "]",
                words::phase_class);
  }
  // A window temperature above 1e30 is one not supplied; a NaN is no
  // temperature at all, and the windows made from it depend on the order of
  // the comparisons; an infinite one makes the window's span, and so every
  // closeness threshold, infinite or NaN.
  for (std::size_t i = 0; i < 2; ++i) {
    if (!std::isfinite(t.window[i])) {
      throw limit_error("table.window[" + std::to_string(i) + "]",
                        number_text(t.window[i]) + "; " + std::string(words::window));
    }
    if (!std::isfinite(t.secondary[i])) {
      throw limit_error("table.secondary[" + std::to_string(i) + "]",
                        number_text(t.secondary[i]) + "; " + std::string(words::window));
    }
  }
  const auto nlev = static_cast<std::int64_t>(t.levels.size());
  if (nlev > limits::max_levels) {
    throw limit_error("table.levels", std::to_string(nlev) + "; " + std::string(words::levels));
  }
  for (std::size_t k = 0; k < t.levels.size(); ++k) check_flash_level(t.levels[k], k);
}

}  // namespace detail

// ------------------------------------------------------------ the call

namespace detail {

// The flash table in QQPTHXCURVE's by-reference form. At most 5 levels of 24
// points: the packed input never exceeds 120 points.
struct packed_table {
  std::int64_t ICTL[4] = {};
  double TWIN[10] = {};
  std::int64_t NPTS[VORNEL_MAX_LEVELS] = {}, IBUB[VORNEL_MAX_LEVELS] = {},
               IDEW[VORNEL_MAX_LEVELS] = {};
  double TIN[VORNEL_MAX_OUTPUT] = {}, HIN[VORNEL_MAX_OUTPUT] = {}, XIN[VORNEL_MAX_OUTPUT] = {},
         YIN[VORNEL_MAX_OUTPUT] = {};
};

inline void pack(const flash_table &t, packed_table &in) {
  in.ICTL[0] = static_cast<std::int64_t>(t.levels.size());
  in.ICTL[1] = t.target;
  in.ICTL[2] = static_cast<std::int64_t>(t.phase_codes[0]);
  in.ICTL[3] = static_cast<std::int64_t>(t.phase_codes[1]);
  in.TWIN[0] = t.window[0];
  in.TWIN[1] = t.window[1];
  in.TWIN[2] = t.secondary[0];
  in.TWIN[4] = t.secondary[1];
  std::size_t g = 0;
  for (std::size_t k = 0; k < t.levels.size(); ++k) {
    const flash_level &lev = t.levels[k];
    in.NPTS[k] = static_cast<std::int64_t>(lev.points.size());
    in.IBUB[k] = lev.bubble;
    in.IDEW[k] = lev.dew;
    for (const flash_point &p : lev.points) {
      in.TIN[g] = p.temperature;
      in.HIN[g] = p.enthalpy;
      in.XIN[g] = p.vapour_fraction;
      in.YIN[g] = p.second_fraction;
      ++g;
    }
  }
}

inline curve_status decode_status(const std::int64_t (&ISTAT)[10]) {
  curve_status s;
  s.phase_change = static_cast<phase_change_status>(ISTAT[0]);
  s.second_fraction = static_cast<second_fraction_status>(ISTAT[1]);
  s.size = static_cast<second_fraction_size>(ISTAT[2]);
  for (std::size_t i = 0; i < 10; ++i) s.codes[i] = ISTAT[i];
  return s;
}

}  // namespace detail

namespace detail {

// "row 3" or "rows 3, 4, 5", from 1.
inline std::string rows_text(const std::vector<std::size_t> &rows) {
  std::string s = rows.size() == 1 ? "row " : "rows ";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ", " : "") + std::to_string(rows[i]);
  return s;
}

// A temperature the routine takes: not below 0.1, not above the absent
// threshold 1e30, not NaN.
inline bool usable_temperature(double t) noexcept { return t >= 0.1 && t <= 1.0e30; }

// The notes on a refinement of a checked table (refinement_note). The
// window and closeness values are the routine's: a window temperature above
// 1e30 is not supplied; the main window is at least 2 K wide around its
// middle; the closeness thresholds are max(0.1, 0.01 x the window's span) in
// K and 0.01 x the larger of the in-window enthalpy span and 100 x the
// window's span in enthalpy. A window is far wider than the data when its
// span is more than 10 times that of the usable temperatures of the table
// (10 K at least).
inline std::vector<refinement_note> notes_of(const flash_table &t, const refinement &out) {
  std::vector<refinement_note> notes;
  const auto text = [](double x) { return shortest_text(x); };
  if (t.levels.empty()) {
    notes.push_back({0, std::string(words::no_levels)});
    return notes;
  }
  const double a = t.window[0] > 1.0e30 ? undefined : t.window[0];
  const double b = t.window[1] > 1.0e30 ? undefined : t.window[1];
  const double lo = a < b ? a : b, hi = a < b ? b : a, mid = (lo + hi) * 0.5;
  const double tlo = lo < mid - 1.0 ? lo : mid - 1.0, thi = hi > mid + 1.0 ? hi : mid + 1.0;
  const double span = thi - tlo;
  double hmin = 1.0e20, hmax = -1.0e20, tmin = 0.0, tmax = 0.0;
  bool any = false;
  for (const flash_level &lev : t.levels) {
    for (const flash_point &p : lev.points) {
      // In the routine's order of operands: a NaN enthalpy takes the
      // place of the extent so far, as it does there.
      if (p.temperature > tlo - 0.001 && p.temperature < thi + 0.001) {
        hmin = hmin < p.enthalpy ? hmin : p.enthalpy;
        hmax = hmax > p.enthalpy ? hmax : p.enthalpy;
      }
      if (usable_temperature(p.temperature)) {
        tmin = !any || p.temperature < tmin ? p.temperature : tmin;
        tmax = !any || p.temperature > tmax ? p.temperature : tmax;
        any = true;
      }
    }
  }
  const double hscale = hmax - hmin > 100.0 * span ? hmax - hmin : 100.0 * span;
  const double dtclose = 0.01 * span > 0.1 ? 0.01 * span : 0.1, dhclose = 0.01 * hscale;
  if (any && span > 10.0 * (tmax - tmin > 10.0 ? tmax - tmin : 10.0)) {
    notes.push_back({0, words::fill_text(words::fill_text(words::wide_window, "{lo}", text(tmin)), "{hi}",
                                         text(tmax))});
  }
  for (std::size_t k = 0; k < t.levels.size(); ++k) {
    const flash_level &lev = t.levels[k];
    const std::vector<flash_point> &pts = lev.points;
    const auto row = [&](std::int64_t at) -> const flash_point * {
      return at >= 1 && static_cast<std::size_t>(at) <= pts.size() ? &pts[static_cast<std::size_t>(at - 1)] : nullptr;
    };
    const flash_point *bub = row(lev.bubble), *dew = row(lev.dew);
    const double tb = bub ? bub->temperature : 0.0, hb = bub ? bub->enthalpy : 1.0e20;
    const double td = dew ? dew->temperature : 0.0, hd = dew ? dew->enthalpy : 1.0e20;
    std::vector<std::size_t> close, repeated;
    for (std::size_t j = 0; j < pts.size(); ++j) {
      const flash_point &p = pts[j];
      const auto near = [&](double tr, double hr) {
        return std::fabs(p.temperature - tr) < dtclose && std::fabs(p.enthalpy - hr) < dhclose;
      };
      const auto is = [&](std::int64_t at) { return at >= 1 && static_cast<std::size_t>(at) == j + 1; };
      if (!is(lev.bubble) && !is(lev.dew) && usable_temperature(p.temperature) && (near(tb, hb) || near(td, hd)))
        close.push_back(j + 1);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const flash_point &q = pts[i];
        if (i != j && p.temperature == q.temperature && p.enthalpy == q.enthalpy &&
            p.vapour_fraction == q.vapour_fraction && p.second_fraction == q.second_fraction) {
          repeated.push_back(j + 1);
          break;
        }
      }
    }
    if (!close.empty()) {
      notes.push_back({k + 1, rows_text(close) + " " +
                                  words::fill_text(words::fill_text(words::fill_text(words::close_rows, "{dt}",
                                                                                     text(dtclose)),
                                                                    "{dh}", text(dhclose)),
                                                   "{span}", text(span))});
    }
    if (!repeated.empty()) notes.push_back({k + 1, rows_text(repeated) + " " + std::string(words::repeated_rows)});
    if (bub && dew && bub->enthalpy > dew->enthalpy) {
      notes.push_back({k + 1, words::fill(words::fill(words::bubble_above_dew, lev.bubble, "{b}"), lev.dew, "{d}")});
    }
    if (k < out.levels.size() && out.levels[k].empty()) notes.push_back({k + 1, std::string(words::no_points)});
  }
  return notes;
}

}  // namespace detail

// QQPTHXCURVE on a flash table. Throws limit_error, before the call, for
// more than 5 levels or 24 points in a level, a target outside 0..24, a
// bubble or dew row outside 0..points, a phase code outside 1..5, a window
// temperature that is not finite, or a name that a property file's header could not
// hold. A NaN point temperature or enthalpy is not refused: the routine
// screens that point out. The result's notes say what the output means
// where the table contradicts itself or the window screens rows
// (refinement_note).
inline refinement refine(const flash_table &table) {
  detail::check_flash_table(table);
  detail::packed_table in;
  detail::pack(table, in);
  double TOUT[VORNEL_MAX_OUTPUT];
  std::int64_t NOUT[VORNEL_MAX_LEVELS], IOUT[VORNEL_MAX_OUTPUT], KOUT[VORNEL_MAX_OUTPUT],
      ISTAT[10];
  QQPTHXCURVE(in.ICTL, in.TWIN, in.NPTS, in.IBUB, in.IDEW, nullptr, in.TIN, in.HIN, in.XIN,
              in.YIN, TOUT, NOUT, IOUT, KOUT, ISTAT);

  refinement r;
  r.target = table.target;
  r.status = detail::decode_status(ISTAT);
  std::int64_t pos = 0, off = 0;
  for (std::size_t k = 0; k < table.levels.size(); ++k) {
    refined_level level;
    level.pressure = table.levels[k].pressure;
    const std::int64_t n = NOUT[k];
    for (std::int64_t i = 0; i < n && pos < limits::max_output; ++i, ++pos) {
      refined_point p;
      p.temperature = TOUT[pos];
      p.phase = static_cast<phase_class>(KOUT[pos]);
      p.position = IOUT[pos];
      if (p.position > 0) {
        p.source = origin::input_point;
        p.row = p.position - off;
      } else {
        // Reach points are the working curve's ends; new points always lie
        // between two working points.
        p.source = (i == 0 || i == n - 1) ? origin::reach_point : origin::new_point;
      }
      level.push_back(p);
    }
    r.levels.push_back(std::move(level));
    off += in.NPTS[k];
  }
  r.notes = detail::notes_of(table, r);
  return r;
}

// ------------------------------------------------------------ codes as text

inline std::string to_string(phase_class c) {
  return detail::enum_text(c, describe(c), "unclassified", "phase class");
}
inline std::string to_string(origin o) {
  switch (o) {
    case origin::input_point:
    case origin::new_point:
    case origin::reach_point: return describe(o);
  }
  return "origin " + std::to_string(static_cast<int>(o));
}
inline std::string to_string(phase_change_status s) {
  return detail::enum_text(s, describe(s), "unknown code", "phase change status");
}
inline std::string to_string(second_fraction_status s) {
  return detail::enum_text(s, describe(s), "unknown code", "second fraction status");
}
inline std::string to_string(second_fraction_size s) {
  return detail::enum_text(s, describe(s), "unknown code", "second fraction size");
}

inline std::ostream &operator<<(std::ostream &out, phase_class c) { return out << to_string(c); }
inline std::ostream &operator<<(std::ostream &out, origin o) { return out << to_string(o); }
inline std::ostream &operator<<(std::ostream &out, phase_change_status s) { return out << to_string(s); }
inline std::ostream &operator<<(std::ostream &out, second_fraction_status s) { return out << to_string(s); }
inline std::ostream &operator<<(std::ostream &out, second_fraction_size s) { return out << to_string(s); }

namespace detail {
template <> inline constexpr bool is_code<phase_class> = true;
template <> inline constexpr bool is_code<origin> = true;
template <> inline constexpr bool is_code<phase_change_status> = true;
template <> inline constexpr bool is_code<second_fraction_status> = true;
template <> inline constexpr bool is_code<second_fraction_size> = true;
}  // namespace detail

}  // namespace vornel

#endif  // C++20

#endif  // VORNEL_CURVES_HPP
