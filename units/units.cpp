#include "vornel/units.h"
extern "C" void vornel_unit_write(int32_t, const char *, size_t, const char *, size_t) {}
