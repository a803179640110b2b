// vornel.hpp -- a header-only C++20 layer over vornel.h and units.h.
//
//   auto levels = vornel::pressure_levels(1.0e6, 1.0e5);   // 1e6, 562341, ..., 1e5
//   vornel::refinement r = vornel::refine(table);          // per level: points, rows, classes,
//                                                          // and the level's pressure
//   vornel::psf_writer out(12, "stream.psf");              // unit 12 connected to the file
//   out.header_3("My stream", 4, std::array{123456.0});
//   out.close();                                           // throws vornel::write_error
//   vornel::psf_writer any(vornel::free_unit, "b.psf");    // the lowest free unit from 10 on
//   std::cout << r.levels[0][0].phase;                     // "liquid": to_string, operator<<
//
// What the layer adds to the C routines, and nothing more:
//   - Values instead of by-reference arrays: a flash table of levels and
//     points goes in, the packed input is built here; the levels, the refined
//     points (with their origin, row and phase class) and the decoded status
//     come back as values.
//   - Every input that the library would refuse, or would quietly take as
//     something else (a target above 24 taken as 24, a bubble row outside the
//     level taken as none, a name longer than 40 characters cut, a table
//     block whose group 2 has no defined value, a value other than the
//     undefined marker that the file would show as undefined), is rejected
//     before the library is called, with a vornel::limit_error whose message
//     names the argument and the limit. The limits are vornel::limits below;
//     psf_writer::allow_undefined writes a block as the routine does.
//   - psf_writer owns an output unit: connected on construction, flushed and
//     closed on destruction. Failures are exceptions (vornel::write_error,
//     carrying a std::error_code and the number of lost records); a
//     destructor cannot throw, so it discards them: call close() to learn
//     whether the file is complete.
//   - No exception ever passes through the C routines: the layer checks before
//     it calls, and a record callback's exception is held and rethrown only
//     after the library has returned.
//
// The layer allocates (vectors, strings); the library itself never does.
//
// Threads. Calls may overlap from any number of threads: the routines keep
// their working storage in each call's frame, and the output units are
// thread-safe (each block reaches its unit whole). So pressure_levels and
// refine may run on many threads at once, and so may psf_writer objects on
// units of their own. One psf_writer object is still used by one thread at
// a time: it may be created on one thread and used on another, but two
// threads calling members of the same writer at once need a lock of the
// host's around each use.
#ifndef VORNEL_VORNEL_HPP
#define VORNEL_VORNEL_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/vornel.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/psf_layout.h>
#include <vornel/shortest_text.hpp>
#include <vornel/units.h>
#include <vornel/vornel.h>
#include <vornel/words.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>
#include <version>
#if defined(__cpp_lib_format)
#include <format>
#endif

namespace vornel {

// The undefined marker: what an unfilled output holds, and what the caller
// puts into an input that it has no value for.
inline constexpr double undefined = VORNEL_UNDEFINED;

// The library's limits, in one place. The tool and every check below use
// these; the numbers are those of the README's limits table.
namespace limits {
// Pressure levels: QQPTHXCURVEPP fills at most 5; the levels of a flash table.
inline constexpr std::int64_t max_levels = VORNEL_MAX_LEVELS;
// Input points of one level, and output points of one level.
inline constexpr std::int64_t max_points = VORNEL_MAX_POINTS;
// NTARGET, the points wanted per level: 0 to 24.
inline constexpr std::int64_t max_target = VORNEL_MAX_POINTS;
// Output points of all levels together.
inline constexpr std::int64_t max_output = VORNEL_MAX_OUTPUT;
// Phase classes 1 (liquid) to 5 (vapour).
inline constexpr std::int64_t min_phase_class = VORNEL_LIQUID;
inline constexpr std::int64_t max_phase_class = VORNEL_VAPOUR;
// Values of one group of a table block: 0 to 24.
inline constexpr std::int64_t max_group_values = psf_layout::values_per_group;
// Values of a header block (kinds 2 and 3).
inline constexpr std::size_t header_values = psf_layout::header_values;
// Characters of a stream name: at most 40, printable ASCII.
inline constexpr std::size_t name_length = VORNEL_NAME_LENGTH;
// Output units 0 to 99.
inline constexpr std::int32_t max_unit = VORNEL_UNIT_COUNT - 1;
// The unit connected to standard output when the process starts.
inline constexpr std::int32_t standard_output_unit = 6;
// Where a writer that picks its own unit starts looking: the numbers below
// are left to hosts that number their units themselves (5 and 6 are the
// classic input and output units).
inline constexpr std::int32_t first_free_unit = 10;
}  // namespace limits

// An argument beyond the library's limits, found before any call.
// what() is "ARGUMENT: VALUE; THE LIMIT" ("table.target: 25; the points
// wanted per level are 0 to 24"), or for a member of a level "PLACE: VALUE;
// THE LIMIT (ARGUMENT)", the place in words counted from 1 as every layer
// counts them ("level 2, bubble: 7; a row of this level is 1 to 6 (0 = none)
// (table.levels[1].bubble)"). argument() is the ARGUMENT alone, an
// expression of the caller's.
class limit_error : public std::out_of_range {
 public:
  limit_error(const std::string &argument, const std::string &message)
      : std::out_of_range(argument + ": " + message), argument_(argument) {}
  limit_error(const std::string &argument, const std::string &place, const std::string &message)
      : std::out_of_range(place + ": " + message + " (" + argument + ")"), argument_(argument) {}
  const std::string &argument() const noexcept { return argument_; }

 private:
  std::string argument_;
};

// A property file that could not be opened or completely written. what()
// names the file (or "standard output", or the unit); code() is the errno
// value of the failure (generic category), 0 when only records were lost;
// failed_records() the records that did not reach the file.
class write_error : public std::runtime_error {
 public:
  write_error(const std::string &message, std::error_code code, std::int64_t failed_records)
      : std::runtime_error(message), code_(code), failed_records_(failed_records) {}
  std::error_code code() const noexcept { return code_; }
  std::int64_t failed_records() const noexcept { return failed_records_; }

 private:
  std::error_code code_;
  std::int64_t failed_records_;
};

// ---------------------------------------------------------------- levels

struct level_options {
  // 0: the routine chooses the count from the spread of the pressures;
  // 1 to 5: exactly that many levels.
  std::int64_t fixed = 0;
  // 0: no upper limit; 1 to 5: at most that many levels.
  std::int64_t max = 0;
};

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
// ISTAT(2): which levels carry a second fraction above 1e-6.
enum class second_fraction_status : std::int64_t { none = 0, every_level = 1, some_levels = 2 };
// ISTAT(3): how large the second fraction is.
enum class second_fraction_size : std::int64_t {
  partial = 0,      // above 0.005 somewhere, but not every level has one
  significant = 1,  // in every level, and above 0.005 somewhere
  negligible = 2,   // never above 0.005, or absent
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

struct refinement {
  std::int64_t target = 0;  // the NTARGET of the call
  curve_status status;
  std::vector<refined_level> levels{};  // one per level of the table
};

// The words for codes, as the vornel tool prints them.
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
    case phase_change_status::none: return "no level shows a phase change";
    case phase_change_status::every_level: return "every level shows a phase change";
    case phase_change_status::some_levels: return "some levels show a phase change";
  }
  return "unknown code";
}
constexpr const char *describe(second_fraction_status s) noexcept {
  switch (s) {
    case second_fraction_status::none: return "no level has a second fraction";
    case second_fraction_status::every_level: return "every level has a second fraction";
    case second_fraction_status::some_levels: return "some levels have a second fraction";
  }
  return "unknown code";
}
constexpr const char *describe(second_fraction_size s) noexcept {
  switch (s) {
    case second_fraction_size::partial: return "above 0.005 somewhere, not in every level";
    case second_fraction_size::significant: return "in every level and above 0.005 somewhere";
    case second_fraction_size::negligible: return "never above 0.005 (or absent)";
  }
  return "unknown code";
}

// The position of the first character of a stream name that would break
// the fixed columns of its header record (a control character such as a line
// feed splits the record, a byte above 0x7e is not one column in every
// reader), or npos when there is none.
constexpr std::size_t first_unprintable(std::string_view name) noexcept {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7e) return i;
  }
  return std::string_view::npos;
}

// ------------------------------------------------------------ checks

namespace detail {

inline std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return std::to_string(x);
}

inline void check_range(std::int64_t value, std::int64_t lo, std::int64_t hi,
                        const std::string &argument, std::string_view limit) {
  if (value < lo || value > hi) {
    throw limit_error(argument, std::to_string(value) + "; " + std::string(limit));
  }
}

inline void check_pressure(double p, const char *argument) {
  // An infinite or NaN pressure gives levels that are not numbers.
  if (!std::isfinite(p)) {
    throw limit_error(argument, number_text(p) + "; " + std::string(words::pressure));
  }
}

inline void check_level_options(const level_options &o) {
  check_range(o.fixed, 0, limits::max_levels, "options.fixed",
              std::string(words::fixed) + std::string(words::fixed_zero));
  check_range(o.max, 0, limits::max_levels, "options.max",
              std::string(words::at_most) + std::string(words::zero_none));
}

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

inline void check_name(std::string_view name, const char *argument = "name") {
  if (name.size() > limits::name_length) {
    throw limit_error(argument, std::to_string(name.size()) + " characters; " +
                                    std::string(words::name_length));
  }
  if (const std::size_t at = first_unprintable(name); at != std::string_view::npos) {
    throw limit_error(argument, "character " + std::to_string(at + 1) + " is not printable ASCII; " +
                                    std::string(words::name_ascii));
  }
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

// Number of output levels actually written: validated options keep the
// count within 1..5, and nothing past the five slots is ever read.
inline std::size_t levels_written(std::int64_t nlev) noexcept {
  return static_cast<std::size_t>(nlev < 1 ? 1 : nlev > limits::max_levels ? limits::max_levels : nlev);
}

}  // namespace detail

// ------------------------------------------------------------ the calls

// QQPTHXCURVEPP: the levels, highest first, falling geometrically from the
// top to the bottom; 1 to 5 of them. Throws limit_error for a pressure that
// is not finite and for options outside 0..5.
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
  return std::vector<double>(PLEV, PLEV + detail::levels_written(NLEV));
}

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

// QQPTHXCURVE on a flash table. Throws limit_error, before the call, for
// more than 5 levels or 24 points in a level, a target outside 0..24, a
// bubble or dew row outside 0..points, a phase code outside 1..5, a window
// temperature that is not finite, or a name that a property file's header could not
// hold. A NaN point temperature or enthalpy is not refused: the routine
// screens that point out.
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
  return r;
}

// ------------------------------------------------------------ the writer

enum class block_kind : std::int64_t {
  header_2 = 2,
  header_3 = 3,
  table_31 = 31,
  table_32 = 32,
  table_33 = 33,
  table_34 = 34,
};

// Groups of a table kind (6, 10, 5, 6 for kinds 31..34); 0 for the header
// kinds and for any number that is not a block kind.
constexpr std::int64_t table_groups(std::int64_t kind) noexcept {
  return psf_layout::groups_of(kind);
}

// A block that the file would show other than as the caller gave it: a
// table whose group 2 has no defined value (the routine then shows every
// group shifted by one position), or a value other than the undefined
// marker that the file would show as undefined (above 1e15, +infinity
// included, inside 1e-21..1e-19, or a defined value whose 0.001 x is such a
// number in a scaled place), or a header count above 1e15.
struct undefined_place {
  // Table blocks: the group (1-based) and the position within it (1-based;
  // 0 when the whole of group 2 is undefined). Header blocks: group 1 and
  // the value's number (1 to 10; 0 for the count).
  std::int64_t group = 0;
  std::int64_t position = 0;
  double value = 0.0;
  // "group 3, position 5: 1e+16 would be shown as undefined: ..."
  std::string message{};
};

namespace detail {

// "group 3, position 5: 1e+16 would be shown as undefined: the file shows
// ...", in the words the Python writer uses; `scaling` is the words for a
// scaled place, empty for a place that shows the value as given.
inline std::string shown_undefined(const std::string &where, const std::string &value,
                                   const char *scaling) {
  return where + ": " + value + " would be shown as undefined" + scaling + ": " +
         std::string(words::undefined_field);
}

inline constexpr const char *as_given = "";
inline constexpr const char *group_scaling = " (after the group's scaling by 0.001)";
inline constexpr const char *header_scaling = " (after its scaling by 0.001)";

// The first fault of one value v at a place described by `where`; a
// scaling other than as_given: the file shows 0.001 x v there.
inline std::optional<undefined_place> value_fault(double v, const char *scaling, std::int64_t group,
                                                  std::int64_t position, const std::string &where) {
  const bool scaled = *scaling != '\0';
  if (!psf_layout::is_defined(v)) {
    if (v == psf_layout::undefined) return std::nullopt;
    return undefined_place{group, position, v, shown_undefined(where, shortest_text(v), scaling)};
  }
  if (scaled && !psf_layout::is_defined(psf_layout::scale * v)) {
    return undefined_place{group, position, v, shown_undefined(where, shortest_text(v), scaling)};
  }
  return std::nullopt;
}

}  // namespace detail

// The first place of a block, in the order of the file, that the file would
// show other than as given (see undefined_place), or nothing. `values` is
// what the routine reads: 10 header values, or the G groups of n values of a
// table kind one after another. A header kind reads values 1, 2, 3, 4, 6,
// 7, 8 and 10 (kind 2) or value 1 (kind 3, scaled); of kind 2, values 3 and
// 3 - 7 are scaled. A table with n of 0 or less is the empty block and
// passes.
inline std::optional<undefined_place> find_undefined(block_kind kind, std::int64_t n,
                                                     std::span<const double> values) {
  const auto k = static_cast<std::int64_t>(kind);
  const auto at = [&](std::size_t i) { return i < values.size() ? values[i] : VORNEL_UNDEFINED; };
  if (psf_layout::is_header_kind(k)) {
    // The filled fields in the order of the records.
    for (const psf_layout::header_field &f : psf_layout::header_fields) {
      if (f.kind != k) continue;
      const std::string where = "value " + std::to_string(f.slot);
      std::optional<undefined_place> fault;
      switch (f.source) {
        case psf_layout::header_source::count:
          if (!psf_layout::is_defined(static_cast<double>(n))) {
            fault = undefined_place{1, 0, static_cast<double>(n),
                                    "count = " + std::to_string(n) +
                                        " would be shown as undefined: " +
                                        std::string(words::undefined_count)};
          }
          break;
        case psf_layout::header_source::copy:
        case psf_layout::header_source::thousandth:
          fault = detail::value_fault(at(static_cast<std::size_t>(f.index())),
                                      f.source == psf_layout::header_source::thousandth
                                          ? detail::header_scaling
                                          : detail::as_given,
                                      1, f.slot, where);
          break;
        case psf_layout::header_source::difference: {
          const double a = at(static_cast<std::size_t>(f.index()));
          const double b = at(static_cast<std::size_t>(f.less_index()));
          fault = detail::value_fault(b, detail::as_given, 1, f.less, "value " + std::to_string(f.less));
          if (!fault && psf_layout::is_defined(a) && psf_layout::is_defined(b) &&
              !psf_layout::is_defined(psf_layout::scale * (a - b))) {
            const std::string ta = detail::shortest_text(a), tb = detail::shortest_text(b);
            fault = undefined_place{
                1, f.less, b,
                detail::shown_undefined("values " + std::to_string(f.slot) + " and " +
                                            std::to_string(f.less),
                                        ta + " - " + tb, detail::header_scaling)};
          }
          break;
        }
      }
      if (fault) return fault;
    }
    return std::nullopt;
  }
  const std::int64_t groups = table_groups(k);
  if (groups == 0 || n <= 0) return std::nullopt;
  const auto N = static_cast<std::size_t>(n);
  bool group_2_defined = false;
  for (std::size_t i = 0; i < N; ++i) {
    group_2_defined = group_2_defined || psf_layout::is_defined(at(N + i));
  }
  if (!group_2_defined) {
    return undefined_place{2, 0, VORNEL_UNDEFINED,
                           "group 2: none of its " + std::to_string(n) + " values is defined; " +
                               std::string(words::undefined_group_2)};
  }
  for (std::int64_t g = 1; g <= groups; ++g) {
    for (std::int64_t p = 1; p <= n; ++p) {
      const double v = at(static_cast<std::size_t>((g - 1) * n + p - 1));
      const std::string where = "group " + std::to_string(g) + ", position " + std::to_string(p);
      const char *scaling =
          psf_layout::is_scaled(k, static_cast<int>(g)) ? detail::group_scaling : detail::as_given;
      if (auto f = detail::value_fault(v, scaling, g, p, where)) {
        return f;
      }
    }
  }
  return std::nullopt;
}

// The tag of the writer that writes to standard output.
struct standard_output_t {
  explicit standard_output_t() = default;
};
inline constexpr standard_output_t standard_output{};

// The tag of a writer that claims the lowest unconnected unit from `first`
// to 99 itself: vornel::free_unit, or vornel::free_unit_t{20}.
struct free_unit_t {
  std::int32_t first = limits::first_free_unit;
};
inline constexpr free_unit_t free_unit{};

// A property file: one output unit, connected for the writer's lifetime.
//
//   psf_writer(unit, path)      connects unit (0..99, not connected yet) to
//                               the file, created or truncated (or appended
//                               to with append = true);
//   psf_writer(unit, record)    connects unit to record(text), called once
//                               per record without its line feed, from
//                               inside the library's call: it must not call
//                               into Vornel itself;
//   psf_writer(standard_output) writes through unit 6, which the process
//                               connects to standard output: close() flushes
//                               it and leaves it connected;
//   psf_writer(free_unit, path) and psf_writer(free_unit, record) claim the
//                               lowest unconnected unit from 10 on
//                               (free_unit_t{first}: from first on) and
//                               connect it, in one step; unit() tells which.
//
// Every block method refuses, with limit_error, a block in which
// find_undefined() finds a place ("values: group 2 has no defined value,
// ..."); given psf_writer::allow_undefined as its last argument it writes
// the block as the routine does.
//
// Construction throws write_error when the file cannot be opened, the unit
// is already connected (two writers on one unit would take each other's
// records; the check and the connection are one step of the units library,
// so no other thread can connect the unit in between), or no unit is free. close() flushes and disconnects, then throws write_error when any
// record was lost. The destructor closes a writer not closed yet and
// discards the outcome.
class psf_writer {
 public:
  psf_writer(std::int32_t unit, std::string path, bool append = false)
      : unit_(unit), label_(std::move(path)) {
    check_unit(unit_, "unit", words::unit);
    connected(vornel_unit_open_new(unit_, label_.c_str(), append ? 1 : 0), true);
  }

  psf_writer(std::int32_t unit, std::function<void(std::string_view)> record)
      : unit_(unit), label_("unit " + std::to_string(unit)) {
    check_unit(unit_, "unit", words::unit);
    capture_ = make_capture(std::move(record));
    connected(vornel_unit_capture_new(unit_, &capture::deliver, capture_.get()), false);
  }

  psf_writer(free_unit_t from, std::string path, bool append = false)
      : unit_(-1), label_(std::move(path)) {
    check_unit(from.first, "first", words::first_unit);
    const int rc = vornel_unit_open_free(from.first, label_.c_str(), append ? 1 : 0, &unit_);
    none_free(rc, from.first);
    connected(rc, true);
  }

  psf_writer(free_unit_t from, std::function<void(std::string_view)> record) : unit_(-1) {
    check_unit(from.first, "first", words::first_unit);
    capture_ = make_capture(std::move(record));
    const int rc = vornel_unit_capture_free(from.first, &capture::deliver, capture_.get(), &unit_);
    none_free(rc, from.first);
    label_ = "unit " + std::to_string(unit_);
    connected(rc, false);
  }

  explicit psf_writer(standard_output_t)
      : unit_(limits::standard_output_unit), label_("standard output"), standard_(true) {
    const int rc = vornel_unit_flush(unit_);
    if (rc != 0) {
      throw write_error(label_ + ": unit 6 is not connected: " + message_of(rc),
                        std::error_code(rc, std::generic_category()), 0);
    }
    // Unit 6 stays connected from one writer to the next: only the records
    // lost from now on are this writer's.
    failures_before_ = vornel_unit_failures(unit_);
    open_ = true;
  }

  psf_writer(const psf_writer &) = delete;
  psf_writer &operator=(const psf_writer &) = delete;

  psf_writer(psf_writer &&other) noexcept
      : unit_(other.unit_),
        label_(std::move(other.label_)),
        standard_(other.standard_),
        failures_before_(other.failures_before_),
        open_(std::exchange(other.open_, false)),
        capture_(std::move(other.capture_)) {}

  psf_writer &operator=(psf_writer &&other) noexcept {
    if (this != &other) {
      release();
      unit_ = other.unit_;
      label_ = std::move(other.label_);
      standard_ = other.standard_;
      failures_before_ = other.failures_before_;
      open_ = std::exchange(other.open_, false);
      capture_ = std::move(other.capture_);
    }
    return *this;
  }

  ~psf_writer() { release(); }

  // The tag that asks a block method to write the block exactly as the
  // routine does, although find_undefined() finds a place that the file
  // shows other than as given.
  struct allow_undefined_t {
    explicit allow_undefined_t() = default;
  };
  static constexpr allow_undefined_t allow_undefined{};

  // Header blocks: the 40-character name (at most 40 printable ASCII
  // characters, padded with blanks), the count written as the block's first
  // value, and up to 10 values; missing values are undefined. Kind 3 reads
  // values[0] only.
  void header_2(std::string_view name, std::int64_t count, std::span<const double> values) {
    write_header(block_kind::header_2, name, count, values, true);
  }
  void header_3(std::string_view name, std::int64_t count, std::span<const double> values) {
    write_header(block_kind::header_3, name, count, values, true);
  }
  void header_2(std::string_view name, std::int64_t count, std::span<const double> values,
                allow_undefined_t) {
    write_header(block_kind::header_2, name, count, values, false);
  }
  void header_3(std::string_view name, std::int64_t count, std::span<const double> values,
                allow_undefined_t) {
    write_header(block_kind::header_3, name, count, values, false);
  }

  // Table blocks: n values per group (0 to 24) and the groups one after
  // another, exactly G x n values (G = 6, 10, 5, 6 for kinds 31..34).
  void table_31(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_31, n, values, true); }
  void table_32(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_32, n, values, true); }
  void table_33(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_33, n, values, true); }
  void table_34(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_34, n, values, true); }
  void table_31(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_31, n, values, false); }
  void table_32(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_32, n, values, false); }
  void table_33(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_33, n, values, false); }
  void table_34(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_34, n, values, false); }

  // Any kind by its number: n is the count of a header kind and the group
  // size of a table kind; the name is used by the header kinds only.
  void write(block_kind kind, std::int64_t n, std::span<const double> values,
             std::string_view name = {}) {
    write_kind(kind, n, values, name, true);
  }
  void write(block_kind kind, std::int64_t n, std::span<const double> values,
             std::string_view name, allow_undefined_t) {
    write_kind(kind, n, values, name, false);
  }

  // Writes the buffered records now; throws write_error when that fails.
  void flush() {
    require_open();
    const int rc = vornel_unit_flush(unit_);
    if (rc != 0) fail(rc);
  }

  // Flushes and disconnects the unit (standard output: flushes only); throws
  // write_error when a record did not reach the file. A second close does
  // nothing.
  void close() {
    if (!open_) return;
    open_ = false;
    int rc = 0;
    std::int64_t failed = 0;
    if (standard_) {
      rc = vornel_unit_flush(unit_);
      failed = failures();
    } else {
      // The count is read while the unit is still held: once released, the
      // unit may be another writer's, with failures of its own.
      rc = vornel_unit_close_counted(unit_, &failed);
    }
    if (failed > 0 || rc != 0) fail(rc, failed);
    rethrow_from_record();
  }

  std::int32_t unit() const noexcept { return unit_; }
  bool is_open() const noexcept { return open_; }
  // The file's path, "standard output" or "unit N": what messages name.
  const std::string &label() const noexcept { return label_; }
  // Records of this writer lost so far (buffered records count once their
  // write failed).
  std::int64_t failures() const noexcept { return vornel_unit_failures(unit_) - failures_before_; }

 private:
  // The record callback's state; it stays where it is when the writer moves.
  struct capture {
    std::function<void(std::string_view)> record;
    std::exception_ptr error;
    // Called from inside the library: nothing may escape from here. After
    // a failure the remaining records are dropped; the writer rethrows the
    // exception once the library has returned.
    static void deliver(void *ctx, const char *text, std::size_t length) noexcept {
      auto *self = static_cast<capture *>(ctx);
      if (self->error) return;
      try {
        self->record(std::string_view(text, length));
      } catch (...) {
        self->error = std::current_exception();
      }
    }
  };

  static std::string message_of(int rc) { return std::generic_category().message(rc); }

  static void check_unit(std::int32_t unit, const char *argument, std::string_view limit) {
    if (unit < 0 || unit > limits::max_unit) {
      throw limit_error(argument, std::to_string(unit) + "; " + std::string(limit));
    }
  }

  static std::unique_ptr<capture> make_capture(std::function<void(std::string_view)> record) {
    if (!record) throw std::invalid_argument("record: an empty function");
    auto c = std::make_unique<capture>();
    c->record = std::move(record);
    return c;
  }

  static void none_free(int rc, std::int32_t first) {
    if (rc != EMFILE) return;
    throw write_error("unit: " + words::fill(words::no_free_unit, first),
                      std::make_error_code(std::errc::too_many_files_open), 0);
  }

  // The outcome of connecting: a unit in use is left to its owner
  // (connecting it would close the owner's file under it).
  void connected(int rc, bool file) {
    if (rc == EBUSY) {
      throw write_error("unit " + std::to_string(unit_) + ": already connected; " +
                            std::string(words::unit_taken),
                        std::make_error_code(std::errc::device_or_resource_busy), 0);
    }
    if (rc != 0) {
      throw write_error(label_ + (file ? ": cannot open for writing: " : ": cannot connect: ") +
                            message_of(rc),
                        std::error_code(rc, std::generic_category()), 0);
    }
    open_ = true;
  }

  void require_open() const {
    if (!open_) throw std::logic_error(label_ + ": the property file is closed");
  }

  [[noreturn]] void fail(int rc, std::int64_t failed = 0) const {
    const std::error_code ec(rc, std::generic_category());
    if (failed > 0) {
      throw write_error(label_ + ": " + std::to_string(failed) + " records could not be written" +
                            (rc != 0 ? " (" + message_of(rc) + ")" : std::string()),
                        ec, failed);
    }
    throw write_error(label_ + ": write failed: " + message_of(rc), ec, failed);
  }

  void rethrow_from_record() {
    if (capture_ && capture_->error) std::rethrow_exception(std::exchange(capture_->error, nullptr));
  }

  void release() noexcept {
    if (!open_) return;
    open_ = false;
    if (standard_) {
      vornel_unit_flush(unit_);
    } else {
      vornel_unit_close(unit_);
    }
  }

  void write_kind(block_kind kind, std::int64_t n, std::span<const double> values,
                  std::string_view name, bool refuse_undefined) {
    if (kind == block_kind::header_2 || kind == block_kind::header_3) {
      write_header(kind, name, n, values, refuse_undefined);
    } else {
      write_table(kind, n, values, refuse_undefined);
    }
  }

  // A block that the file would show other than as given is refused, unless
  // the caller asked for the routine's own reading of it.
  static void refuse_undefined_place(block_kind kind, std::int64_t n,
                                     std::span<const double> values) {
    const std::optional<undefined_place> f = find_undefined(kind, n, values);
    if (!f) return;
    const bool header = kind == block_kind::header_2 || kind == block_kind::header_3;
    const bool count = header && f->position == 0;
    const bool group_2 = !header && f->position == 0;
    throw limit_error(count ? "count" : "values",
                      f->message + "; pass " +
                          (count || group_2 ? "" : "vornel::undefined for a value that is undefined, or ") +
                          "psf_writer::allow_undefined to write the block as the routine lays it out");
  }

  void write_header(block_kind kind, std::string_view name, std::int64_t count,
                    std::span<const double> values, bool refuse_undefined) {
    require_open();
    detail::check_name(name);
    if (values.size() > limits::header_values) {
      throw limit_error("values", std::to_string(values.size()) + " values; " +
                                      std::string(words::header_values));
    }
    if (refuse_undefined) refuse_undefined_place(kind, count, values);
    std::array<char, VORNEL_NAME_LENGTH> NAME;
    NAME.fill(' ');
    name.copy(NAME.data(), name.size());
    std::array<double, limits::header_values> VALS;
    VALS.fill(VORNEL_UNDEFINED);
    for (std::size_t i = 0; i < values.size(); ++i) VALS[i] = values[i];
    call(kind, count, VALS.data(), NAME.data());
  }

  void write_table(block_kind kind, std::int64_t n, std::span<const double> values,
                   bool refuse_undefined) {
    require_open();
    const std::int64_t groups = table_groups(static_cast<std::int64_t>(kind));
    if (groups == 0) {
      throw limit_error("kind", std::to_string(static_cast<std::int64_t>(kind)) + "; " +
                                    std::string(words::kind));
    }
    detail::check_range(n, 0, limits::max_group_values, "n", words::group);
    const auto want = static_cast<std::size_t>(groups * n);
    if (values.size() != want) {
      throw limit_error("values", std::to_string(values.size()) + " values; " +
                                      words::table_values_of(static_cast<std::int64_t>(kind), groups, n));
    }
    if (refuse_undefined) refuse_undefined_place(kind, n, values);
    // The routine reads nothing of an empty block, but takes an address.
    static constexpr double none[1] = {VORNEL_UNDEFINED};
    static constexpr char blank_name[VORNEL_NAME_LENGTH] = {};
    call(kind, n, values.empty() ? none : values.data(), blank_name);
  }

  void call(block_kind kind, std::int64_t n, const double *VALS, const char *NAME) {
    const auto KIND = static_cast<std::int64_t>(kind);
    const std::int32_t IUNIT = unit_;
    UUWRITEPSF(&KIND, &IUNIT, &n, VALS, NAME);
    rethrow_from_record();
  }

  std::int32_t unit_;
  std::string label_;
  bool standard_ = false;
  std::int64_t failures_before_ = 0;
  bool open_ = false;
  std::unique_ptr<capture> capture_;
};


// ------------------------------------------------------------ enums as text

// to_string and operator<< give the words of describe(); a number that is
// none of the enumerators (a code cast from an int) gives its type and
// value, e.g. "phase class 9", so that nothing prints as a blank.
namespace detail {
template <class E>
std::string enum_text(E e, const char *words, const char *unknown, const char *type) {
  if (std::string_view(words) != unknown) return words;
  return std::string(type) + " " + std::to_string(static_cast<std::int64_t>(e));
}
}  // namespace detail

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
// "kind 31"; a number that is no block kind too ("kind 7").
inline std::string to_string(block_kind k) {
  return "kind " + std::to_string(static_cast<std::int64_t>(k));
}

inline std::ostream &operator<<(std::ostream &out, phase_class c) { return out << to_string(c); }
inline std::ostream &operator<<(std::ostream &out, origin o) { return out << to_string(o); }
inline std::ostream &operator<<(std::ostream &out, phase_change_status s) { return out << to_string(s); }
inline std::ostream &operator<<(std::ostream &out, second_fraction_status s) { return out << to_string(s); }
inline std::ostream &operator<<(std::ostream &out, second_fraction_size s) { return out << to_string(s); }
inline std::ostream &operator<<(std::ostream &out, block_kind k) { return out << to_string(k); }

namespace detail {
template <class E>
concept text_enum = requires(E e) {
  { vornel::to_string(e) } -> std::same_as<std::string>;
} && std::is_enum_v<E>;
}  // namespace detail

}  // namespace vornel

#if defined(__cpp_lib_format)
// std::format("{}", c) and its width and fill, as for a string.
template <vornel::detail::text_enum E>
struct std::formatter<E, char> : std::formatter<std::string_view, char> {
  template <class Context>
  auto format(E e, Context &ctx) const {
    const std::string text = vornel::to_string(e);
    return std::formatter<std::string_view, char>::format(std::string_view(text), ctx);
  }
};
#endif

#endif  // C++20

#endif  // VORNEL_VORNEL_HPP
