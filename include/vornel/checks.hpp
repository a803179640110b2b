// checks.hpp -- what the headers of the C++ layer share: the undefined
// marker, the library's limits (vornel::limits), the limit_error that every
// check throws, the checks that more than one routine makes (a pressure, a
// stream name, a count within its range), and the text of codes
// (to_string's helper, std::format of any code of the layer). levels.hpp,
// curves.hpp and psf_writer.hpp include it; a host need not.
#ifndef VORNEL_CHECKS_HPP
#define VORNEL_CHECKS_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/checks.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/psf_layout.h>
#include <vornel/shortest_text.hpp>
#include <vornel/units.h>
#include <vornel/vornel.h>
#include <vornel/words.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <version>

namespace vornel {


// The undefined marker: what an unfilled output holds, and what the caller
// puts into an input that it has no value for.
inline constexpr double undefined = VORNEL_UNDEFINED;

// The library's limits, in one place. The tool and every check of the
// layer use these; the numbers are those of the README's limits table.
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

}  // namespace detail

// ------------------------------------------------------------ codes as text

// Each header's to_string and operator<< give the words of its describe();
// a number that is none of the enumerators (a code cast from an int) gives
// its type and value, e.g. "phase class 9", so that nothing prints as a
// blank.
namespace detail {
template <class E>
std::string enum_text(E e, const char *words, const char *unknown, const char *type) {
  if (std::string_view(words) != unknown) return words;
  return std::string(type) + " " + std::to_string(static_cast<std::int64_t>(e));
}

// The codes of the layer, each marked true beside its enum, and turned
// into words by its to_string; std::format takes these and no others.
template <class E>
inline constexpr bool is_code = false;
template <class E>
concept text_enum = is_code<E> && requires(E e) {
  { to_string(e) } -> std::same_as<std::string>;
} && std::is_enum_v<E>;
}  // namespace detail

}  // namespace vornel

#if defined(__cpp_lib_format)
#include <format>

// std::format("{}", c) and its width and fill, as for a string.
template <vornel::detail::text_enum E>
struct std::formatter<E, char> : std::formatter<std::string_view, char> {
  template <class Context>
  auto format(E e, Context &ctx) const {
    const std::string text = to_string(e);  // vornel::to_string, found beside E
    return std::formatter<std::string_view, char>::format(std::string_view(text), ctx);
  }
};
#endif

#endif  // C++20

#endif  // VORNEL_CHECKS_HPP
