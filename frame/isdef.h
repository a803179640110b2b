#pragma once

#include <cstdint>

namespace vornel {

// 1 when x is a defined value, 0 when it is not: values above 1e15 and the
// whole band 1e-21 < x < 1e-19 around the undefined marker are undefined.
// NaN fails every comparison and so counts as defined.
std::int64_t ISDEF(const double &x);

}  // namespace vornel
