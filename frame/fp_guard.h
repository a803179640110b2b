// The floating-point environment of a call: the caller's is saved on entry,
// the IEEE default is set for the routine, and the caller's is put back,
// control and sticky flags alike, before returning.
//
// Hosts run with all sorts of settings: exceptions unmasked (the default of
// some Windows compilers' runtimes, and of Fortran hosts built to trap),
// another rounding mode, flush-to-zero and denormals-are-zero. The routines
// divide 0/0 and x/0 on purpose and their results are defined to the last
// bit under round to nearest, so they must never see the host's settings.
//
// Nothing here computes with floating point: the compiler (which has no
// FENV_ACCESS) could otherwise move an operation across the switch. The
// callers keep every floating-point operation in a separate, not inlined
// body.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define VORNEL_FP_MXCSR 1
#elif defined(__aarch64__)
#define VORNEL_FP_FPCR 1
#else
#include <cfenv>
#endif

namespace vornel {

#if defined(VORNEL_FP_MXCSR)

// On x86-64 every double operation of the library is an SSE2 instruction,
// so MXCSR is the whole environment that matters. The x87 unit is never
// used for a double there and its control and status words are left as
// the caller has them.
//
// 0x1F80: round to nearest, all six exceptions masked (invalid, denormal,
// divide-by-zero, overflow, underflow, inexact), flush-to-zero and
// denormals-are-zero off, every flag clear.
inline constexpr std::uint32_t MXCSR_DEFAULT = 0x1F80u;

using FpState = std::uint32_t;

// Saves the caller's MXCSR and loads the default.
[[gnu::always_inline]] inline void fp_enter(FpState &caller) {
  __asm__ __volatile__("stmxcsr %0" : "=m"(caller) : : "memory");
  const std::uint32_t standard = MXCSR_DEFAULT;
  __asm__ __volatile__("ldmxcsr %0" : : "m"(standard) : "memory");
}

// Loads the caller's MXCSR again, flags included: the flags the routine
// raised are dropped with its settings.
[[gnu::always_inline]] inline void fp_leave(const FpState &caller) {
  __asm__ __volatile__("ldmxcsr %0" : : "m"(caller) : "memory");
}

#elif defined(VORNEL_FP_FPCR)

// On 64-bit ARM the controls are in FPCR and the sticky flags in FPSR.
// FPCR all zero is the IEEE default: round to nearest, no flush-to-zero,
// NaNs propagated, no trap enabled. The C library's default environment
// is not enough here: it leaves default-NaN mode (FPCR.DN) as the caller
// set it, and in that mode every NaN result is the one default NaN, so a
// NaN reaching an output would lose its sign and payload.
struct FpState {
  std::uint64_t fpcr;
  std::uint64_t fpsr;
};

// Saves the caller's FPCR and FPSR and clears both.
[[gnu::always_inline]] inline void fp_enter(FpState &caller) {
  __asm__ __volatile__("mrs %0, fpcr\n\tmrs %1, fpsr"
                       : "=r"(caller.fpcr), "=r"(caller.fpsr)
                       :
                       : "memory");
  __asm__ __volatile__("msr fpcr, xzr\n\tmsr fpsr, xzr" : : : "memory");
}

// Writes the caller's FPCR and FPSR back: the flags the routine raised are
// dropped with its settings.
[[gnu::always_inline]] inline void fp_leave(const FpState &caller) {
  __asm__ __volatile__("msr fpsr, %0\n\tmsr fpcr, %1"
                       :
                       : "r"(caller.fpsr), "r"(caller.fpcr)
                       : "memory");
}

#else

// Elsewhere the C library's environment covers the rounding mode, the trap
// enables, the flags and, where the platform has one, the flush mode.
using FpState = std::fenv_t;

inline void fp_enter(FpState &caller) {
  std::fegetenv(&caller);
  std::fesetenv(FE_DFL_ENV);
}

inline void fp_leave(const FpState &caller) { std::fesetenv(&caller); }

#endif

}  // namespace vornel
