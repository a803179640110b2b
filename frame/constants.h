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
