// An independent transcription of the field rule, for the fuzz targets to
// compare against: exact decimal digits come from the C library's printf
// (which prints the exact binary value at any precision), and rounding
// half away from zero is done on those digits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

inline bool ref_isdef(double x) {
  if (x > 1.0e15) return false;
  if (x > 1.0e-21 && x < 1.0e-19) return false;
  return true;
}

// Round the digit string d (no point) up by one unit in its last place;
// returns true when it grew a digit (999 -> 1000).
inline bool bump(std::string &d) {
  for (std::size_t i = d.size(); i-- > 0;) {
    if (d[i] == '9') {
      d[i] = '0';
    } else {
      ++d[i];
      return false;
    }
  }
  d.insert(d.begin(), '1');
  return true;
}

// Fw.d text of x (finite, |x| above 1e-6 as every fixed layout has it),
// or w asterisks when it does not fit. Such an x has no binary digit below
// 2^-72, so 80 decimals are its exact expansion.
inline std::string ref_fixed(double x, int w, int d) {
  static char buf[1600];
  std::snprintf(buf, sizeof buf, "%.80f", std::fabs(x));
  std::string s(buf);
  const std::size_t dot = s.find('.');
  std::string ip = s.substr(0, dot), fp = s.substr(dot + 1);
  std::string digits = ip + fp.substr(0, static_cast<std::size_t>(d));
  if (fp[static_cast<std::size_t>(d)] >= '5') bump(digits);
  ip = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
  fp = digits.substr(digits.size() - static_cast<std::size_t>(d));
  std::string t = (std::signbit(x) ? "-" : "") + ip + "." + fp;
  if (static_cast<int>(t.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// Ew.d text of x (finite, not zero).
inline std::string ref_sci(double x, int w, int d) {
  static char buf[1600];
  std::snprintf(buf, sizeof buf, "%.1100e", std::fabs(x));
  std::string s(buf);
  const std::size_t e = s.find('e');
  int exp10 = std::atoi(s.c_str() + e + 1) + 1;  // 0.ddd x 10^exp10
  std::string all = s.substr(0, 1) + s.substr(2, e - 2);
  std::string digits = all.substr(0, static_cast<std::size_t>(d));
  if (all[static_cast<std::size_t>(d)] >= '5' && bump(digits)) {
    digits.pop_back();
    ++exp10;
  }
  char ex[8];
  const int a = exp10 < 0 ? -exp10 : exp10;
  if (a <= 99) std::snprintf(ex, sizeof ex, "E%c%02d", exp10 < 0 ? '-' : '+', a);
  else std::snprintf(ex, sizeof ex, "%c%03d", exp10 < 0 ? '-' : '+', a);
  std::string t = (std::signbit(x) ? "-" : "") + std::string("0.") + digits + ex;
  if (static_cast<int>(t.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// The text of a defined, finite x in the selected width (10 or 14).
// negzero gets the alternative text of a negative value that rounds to zero
// in a whole layout ("-0." against "0."), which the rule leaves open.
inline std::string ref_field(int width, std::int64_t style, double x, std::string *negzero) {
  const bool in_range = x >= -9.2233720368547758e18 && x < 9.2233720368547758e18;
  std::int64_t n = 0;
  bool whole = false;
  if (in_range) {
    n = std::llround(x);
    whole = std::fabs(x - static_cast<double>(n)) < 1.0e-10;
  }
  const std::size_t w = static_cast<std::size_t>(width);
  if (whole) {
    std::string t = std::to_string(n);
    if (style >= 1) t += ".";
    std::string out = t.size() > w ? std::string(w, '*') : std::string(w - t.size(), ' ') + t;
    if (negzero != nullptr) {
      *negzero = out;
      if (n == 0 && std::signbit(x) && style >= 1) *negzero = std::string(w - 3, ' ') + "-0.";
    }
    return out;
  }
  const double m = std::fabs(x);
  std::string out;
  if (width == 14) {
    if (m > 99999999999.0) out = ref_sci(x, 14, 7);
    else if (m > 9999999999.0) out = ref_fixed(x, 14, 0);
    else if (m > 999999999.0) out = ref_fixed(x, 14, 1);
    else if (m > 99999999.0) out = ref_fixed(x, 14, 2);
    else if (m > 9999999.0) out = ref_fixed(x, 14, 3);
    else if (m > 999999.0) out = ref_fixed(x, 14, 4);
    else if (m > 99999.0) out = ref_fixed(x, 14, 5);
    else if (m > 9999.9) out = ref_fixed(x, 14, 6);
    else if (m > 999.9) out = ref_fixed(x, 14, 7);
    else if (m > 99.99) out = ref_fixed(x, 14, 8);
    else if (m > 9.999) out = ref_fixed(x, 14, 9);
    else if (m > 1.0e-6) out = ref_fixed(x, 14, 10);
    else out = ref_sci(x, 14, 7);
  } else {
    if (m > 9999999.0) out = ref_sci(x, 10, 3);
    else if (m > 999999.0) out = ref_fixed(x, 10, 0);
    else if (m > 99999.0) out = ref_fixed(x, 10, 1);
    else if (m > 9999.9) out = ref_fixed(x, 10, 2);
    else if (m > 999.0) out = ref_fixed(x, 10, 3);
    else if (m > 99.9) out = ref_fixed(x, 10, 4);
    else if (m > 9.99) out = ref_fixed(x, 10, 5);
    else if (m > 1.0e-4) out = ref_fixed(x, 10, 6);
    else out = ref_sci(x, 10, 3);
  }
  if (negzero != nullptr) *negzero = out;
  return out;
}

// True when f (width characters) is a well-formed field: blanks, then one
// run of the characters a number, NaN or infinity text may use.
inline bool well_formed(const char *f, int width) {
  int i = 0;
  while (i < width && f[i] == ' ') ++i;
  if (i == width) return false;
  for (; i < width; ++i) {
    const char c = f[i];
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' ||
                    c == '*' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

}  // namespace fuzz
