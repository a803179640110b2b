// A block of a property file as the reader holds it once its records have
// passed every check of their own: the records, each data record's field
// values, and what a decode that fails says.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vornel/psf_layout.h"

namespace vornel::psfread {

// One record: the opening record of a block or one of its data records.
struct Record {
  std::string text;  // at most the first 2 x 88 characters of a longer line
  std::int64_t line = 0;
  // Data records: the value of each field that the rule turns into its
  // text (the undefined marker for an undefined field).
  double value[vornel::psf_layout::fields_per_record] = {};

  // Field f, 0-based.
  const char *field(int f) const {
    return text.data() + vornel::psf_layout::label_width + vornel::psf_layout::field_width * f;
  }
  bool defined(int f) const {
    return std::memcmp(field(f), vornel::psf_layout::undefined_field, vornel::psf_layout::field_width) != 0;
  }
};

// The 1-based column where field f (0-based) of a data record begins.
constexpr int field_column(int f) {
  return vornel::psf_layout::label_width + 1 + vornel::psf_layout::field_width * f;
}

// What a failed decode says, and where.
struct Refusal {
  std::int64_t line = 0;
  std::int64_t column = 1;
  std::string message;
};

}  // namespace vornel::psfread
