/*
 * Two range tests decide, so zero and every negative value count as defined.
 */
#include "frame/isdef.h"

#include "frame/constants.h"

namespace vornel {

std::int64_t ISDEF(const double &x) {
  if (x > DEF_HIGH) return 0;
  if (x > DEF_BAND_LOW && x < DEF_BAND_HIGH) return 0;
  return 1;
}

}  // namespace vornel
