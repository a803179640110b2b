// Values every stage of the library agrees on.
#pragma once

#include <cstdint>

namespace vornel {

// The undefined marker: written into every real output slot that is not
// filled, and the value a caller passes for "no value".
inline constexpr double UNDEFINED = 1.0e-20;

// An input real above this counts as not supplied.
inline constexpr double ABSENT = 1.0e30;

// Enthalpy key of a point that must not shape the curve; keys below
// USABLE_KEY are real enthalpies.
inline constexpr double SCREENED = 1.0e20;
inline constexpr double USABLE_KEY = 1.0e19;

// Bounds of the defined-value test.
inline constexpr double DEF_HIGH = 1.0e15;
inline constexpr double DEF_BAND_LOW = 1.0e-21;
inline constexpr double DEF_BAND_HIGH = 1.0e-19;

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

// Sentinels of the curve stages, each matching no value it stands beside:
// no offset step of the allocation ladder has fallen short yet; no level
// of the call has been allocated yet, so the ladder search has no hint;
// no working position (the fall of the second fraction not yet found).
inline constexpr std::int64_t NO_STEP = -100;
inline constexpr std::int64_t NO_HINT = -100;
inline constexpr std::int64_t NO_POSITION = 1000;

// Storage limits.
inline constexpr std::int64_t MAXLEV = 5;    // pressure levels
inline constexpr std::int64_t MAXPTS = 24;   // points per level
inline constexpr std::int64_t MAXOUT = 120;  // output points of a call
inline constexpr int NAMELEN = 40;           // stream name characters
inline constexpr int RECLEN = 88;            // data record characters
inline constexpr int FIELDLEN = 14;          // value field characters

// Phase classes.
inline constexpr std::int64_t LIQUID = 1;
inline constexpr std::int64_t BUBBLE = 2;
inline constexpr std::int64_t TWO_PHASE = 3;
inline constexpr std::int64_t DEW = 4;
inline constexpr std::int64_t VAPOUR = 5;

}  // namespace vornel
