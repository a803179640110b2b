// UUSAMPLEPSF: a complete sample property file, one block of every kind.
#pragma once

#include <cstdint>

namespace vornel {

// Writes, through UUWRITEPSF to unit IUNIT, the blocks 2, 3, 31, 32, 33 and
// 34 in that order, stream "My stream name"; the tables of kinds 32 and 33
// run to row NROW of the sample table (10, 20, ..., 240). NROW must lie in
// 4 .. 24; any other NROW writes nothing.
//   UUSAMPLEPSF(6, 11): six blocks with (KIND, N) = (2, 4), (3, 4),
//   (31, 11), (32, 11), (33, 8), (34, 8) on standard output.
void UUSAMPLEPSF(const std::int32_t &IUNIT, const std::int64_t &NROW);

}  // namespace vornel
