// psf_layout.h -- the layout of a property file, stated once.
//
// Everything a program needs to write, read or check the records that
// UUWRITEPSF makes: the block kinds, their groups and scaled groups, which
// VALS slot of a header block lands in which field, the record codes and
// continuation marks, the record and field widths, the undefined marker and
// the magnitude bands at which a field's text changes layout. The three
// values that C hosts need as well, the undefined marker, the length of a
// stream name and of a data record, are vornel.h's, taken from it here.
//
// Header-only and constexpr (C++17 or later); nothing here calls the
// library. Numbering follows the file: groups, records, fields, positions
// and VALS slots count from 1, as the records show them; `index` members
// are the 0-based C++ subscripts of the same slots.
#ifndef VORNEL_PSF_LAYOUT_H
#define VORNEL_PSF_LAYOUT_H

// A C host needs none of this: vornel.h and units.h are its headers.
#ifndef __cplusplus
#error "vornel/psf_layout.h needs C++ (C++17 or later); C hosts include vornel.h and units.h"
#else

#include <cstddef>
#include <cstdint>

#include "vornel.h"  // beside this header

namespace vornel {
namespace psf_layout {

// ------------------------------------------------------------ records

// Characters of a value field, and of the label in front of the fields
// (three code digits and a continuation mark).
inline constexpr int field_width = 14;
inline constexpr int code_width = 3;
inline constexpr int label_width = 4;
// Value fields of a data record, and the data record's length.
inline constexpr int fields_per_record = 6;
inline constexpr int record_length = label_width + fields_per_record * field_width;
static_assert(record_length == VORNEL_RECORD_LENGTH, "a data record is 88 characters");

// The stream name, and the header record: its label ("201 " or "301 ")
// followed by the 40 name characters as passed.
inline constexpr int name_length = VORNEL_NAME_LENGTH;
inline constexpr int header_record_length = label_width + name_length;

// The separator record that opens a table block: one blank.
inline constexpr char separator_record[] = " ";
inline constexpr int separator_length = 1;

// The text of an undefined field: blanks and one asterisk in the last
// column.
inline constexpr char undefined_field[] = "             *";
static_assert(sizeof undefined_field == field_width + 1, "an undefined field fills the width");

// ------------------------------------------------------------ values

// The value a slot holds when it has none; FMTFIELD writes it (and every
// value the defined-value test rejects) as the undefined field.
inline constexpr double undefined = VORNEL_UNDEFINED;

// Bounds of the defined-value test: x is defined unless x > defined_high
// or defined_band_low < x < defined_band_high (a NaN is defined).
inline constexpr double defined_high = 1.0e15;
inline constexpr double defined_band_low = 1.0e-21;
inline constexpr double defined_band_high = 1.0e-19;
constexpr bool is_defined(double x) noexcept {
  return !(x > defined_high) && !(x > defined_band_low && x < defined_band_high);
}

// The factor of the scaled groups and of the header thousandths.
inline constexpr double scale = 0.001;

// ------------------------------------------------------------ blocks

// Positions of one group: six to a data record, four records at most.
inline constexpr int values_per_group = 24;
inline constexpr int records_per_group = 4;
static_assert(values_per_group == records_per_group * fields_per_record, "four records of six");
inline constexpr int max_groups = 10;

// The continuation mark of data record k (1 to 4) of a table group; every
// header record carries a blank.
inline constexpr char continuation_marks[] = " ABC";
inline constexpr char header_mark = ' ';
constexpr char continuation_mark(int k) noexcept { return continuation_marks[k - 1]; }

// Record k (1 to 4) of a table group is written while 6 (k - 1) <= NSHOW,
// NSHOW being the length of the group-2 stretch that the block shows.
constexpr int table_records(std::int64_t nshow) noexcept {
  int k = 0;
  while (k < records_per_group && fields_per_record * static_cast<std::int64_t>(k) <= nshow) ++k;
  return k;
}

// Table kinds: G groups, group g coded 10 x kind + g, and the groups
// (bit g - 1 of `scaled`) whose defined values are multiplied by 0.001.
struct table_kind {
  std::int64_t kind;
  int groups;
  unsigned scaled;
};
inline constexpr table_kind table_kinds[] = {
    {31, 6, (1u << 2) | (1u << 4)},
    {32, 10, (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5)},
    {33, 5, (1u << 2) | (1u << 4)},
    {34, 6, (1u << 2) | (1u << 4)},
};
// Kind 34 shows its groups from value 1 even when group 2 starts later.
inline constexpr std::int64_t from_first_value_kind = 34;

// Header kinds: the label of the header record and the code of each data
// record (there is no 203).
struct header_kind {
  std::int64_t kind;
  char label[label_width + 1];
  int records;
  int codes[3];
};
inline constexpr header_kind header_kinds[] = {
    {2, "201 ", 3, {202, 204, 205}},
    {3, "301 ", 2, {302, 303, 0}},
};

// The VALS slots a header block can read: positions 1 to 10.
inline constexpr int header_values = 10;

// Where a header value comes from.
enum class header_source {
  count,       // N, as a real
  copy,        // VALS(slot) as it is
  thousandth,  // 0.001 x VALS(slot), undefined when VALS(slot) is
  difference,  // 0.001 x (VALS(slot) - VALS(less)), undefined unless both are defined
};

// One filled field of a header block; every field not listed is undefined.
// position = 6 (record - 1) + field, the store position of group 1.
struct header_field {
  std::int64_t kind;
  int record;  // 1 to 3, the data record under the header record
  int field;   // 1 to 6
  header_source source;
  int slot;    // VALS slot, 1-based; 0 for the count
  int less;    // the subtrahend's slot of a difference, else 0
  constexpr int position() const noexcept { return fields_per_record * (record - 1) + field; }
  constexpr int index() const noexcept { return slot - 1; }
  constexpr int less_index() const noexcept { return less - 1; }
};

// Named fields of the kind-2 header: record 202 holds the count and VALS(1),
// VALS(6), VALS(10); record 204 VALS(4), VALS(8) and the thousandths of
// VALS(3) and VALS(3) - VALS(7); record 205 VALS(2). VALS(5) and VALS(9)
// are never shown.
namespace header2 {
inline constexpr header_field count{2, 1, 1, header_source::count, 0, 0};
inline constexpr header_field r202_f2{2, 1, 2, header_source::copy, 1, 0};
inline constexpr header_field r202_f3{2, 1, 3, header_source::copy, 6, 0};
inline constexpr header_field r202_f4{2, 1, 4, header_source::copy, 10, 0};
inline constexpr header_field r204_f1{2, 2, 1, header_source::copy, 4, 0};
inline constexpr header_field r204_f2{2, 2, 2, header_source::copy, 8, 0};
inline constexpr header_field r204_f3{2, 2, 3, header_source::thousandth, 3, 0};
inline constexpr header_field r204_f4{2, 2, 4, header_source::difference, 3, 7};
inline constexpr header_field r205_f1{2, 3, 1, header_source::copy, 2, 0};
inline constexpr int unshown_slots[] = {5, 9};
}  // namespace header2

// Named fields of the kind-3 header: record 302 holds the count, record 303
// the thousandth of VALS(1); no other slot is read.
namespace header3 {
inline constexpr header_field count{3, 1, 1, header_source::count, 0, 0};
inline constexpr header_field r303_f1{3, 2, 1, header_source::thousandth, 1, 0};
}  // namespace header3

inline constexpr header_field header_fields[] = {
    header2::count,   header2::r202_f2, header2::r202_f3, header2::r202_f4, header2::r204_f1,
    header2::r204_f2, header2::r204_f3, header2::r204_f4, header2::r205_f1, header3::count,
    header3::r303_f1,
};

constexpr bool is_header_kind(std::int64_t kind) noexcept { return kind == 2 || kind == 3; }

constexpr const table_kind *find_table(std::int64_t kind) noexcept {
  for (const table_kind &t : table_kinds)
    if (t.kind == kind) return &t;
  return nullptr;
}
constexpr const header_kind *find_header(std::int64_t kind) noexcept {
  for (const header_kind &h : header_kinds)
    if (h.kind == kind) return &h;
  return nullptr;
}

// Groups of a table kind; 0 for a header kind and for any other number.
constexpr int groups_of(std::int64_t kind) noexcept {
  const table_kind *t = find_table(kind);
  return t != nullptr ? t->groups : 0;
}
constexpr bool is_table_kind(std::int64_t kind) noexcept { return groups_of(kind) != 0; }
constexpr bool is_block_kind(std::int64_t kind) noexcept {
  return is_header_kind(kind) || is_table_kind(kind);
}

// Whether group g (1-based) of a table kind is scaled by 0.001.
constexpr bool is_scaled(std::int64_t kind, int g) noexcept {
  const table_kind *t = find_table(kind);
  return t != nullptr && g >= 1 && g <= t->groups && (t->scaled >> (g - 1) & 1u) != 0;
}

// The record code of group g of a table kind.
constexpr int group_code(std::int64_t kind, int g) noexcept {
  return static_cast<int>(10 * kind) + g;
}

// The record code of data record k of a header kind; 0 for none.
constexpr int header_code(std::int64_t kind, int k) noexcept {
  const header_kind *h = find_header(kind);
  return h != nullptr && k >= 1 && k <= h->records ? h->codes[k - 1] : 0;
}

// ------------------------------------------------------------ field text

// FMTFIELD's selectors and whole-number styles.
inline constexpr std::int64_t width10_selector = 1;
inline constexpr std::int64_t width14_selector = 2;
inline constexpr std::int64_t integer_style = 0;         // "12"
inline constexpr std::int64_t trailing_point_style = 1;  // "12.", as every field of the file
// Columns of the narrow width; the file itself uses field_width.
inline constexpr int narrow_width = 10;

// A value within this of its nearest integer is written as a whole number.
inline constexpr double whole_tolerance = 1.0e-10;

// One band of a width: a non-whole magnitude above `above` (strictly),
// the first such band from the top, is written with `decimals` decimals;
// `scientific` decimals mean scientific notation. Below the last band the
// value is scientific too.
inline constexpr int scientific = -1;
struct band {
  double above;
  int decimals;
};

// 14 columns: every non-whole value keeps within 13 characters.
inline constexpr band bands14[] = {
    {99999999999.0, scientific}, {9999999999.0, 0}, {999999999.0, 1},
    {99999999.0, 2},             {9999999.0, 3},    {999999.0, 4},
    {99999.0, 5},                {9999.9, 6},       {999.9, 7},
    {99.99, 8},                  {9.999, 9},        {1.0e-6, 10},
};
inline constexpr int mantissa_digits14 = 7;  // 0.ddddddd

// 10 columns: every non-whole value keeps within 9 characters.
inline constexpr band bands10[] = {
    {9999999.0, scientific}, {999999.0, 0}, {99999.0, 1}, {9999.9, 2},
    {999.0, 3},              {99.9, 4},     {9.99, 5},    {1.0e-4, 6},
};
inline constexpr int mantissa_digits10 = 3;  // 0.ddd

inline constexpr std::size_t bands14_count = sizeof bands14 / sizeof bands14[0];
inline constexpr std::size_t bands10_count = sizeof bands10 / sizeof bands10[0];

}  // namespace psf_layout
}  // namespace vornel

#endif  // C++

#endif  // VORNEL_PSF_LAYOUT_H
