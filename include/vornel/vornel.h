/*
 * vornel.h -- the three entry points of the Vornel library.
 *
 * Calling convention (Fortran style, the same for every routine):
 *   - every argument is passed by reference, scalars included;
 *   - integers are int64_t, reals are IEEE double; the one exception is the
 *     output unit of UUWRITEPSF, of which only 32 bits are read (a small
 *     unit number stored in an int64_t selects the same unit);
 *   - arrays are the address of element 1, column-major, numbered from 1
 *     in this documentation;
 *   - text is a 40-character blank-padded buffer with no terminator; a
 *     trailing by-value length after the last argument (the usual Fortran
 *     hidden length) may be passed and is ignored.
 *
 * Calls may overlap, from any number of threads: each call keeps its
 * working storage in its own stack frame and shares nothing writable with
 * another (the output units of vornel/units.h are thread-safe, and each
 * UUWRITEPSF block reaches its unit as one piece). A call needs at most
 * about 32 KB of stack, the heaviest (UUWRITEPSF and QQPTHXCURVE) about
 * 16 KB each; all three are tested on a thread with a 64 KB stack. No routine
 * allocates, prints, raises or stops the process; outcomes travel only
 * through the output arguments. Every real output slot that a routine does
 * not fill holds VORNEL_UNDEFINED.
 *
 * Results are the same bits on every supported platform (x86-64 Linux and
 * Windows, 64-bit ARM Linux): the routines compute only with IEEE double operations
 * that are correctly rounded by definition (+, -, *, /, sqrt), each
 * expression in its written order with no fused multiply-add, and with
 * integers; no maths library routine is called (not even round: the
 * field rule rounds in integers). From the C and C++ runtimes the library
 * calls memset, memmove, memcpy and memchr, and std::to_chars for the
 * exact decimal expansion of a double in a scientific field; records go to
 * the units library (vornel/units.h). The step factor of
 * QQPTHXCURVEPP, a square, cube or fourth root, comes from the library's
 * own power function, correctly rounded to nearest, not from the
 * platform's pow, whose last bit differs between C libraries.
 *
 * Floating-point environment: results do not depend on the host's. Each
 * routine saves the caller's MXCSR on x86-64 (FPCR and FPSR on 64-bit
 * ARM, the <fenv.h> environment elsewhere), runs in the IEEE default --
 * round to nearest, all six exceptions masked, flush-to-zero and
 * denormals-are-zero off, flags clear -- and restores the caller's state
 * on return, control and sticky flags exactly as they were. So a host that unmasks exceptions gets no
 * signal or exception from a call (the routines divide 0/0 and x/0 on
 * purpose, and a NaN input is ordinary), a host in another rounding mode or
 * with FTZ/DAZ gets the same bits as any other, and no flag raised inside
 * a call reaches the host. The x87 control and status words are not used
 * for doubles on x86-64 and are left untouched. A capture callback
 * (vornel/units.h) called from UUWRITEPSF runs in the library's
 * environment.
 */
#ifndef VORNEL_VORNEL_H
#define VORNEL_VORNEL_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VORNEL_BUILDING)
#    define VORNEL_API __declspec(dllexport)
#  else
#    define VORNEL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VORNEL_API __attribute__((visibility("default")))
#else
#  define VORNEL_API
#endif

/* The undefined marker: written into every unfilled real output, and the
 * value a caller puts into an input slot it has no value for. */
#define VORNEL_UNDEFINED 1.0e-20

/* Hard bounds. */
#define VORNEL_MAX_LEVELS 5        /* pressure levels per call           */
#define VORNEL_MAX_POINTS 24       /* input and output points per level  */
#define VORNEL_MAX_OUTPUT 120      /* output points of all levels        */
#define VORNEL_NAME_LENGTH 40      /* characters of a stream name        */
#define VORNEL_RECORD_LENGTH 88    /* characters of a property-file data record */

/* Phase classes of KOUT. */
#define VORNEL_LIQUID 1
#define VORNEL_BUBBLE 2
#define VORNEL_TWO_PHASE 3
#define VORNEL_DEW 4
#define VORNEL_VAPOUR 5

#ifdef __cplusplus
extern "C" {
#endif

/*
 * QQPTHXCURVE -- choose, per pressure level, at most 24 temperatures at
 * which the host should evaluate the fluid's properties.
 *
 *   ICTL[4]   in   (1) NLEV levels, 0..5; (2) NTARGET points wanted per
 *                  level (above 24 is taken as 24); (3),(4) phase-class
 *                  codes of the stream (1 liquid .. 5 vapour)
 *   TWIN[10]  in   (1),(2) main window; (3),(5) secondary window, (3) also
 *                  the reach target; values above 1e30 count as absent
 *   NPTS[NLEV], IBUB[NLEV], IDEW[NLEV]  in
 *                  points per level (0..24), local positions of the bubble
 *                  and dew points (1 = the level's first point, 0 = none)
 *   UNUSED    in   never read (may be NULL)
 *   TIN, HIN, XIN, YIN [NTOT]  in
 *                  temperature, enthalpy, vapour fraction and second
 *                  fraction of every point, the levels one after another
 *                  (NTOT = NPTS(1) + ... + NPTS(NLEV))
 *   TOUT[120] out  the refined temperatures, the levels packed in order
 *   NOUT[5]   out  points per level (each at most 24)
 *   IOUT[120] out  global input position (1..NTOT) that each point
 *                  repeats, 0 for a new or reach point
 *   KOUT[120] out  phase class of each point (VORNEL_LIQUID .. VAPOUR)
 *   ISTAT[10] out  (1) phase change: 0 no level shows one / 1 every level
 *                  does / 2 some levels do, others do not;
 *                  (2) second fraction (a mass fraction, kg/kg): 0 no level
 *                  has one above 1e-6 / 1 every level does / 2 some levels
 *                  do, others do not;
 *                  (3) its size: 0 at least one input row has a second
 *                  fraction above 0.005 kg/kg, but not every level has one
 *                  above 1e-6 / 1 at least one input row above 0.005 kg/kg,
 *                  and every level has one above 1e-6 / 2 no input row
 *                  above 0.005 kg/kg; every input row of every level
 *                  counts, screened or not;
 *                  (4..10) always 0
 *
 * Out-of-range input is refused, never read past: NLEV < 0, NLEV > 5, or
 * any NPTS(k) < 0 or > 24 gives every output as initialised (TOUT all
 * VORNEL_UNDEFINED, NOUT/IOUT/KOUT all 0) with ISTAT(1) = 0, ISTAT(3) = 2;
 * NPTS is then read only for NLEV in 0..5, and no point is read.
 * NTARGET above 24 is taken as 24, below 0 as 0. A bubble or dew position
 * outside 1..NPTS(k) means none (also for a level with NPTS(k) = 0). A
 * point whose temperature or enthalpy is NaN is screened out like a point
 * without temperature (below 0.1 or above 1e30). A level with no usable
 * point returns NOUT(k) = 0. A reach point that would take a level past 24
 * working points is not added (the high one goes first). The reach target
 * TWIN(3) applies only to a level with a point inside the main window;
 * other levels keep reach offsets of -10 and +10. Every level returns at
 * most 24 points, so TOUT, IOUT and KOUT never pass element 120.
 *
 * Working storage: about 8 KB in the call's own stack frame, nothing
 * static and nothing allocated; calls may overlap from any number of
 * threads, each on its own arrays.
 *
 *   Example: ICTL = (1, 6, 3, 3), TWIN = (290, 340, 0, ...), one liquid level
 *   (T, H) = (300, 1000), (310, 1100), (330, 1150) returns NOUT(1) = 7,
 *   TOUT = 300, 303.33, 306.67, 310, 316.67, 323.33, 330 and
 *   IOUT = 1, 0, 0, 2, 0, 0, 3, KOUT all 1 (VORNEL_LIQUID).
 */
VORNEL_API void QQPTHXCURVE(const int64_t *ICTL, const double *TWIN,
                            const int64_t *NPTS, const int64_t *IBUB,
                            const int64_t *IDEW, const void *UNUSED,
                            const double *TIN, const double *HIN,
                            const double *XIN, const double *YIN,
                            double *TOUT, int64_t *NOUT, int64_t *IOUT,
                            int64_t *KOUT, int64_t *ISTAT);

/*
 * QQPTHXCURVEPP -- choose up to five pressure levels, highest first.
 *
 *   OPT[2]   in      (1) 1 = the caller fixes the count in NLEV, any other
 *                    value = the routine chooses it; (2) upper limit on the
 *                    count, 0 or negative = none
 *   P1,P2,P3 in      supplied pressures (below 0.1, or not a finite number:
 *                    not supplied)
 *   NLEV     in/out  the count: read in mode 1, always written back
 *   PLEV[5]  out     the levels, falling geometrically from the top to the
 *                    bottom; unused slots hold VORNEL_UNDEFINED
 *
 * A mode-1 count above 5 that OPT(2) does not limit is capped at 5 and 5 is
 * written back; nothing is ever written past PLEV(5). A count below 2
 * yields PLEV(1) = top level only; a negative mode-1 count is returned
 * unchanged.
 *
 *   Example: OPT = (0, 0), P1 = 1e6, P2 = 1e5, P3 = 0 gives NLEV = 5 and
 *   PLEV = 1e6, 562341, 316228, 177828, 1e5.
 *
 * The step factor F = R^(1.0 / (NLEV - 1)), R the bottom over the top, is
 * correctly rounded to nearest for every finite R > 0, so every level is
 * fixed to the last bit (the fifth of the example is 99999.99999999999,
 * the running product of the top and four factors).
 */
VORNEL_API void QQPTHXCURVEPP(const int64_t *OPT, const double *P1,
                              const double *P2, const double *P3,
                              int64_t *NLEV, double *PLEV);

/*
 * UUWRITEPSF -- append one block of the property file to output unit IUNIT
 * (see vornel/units.h for connecting units).
 *
 *   KIND     in  2, 3 (header blocks) or 31..34 (table blocks); any other
 *                kind writes nothing
 *   IUNIT    in  output unit; only 32 bits are read
 *   N        in  header kinds: a count written as the block's first value;
 *                table kinds: values per group (only 1..24 are shown;
 *                0 or less shows one record of undefined fields per group)
 *   VALS     in  header kinds: 10 values; table kinds: G groups of N values
 *                one after another (G = 6, 10, 5, 6 for kinds 31..34);
 *                nothing outside that extent is read
 *   NAME     in  40 characters, blank padded, header kinds only; written
 *                as given, byte for byte: a NUL, a line feed or any byte
 *                outside printable ASCII lands in the header record as it
 *                is (a line feed splits it), and such a file fails
 *                `vornel psf check`. The C++ and Python layers and the tool
 *                refuse a name outside printable ASCII; a raw call checks
 *                nothing.
 *
 * Records: a 44-character header record ("201 " or "301 " and NAME, with no
 * empty record before it and no blank column in front), a 1-character
 * separator record, and 88-character data records of a 4-character label
 * and six 14-character fields. A value is written by the field rule of 14
 * columns (whole numbers with a trailing point; an undefined value as 13
 * blanks and "*"). The header thousandths 0.001 x VALS(3),
 * 0.001 x (VALS(3) - VALS(7)) and 0.001 x VALS(1) are undefined when an
 * input they use is undefined. A table value that the block's layout asks
 * for before VALS(1) or past VALS(G x N) is written as undefined. Write
 * failures are counted by the unit facility, not reported here. No memory
 * is allocated.
 *
 *   Example: KIND = 3, N = 4, VALS(1) = 123456.0 writes "301 " + NAME, then
 *   "302             4.             *  ..." and "303   123.45600000  ...".
 */
VORNEL_API void UUWRITEPSF(const int64_t *KIND, const int32_t *IUNIT,
                           const int64_t *N, const double *VALS,
                           const char *NAME);

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_VORNEL_H */
