// Values every stage of the library agrees on. Those a host sees too are
// stated in the public headers (vornel.h, and psf_layout.h for the
// property file) and taken from them here; the curve stages' own sentinels
// are curves/sentinels.h's.
#pragma once

#include <cstdint>

#include "vornel/psf_layout.h"
#include "vornel/vornel.h"

namespace vornel {

// The undefined marker: written into every real output slot that is not
// filled, and the value a caller passes for "no value".
inline constexpr double UNDEFINED = VORNEL_UNDEFINED;

// An input real above this counts as not supplied.
inline constexpr double ABSENT = 1.0e30;

// Bounds of the defined-value test.
inline constexpr double DEF_HIGH = psf_layout::defined_high;
inline constexpr double DEF_BAND_LOW = psf_layout::defined_band_low;
inline constexpr double DEF_BAND_HIGH = psf_layout::defined_band_high;

// A vapour fraction below VAPOUR_LOW is all liquid, one above VAPOUR_HIGH
// all vapour; between them the point is two-phase.
inline constexpr double VAPOUR_LOW = 1.0e-6;
inline constexpr double VAPOUR_HIGH = 0.999999;
// A second fraction above this is present.
inline constexpr double SECOND_PRESENT = 1.0e-6;

// A temperature below this is none: 0.0 marks a point or window value
// without one.
inline constexpr double LEAST_TEMPERATURE = 0.1;

// Temperatures within this of a window's edge count as inside it, so that
// a point on the edge, as rounded by the host, is not lost.
inline constexpr double WINDOW_SLACK = 0.001;

// How far a reach point lies beyond a level's last in-window point when
// the reach target does not say.
inline constexpr double REACH_STEP = 10.0;

// Storage limits.
inline constexpr std::int64_t MAXLEV = VORNEL_MAX_LEVELS;         // pressure levels
inline constexpr std::int64_t MAXPTS = VORNEL_MAX_POINTS;         // points per level
inline constexpr std::int64_t MAXOUT = VORNEL_MAX_OUTPUT;         // output points of a call
inline constexpr int NAMELEN = psf_layout::name_length;           // stream name characters
inline constexpr int RECLEN = psf_layout::record_length;          // data record characters
inline constexpr int FIELDLEN = psf_layout::field_width;          // value field characters

// Phase classes.
inline constexpr std::int64_t LIQUID = VORNEL_LIQUID;
inline constexpr std::int64_t BUBBLE = VORNEL_BUBBLE;
inline constexpr std::int64_t TWO_PHASE = VORNEL_TWO_PHASE;
inline constexpr std::int64_t DEW = VORNEL_DEW;
inline constexpr std::int64_t VAPOUR = VORNEL_VAPOUR;

}  // namespace vornel
