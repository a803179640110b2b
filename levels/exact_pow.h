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

// Each root by the same three steps, open to tests so that each can be
// checked against the others on the same inputs. Here the cube root is
// R^THIRD, a hair below cbrt(R). All take finite R > 0.
//  - *_estimate: the first approximation, 26 bits, within 1.14 2^-25 of
//    the root, from which both other steps work;
//  - *_if_clear: the answer when a rounding test on the refined estimate
//    decides it (true), or false, the answer left undecided;
//  - *_decided: the answer decided for every input, by exact arithmetic.
namespace exact_pow_paths {
double fourth_root_estimate(double R);
bool fourth_root_if_clear(double R, double &result);
double fourth_root_decided(double R);
double cube_root_estimate(double R);
bool cube_root_if_clear(double R, double &result);
double cube_root_decided(double R);
// The steps of cube_root_decided.
// Which side of the midpoint between z and its neighbour above (up) or
// below R^THIRD lies: +1 above, -1 below, decided in fixed point with F
// fractional bits (F <= 288, cube_root_decided takes 256; below 162 the
// midpoint's cube is cut too). certain comes back false if even that is
// too close to tell, and the answer is then the side of the fixed-point
// estimate.
int cube_root_side(double R, double z, bool up, int F, bool &certain);
// The value that decision compares with the midpoint's cube: the cube of
// R^THIRD scaled into [1, 8), times 2^F, as 10 32-bit limbs, least
// significant first; within 2^8 of its exact value.
void cube_root_cubed(double R, int F, std::uint32_t (&limbs)[10]);
// From the candidate z and the side of it on which R^THIRD lies (up: at or
// above z), z or the neighbour on that side, whichever is nearer.
double cube_root_step(double R, double z, bool up);
// The decision's candidate, the double nearest the refined estimate, and
// the side of it on which the estimate lies (up: at or above it), which
// is the side of the value unless the two are within the estimate's error.
double cube_root_candidate(double R, bool &up);
}  // namespace exact_pow_paths

}  // namespace vornel
