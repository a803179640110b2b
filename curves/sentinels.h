// Sentinels of the curve stages, each matching no value it stands beside.
#pragma once

#include <cstdint>

namespace vornel {

// Enthalpy key of a point that must not shape the curve; keys below
// USABLE_KEY are real enthalpies.
inline constexpr double SCREENED = 1.0e20;
inline constexpr double USABLE_KEY = 1.0e19;

// No offset step of the allocation ladder has fallen short yet; no level
// of the call has been allocated yet, so the ladder search has no hint; no
// working position (the fall of the second fraction not yet found).
inline constexpr std::int64_t NO_STEP = -100;
inline constexpr std::int64_t NO_HINT = -100;
inline constexpr std::int64_t NO_POSITION = 1000;

}  // namespace vornel
