// A field text is accepted only with a witness: a value for which the
// library's own FMTFIELD writes exactly that text. The search for one
// starts at the number the text spells and, when that falls on the other
// side of a band threshold or inside the whole-number tolerance, tries the
// edges of every region the text's rounding can come from.
#include "psfread/psf_field.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "frame/isdef.h"
#include "psf/fmtfield.h"
#include "vornel/shortest_text.hpp"

namespace vornel::psfread {
namespace {

namespace layout = vornel::psf_layout;

constexpr std::int64_t WIDTH14 = layout::width14_selector;
constexpr std::int64_t TRAILING_POINT = layout::trailing_point_style;
constexpr double SCALE = layout::scale;
constexpr double UNDEFINED = layout::undefined;

// The edges where the rule's choice of layout changes: its magnitude bands,
// the whole-number tolerance, the defined-value bound and the 64-bit range
// of the whole-number test (2^63, and 2^52 where doubles stop having a
// fraction). The values that give a text form a range cut by these edges
// and by the ends of the text's rounding interval; a witness lies within a
// few steps of one of them. Either set of anchors alone finds every witness
// the tests know of; both are tried.
constexpr std::array<double, layout::bands14_count + 4> EDGES = [] {
  std::array<double, layout::bands14_count + 4> e{};
  std::size_t i = 0;
  for (const layout::band &b : layout::bands14) e[i++] = b.above;
  e[i++] = layout::whole_tolerance;
  e[i++] = layout::defined_high;
  e[i++] = 9223372036854775808.0;
  e[i++] = 4503599627370496.0;
  return e;
}();
constexpr int STEPS = 3;  // doubles tried on each side of an anchor

bool writes(double x, const char *text) {
  char field[FIELD_WIDTH];
  std::int64_t count = 0;
  vornel::FMTFIELD(WIDTH14, TRAILING_POINT, x, field, count);
  return std::memcmp(field, text, FIELD_WIDTH) == 0;
}

bool writes_scaled(double v, const char *text) {
  const double x = vornel::ISDEF(v) != 0 ? v * SCALE : v;
  return writes(x, text);
}

std::optional<double> number(std::string_view s) {
  double x = 0.0;
  const char *b = s.data();
  const char *e = b + s.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, x);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return x;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

std::uint64_t digits_value(std::string_view s) {
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

// The decimal q x 10^e as text.
std::string decimal(std::uint64_t q, int e) {
  char b[48];
  char *end = std::to_chars(b, b + 24, q).ptr;
  *end++ = 'e';
  end = std::to_chars(end, b + sizeof b, e).ptr;
  return std::string(b, end);
}

// Magnitudes around which a witness of the text may lie: the number it
// spells, both ends of its rounding interval and the rule's edges.
std::vector<double> anchors(const FieldText &f) {
  std::vector<double> a;
  auto add = [&a](const std::string &s) {
    if (const auto x = number(s)) a.push_back(std::fabs(*x));
  };
  if (f.form == Form::FIXED) {
    const int d = f.decimals;
    add(decimal(f.q, -d));
    add(decimal(f.q * 10 + 5, -d - 1));
    if (f.q > 0) add(decimal(f.q * 10 - 5, -d - 1));
  } else {
    const int k = f.exponent;
    add(decimal(f.q, k - 7));
    add(decimal(f.q * 10 + 5, k - 8));
    // 0.1000000 is also what values just below the power of ten round up to.
    add(f.q == 1000000 ? decimal(99999995, k - 9) : decimal(f.q * 10 - 5, k - 8));
  }
  if (!a.empty()) {
    const double mid = a.front();
    for (double n : {std::floor(mid), std::ceil(mid)}) {
      a.push_back(n + 1.0e-10);
      a.push_back(n - 1.0e-10);
    }
    a.push_back(mid + 0.5);
    a.push_back(mid - 0.5);
  }
  for (double e : EDGES) a.push_back(e);
  return a;
}

// Every double within STEPS of an anchor, signed as the text is, that the
// rule turns into the text; the number the text spells comes first.
std::vector<double> witnesses(const char *text, const FieldText &f, bool first_only) {
  std::vector<double> found;
  if (f.form != Form::FIXED && f.form != Form::SCIENTIFIC) return found;
  const double sign = f.negative ? -1.0 : 1.0;
  if (f.lenient && writes(*f.lenient, text)) {
    found.push_back(*f.lenient);
    if (first_only) return found;
  }
  for (double m : anchors(f)) {
    if (!(m >= 0.0) || std::isinf(m)) continue;
    double x = m;
    for (int i = 0; i < STEPS; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i <= 2 * STEPS; ++i, x = std::nextafter(x, HUGE_VAL)) {
      if (writes(sign * x, text)) {
        found.push_back(sign * x);
        if (first_only) return found;
      }
    }
  }
  return found;
}

std::string quoted(const char *text, std::size_t n) {
  std::string q(1, '"');
  q += printable(std::string_view(text, n));
  q += '"';
  return q;
}

// What the rule does differently, from the layout of the text and the
// layout of the rule's own text for the same number.
std::string layout_difference(const FieldText &t, const FieldText &r) {
  if (r.form == Form::UNDEFINED) return "the rule writes this value as undefined";
  if (t.form == Form::FIXED && r.form == Form::FIXED) {
    if (r.decimals == 0 && t.decimals > 0) return "a whole number is written with a point and no decimals";
    if (t.decimals != r.decimals)
      return "it has " + std::to_string(t.decimals) + (t.decimals == 1 ? " decimal" : " decimals") + " where a number of this size gets " +
             std::to_string(r.decimals);
    return "it is not written the way the rule writes this number";
  }
  if (t.form == Form::FIXED && r.form == Form::SCIENTIFIC)
    return "a number of this size is written in scientific notation";
  if (t.form == Form::SCIENTIFIC && r.form == Form::FIXED)
    return "a number of this size is written in fixed notation";
  return "it is not written the way the rule writes this number";
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", u);
      out += b;
    }
  }
  return out;
}

std::string rule_text(double x) {
  char field[FIELD_WIDTH];
  std::int64_t count = 0;
  vornel::FMTFIELD(WIDTH14, TRAILING_POINT, x, field, count);
  return std::string(field, FIELD_WIDTH);
}

std::string scaled_rule_text(double v) { return rule_text(vornel::ISDEF(v) != 0 ? v * SCALE : v); }

FieldText read_field(const char *text) {
  FieldText f;
  constexpr auto npos = std::string_view::npos;
  const std::string_view s(text, FIELD_WIDTH);
  if (s == layout::undefined_field) {
    f.form = Form::UNDEFINED;
    return f;
  }
  if (s == "**************") {
    f.form = Form::OVERFLOW;
    return f;
  }
  const std::size_t start = s.find_first_not_of(' ');
  if (start == npos) {
    f.problem = "it is blank (an undefined field is 13 blanks and an asterisk)";
    return f;
  }
  const std::string_view token = s.substr(start);
  const std::size_t blank = token.find(' ');
  if (blank != npos) {
    f.lenient = number(token.substr(0, blank));
    f.problem = token.find_first_not_of(' ', blank) == npos ? "it is not right-aligned"
                                                            : "it holds more than one item";
    return f;
  }
  if (token.find('*') != npos) {
    f.problem = "asterisks belong only to the undefined field (13 blanks and an asterisk) and the overflow "
                "field (14 asterisks)";
    return f;
  }
  if (token == "NaN") {
    f.form = Form::NOT_A_NUMBER;
    return f;
  }
  if (token == "-Infinity") {
    f.form = Form::MINUS_INFINITY;
    return f;
  }

  // The rule's own notations: -?D+.D* and -?0.DDDDDDD followed by E+dd,
  // E-dd, +ddd or -ddd.
  std::string_view t = token;
  const bool neg = t[0] == '-';
  if (neg) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  const std::size_t exp = t.find_first_of("E+-", point == npos ? 0 : point);
  const std::string_view whole = t.substr(0, point);
  const std::string_view frac =
      point == npos ? std::string_view() : t.substr(point + 1, (exp == npos ? t.size() : exp) - point - 1);
  if (exp != npos && t[exp] != 'E' && exp > 0) {
    // 0.1234568+100: the number with its exponent letter put back.
    std::string spelled(token.substr(0, token.size() - (t.size() - exp)));
    spelled += 'E';
    spelled += t.substr(exp);
    f.lenient = number(spelled);
  } else {
    f.lenient = number(token);
  }
  f.negative = neg;

  if (token[0] == '+') {
    f.problem = "the rule writes no plus sign";
  } else if (point == npos || !all_digits(whole) || (!frac.empty() && !all_digits(frac))) {
    f.problem = point == npos && all_digits(t) ? "a number without its decimal point"
                                               : "it is not a number in the rule's notation";
  } else if (exp == npos) {
    f.form = Form::FIXED;
    f.decimals = static_cast<int>(frac.size());
    if (whole.size() > 1 && whole[0] == '0') {
      f.form = Form::MALFORMED;
      f.problem = "a leading zero";
    } else if (f.decimals > 10) {
      f.form = Form::MALFORMED;
      f.problem = "it has " + std::to_string(f.decimals) + " decimals; the rule writes at most 10";
    } else {
      f.q = digits_value(whole);
      for (char c : frac) f.q = f.q * 10 + static_cast<std::uint64_t>(c - '0');
    }
  } else {
    const std::string_view e = t.substr(exp);
    const bool two = e.size() == 4 && e[0] == 'E' && (e[1] == '+' || e[1] == '-') && all_digits(e.substr(2));
    const bool three = e.size() == 4 && (e[0] == '+' || e[0] == '-') && all_digits(e.substr(1));
    if (whole == "0" && frac.size() == layout::mantissa_digits14 && frac[0] != '0' && (two || three)) {
      f.form = Form::SCIENTIFIC;
      f.q = digits_value(frac);
      const int k = static_cast<int>(digits_value(two ? e.substr(2) : e.substr(1)));
      f.exponent = (two ? e[1] : e[0]) == '-' ? -k : k;
      if (two == (k >= 100)) {
        f.form = Form::MALFORMED;
        f.problem = "an exponent of two digits is written E+dd, one of three digits +ddd";
      }
    } else {
      f.problem = "scientific notation is 0.ddddddd with 7 digits, the first not 0, then E+dd or +ddd";
    }
  }
  return f;
}

std::optional<double> field_value(const char *text) {
  const FieldText f = read_field(text);
  switch (f.form) {
    case Form::UNDEFINED: return UNDEFINED;
    case Form::OVERFLOW: return 1.0e15;
    case Form::NOT_A_NUMBER: return std::nan("");
    case Form::MINUS_INFINITY: return -HUGE_VAL;
    case Form::MALFORMED: return std::nullopt;
    default: break;
  }
  const std::vector<double> w = witnesses(text, f, true);
  if (w.empty()) return std::nullopt;
  return w.front();
}

namespace {

// A value v for which test(v, text) holds, searched from the field value x
// of the text; see scaled_field_value.
template <typename Test>
std::optional<double> thousandfold(const char *text, double x, Test test) {
  const FieldText f = read_field(text);
  switch (f.form) {
    case Form::OVERFLOW: return -1.0e16;  // 0.001 times it is a whole number too wide for the field
    case Form::FIXED:
    case Form::SCIENTIFIC: break;
    default: return x;  // undefined, NaN and minus infinity pass the scaling unchanged
  }
  // The value was multiplied by 0.001 on the way in. The text's own digits
  // a thousand times larger are what a host most likely passed; failing
  // that, the field value times 1000 (or divided by 0.001, which can differ
  // in the last bit), nearest doubles first, and then every other witness.
  const std::string thousand = decimal(f.q, f.form == Form::FIXED ? 3 - f.decimals : f.exponent - 4);
  if (const auto v = number(thousand)) {
    const double signed_v = f.negative ? -*v : *v;
    if (test(signed_v, text)) return signed_v;
  }
  std::vector<double> w{x};
  for (int pass = 0; pass < 2; ++pass) {
    for (double x0 : w) {
      for (double v0 : {x0 * 1000.0, x0 / SCALE}) {
        double up = v0, down = v0;
        for (int i = 0; i <= STEPS; ++i) {
          if (test(up, text)) return up;
          if (test(down, text)) return down;
          up = std::nextafter(up, HUGE_VAL);
          down = std::nextafter(down, -HUGE_VAL);
        }
      }
    }
    w = witnesses(text, f, false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> scaled_field_value(const char *text, double x) { return thousandfold(text, x, writes_scaled); }

std::optional<double> product_field_value(const char *text, double x) {
  return thousandfold(text, x, [](double v, const char *t) { return writes(v * SCALE, t); });
}

std::vector<double> field_witnesses(const char *text) { return witnesses(text, read_field(text), false); }

std::string field_problem(const char *text) {
  const FieldText f = read_field(text);
  std::string why;
  if (f.form == Form::MALFORMED) {
    why = f.problem;
  } else if (f.form == Form::FIXED || f.form == Form::SCIENTIFIC) {
    if (!witnesses(text, f, true).empty()) return "";
    const std::string r = f.lenient ? rule_text(*f.lenient) : std::string();
    why = f.lenient ? layout_difference(f, read_field(r.c_str())) : "no value gives this text";
  } else {
    return "";
  }
  std::string m = quoted(text, FIELD_WIDTH) + ": " + why;
  if (f.lenient) m += "; the rule writes " + quoted(rule_text(*f.lenient).c_str(), FIELD_WIDTH) + " for " + vornel::detail::shortest_text(*f.lenient);
  return m;
}

}  // namespace vornel::psfread
