// FMTFIELD: the one rule that turns a real into a fixed-width field of the
// property file.
#pragma once

#include <cstdint>

namespace vornel {

// Writes x right-aligned into field (14 characters, owned by the caller).
//   selector 1: 10 columns, characters 1 to 10 (11 to 14 untouched);
//   selector 2: 14 columns; any other selector writes and counts nothing.
//   style < 1: whole numbers as integers ("12"); style >= 1: with a
//   trailing point ("12.").
// A value that ISDEF rejects fills all 14 characters with blanks and one
// asterisk at the last column of the width, and count is left alone; every
// defined value raises count by 1. NaN and minus infinity are defined and
// are written as "NaN" and "-Infinity". Text wider than the width is that
// many asterisks. Decimal rounding is of the exact binary value, a tie
// going away from zero.
//   FMTFIELD(2, 1, 12.0, f, c)   -> "           12."
//   FMTFIELD(2, 1, 5.0e-7, f, c) -> " 0.5000000E-06"
void FMTFIELD(const std::int64_t &selector, const std::int64_t &style,
              const double &x, char *field, std::int64_t &count);

}  // namespace vornel
