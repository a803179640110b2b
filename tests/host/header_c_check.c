/* The public headers must stay plain C99. */
#include "vornel/units.h"
#include "vornel/vornel.h"

typedef void (*levels_fn)(const int64_t *, const double *, const double *,
                          const double *, int64_t *, double *);
levels_fn header_c_check_levels = QQPTHXCURVEPP;
