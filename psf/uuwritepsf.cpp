// Property-file writer entry point (writes nothing yet).
#include "vornel/vornel.h"

extern "C" void UUWRITEPSF(const int64_t *, const int32_t *, const int64_t *,
                           const double *, const char *) {}
