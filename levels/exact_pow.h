// The power function of the level step factor, R^y rounded to nearest,
// built only from operations whose results IEEE arithmetic fixes bit for
// bit (+, -, x, /, sqrt and integer arithmetic). A platform's pow is free to
// differ in the last bit, and the levels of one stream must not depend on
// the platform that computed them.
#pragma once

#include <cstdint>

namespace vornel {

// The exponents the levels use, 1.0 / (n - 1) for n = 3, 4, 5.
inline constexpr double HALF = 0.5;
inline constexpr double THIRD = 1.0 / 3.0;  // 0x1.5555555555555p-2, below 1/3
inline constexpr double QUARTER = 0.25;

// R^y correctly rounded to nearest for every finite R > 0 and y one of
// HALF, THIRD, QUARTER. The other R give the values the C library's pow
// gives them on the reference platform: +0 for either zero, 1 for 1, +inf
// for either infinity, the default NaN (sign bit set) for a negative R, and
// a NaN R comes back quieted with its sign and payload. Any other y gives
// the default NaN; the levels never ask for one.
double exact_pow(double R, double y);

// The two ways of deciding a result, open to tests so that each can be
// checked against the other on the same inputs: the fast path answers
// with its rounding test (false: undecided), the exact decision always
// answers. Both take finite R > 0.
namespace exact_pow_paths {
// The first approximations of R^(1/4) and of cbrt(R), 26 bits each,
// within 1.14 2^-25 of the root, from which the fast paths work.
double fourth_root_first(double R);
double third_power_first(double R);
bool fourth_root_fast(double R, double &result);
double fourth_root_exact(double R);
bool third_power_fast(double R, double &result);
double third_power_slow(double R);
// Which side of the midpoint between z and its neighbour above (up) or
// below R^THIRD lies: +1 above, -1 below, decided in fixed point with F
// fractional bits (F <= 288, the slow path takes 256; below 162 the
// midpoint's cube is cut too). certain
// comes back false if even that is too close to tell, and the answer is
// then the side of the fixed-point estimate.
int third_power_side(double R, double z, bool up, int F, bool &certain);
// The value that decision compares with the midpoint's cube: the cube of
// R^THIRD scaled into [1, 8), times 2^F, as 10 32-bit limbs, least
// significant first; within 2^8 of its exact value.
void third_power_cubed(double R, int F, std::uint32_t (&limbs)[10]);
// From the candidate z and the side of it on which R^THIRD lies (up: at or
// above z), z or the neighbour on that side, whichever is nearer.
double third_power_step(double R, double z, bool up);
// The slow path's candidate, the double nearest the fast estimate, and
// the side of it on which the estimate lies (up: at or above it), which
// is the side of the value unless the two are within the estimate's error.
double third_power_candidate(double R, bool &up);
}  // namespace exact_pow_paths

}  // namespace vornel
