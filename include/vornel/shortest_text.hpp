// shortest_text.hpp -- the text of a double in the library's messages, for
// the C++ layer (vornel.hpp) and the property-file reader of the tool.
//
//   100000.0           "100000"
//   99999.99999999999  "99999.99999999999"   (the fewest digits that read back)
//   0.0001, 1e-05      "0.0001", "1e-05"
//   2e15, 1.5e-17      "2e+15", "1.5e-17"
//   1234567890123456   "1234567890123456"
//   -0.0, inf, NaN     "-0", "inf", "nan"
//
// The fewest significant digits that read back as the same double, laid out
// as C's %.15g lays them out, and as %.16g or %.17g when more digits are
// needed: positional when the decimal exponent is at least -4 and below 15
// (or below the number of digits, when there are more than 15), otherwise
// with an exponent of at least two digits. The same in every locale.
#ifndef VORNEL_SHORTEST_TEXT_HPP
#define VORNEL_SHORTEST_TEXT_HPP

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace vornel::detail {

inline std::string shortest_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // "-d.ddde-XX": the shortest digits that read back, in scientific form.
  char text[40];
  const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  const std::string_view all(text, static_cast<std::size_t>(r.ptr - text));
  const std::size_t e = all.find('e');
  int exponent = 0;
  std::from_chars(all.data() + e + (all[e + 1] == '+' ? 2 : 1), all.data() + all.size(), exponent);
  const bool negative = all[0] == '-';
  std::string digits;
  for (char c : all.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  const int positional_below = digits.size() > 15 ? static_cast<int>(digits.size()) : 15;
  if (exponent < -4 || exponent >= positional_below) return std::string(all);

  std::string out = negative ? "-" : "";
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace vornel::detail

#endif  // VORNEL_SHORTEST_TEXT_HPP
