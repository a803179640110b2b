// Reading a 14-character value field of a property file back: which texts
// the library's field rule (FMTFIELD, width 14, whole numbers with a
// trailing point) can produce, a value that produces a given text, and what
// is wrong with a text that no value produces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornel/psf_layout.h"

namespace vornel::psfread {

inline constexpr int FIELD_WIDTH = vornel::psf_layout::field_width;

// The text with every byte outside printable ASCII written as \xNN, for
// messages (a file may hold any bytes).
std::string printable(std::string_view text);

// The field text that the writer makes from the value x.
std::string rule_text(double x);

// The field the writer makes for a value placed in a scaled group: the
// value times 0.001 when it is defined, the value itself otherwise.
std::string scaled_rule_text(double v);

enum class Form { UNDEFINED, OVERFLOW, NOT_A_NUMBER, MINUS_INFINITY, FIXED, SCIENTIFIC, MALFORMED };

// The layout a field text claims, read strictly as the rule writes it.
struct FieldText {
  Form form = Form::MALFORMED;
  bool negative = false;
  int decimals = 0;        // FIXED: digits after the point
  std::uint64_t q = 0;     // FIXED: all digits; SCIENTIFIC: the 7 mantissa digits
  int exponent = 0;        // SCIENTIFIC: K of 0.ddddddd x 10^K
  std::string problem;     // MALFORMED: what is wrong, for a message
  std::optional<double> lenient;  // the number the text spells, read loosely
};

FieldText read_field(const char *text);

// A value x with rule_text(x) equal to the 14 characters at text, if any
// exists. Near a band threshold the text's rounding leaves values of two
// layouts; the search looks on both sides of every threshold, so a text
// the writer made is always found.
std::optional<double> field_value(const char *text);

// A value v that the writer turns into this text when v stands in a scaled
// group (see scaled_rule_text); x is the text's field_value.
std::optional<double> scaled_field_value(const char *text, double x);

// A value v for which the rule turns 0.001 x v into this text, defined or
// not: the difference that a kind-2 header scales without a test.
std::optional<double> product_field_value(const char *text, double x);

// Every witness that the search meets (numbers in fixed or scientific
// notation only): the ends of the text's range of values lie among them.
std::vector<double> field_witnesses(const char *text);

// Why no value gives this text, and the text the rule gives for the value
// it spells: one clause for a finding. Empty when the text is one the rule
// makes.
std::string field_problem(const char *text);

}  // namespace vornel::psfread
