/*
 * units.h -- numbered output units for text records.
 *
 * The property-file writer appends records to a unit given by its number;
 * the host connects the unit beforehand. One table of units exists per
 * process (it lives in libvornel_units.so / vornel_units.dll), so a host and
 * the Vornel library that it loads see the same units.
 *
 * Units and numbers
 *   - Valid unit numbers are 0 to 99 (VORNEL_UNIT_COUNT slots). Any other
 *     number is invalid: open, capture, close and flush return EINVAL, a
 *     record sent to it goes nowhere and is not counted, and
 *     vornel_unit_failures returns -1.
 *   - Units 6 and 0 start connected to standard output and standard error.
 *     Unit 0 passes every record on at once; unit 6 does so when standard
 *     output is a terminal, and is buffered otherwise. Closing unit 0 or 6
 *     flushes and disconnects the unit but leaves the process's standard
 *     descriptor open; the unit can then be connected anew like any other.
 *   - Every other unit starts unconnected.
 *
 * Records
 *   - A record is written as its characters followed by one line feed, on
 *     every platform (files are written in binary mode, no CR is added).
 *   - A file unit collects records in a fixed buffer of VORNEL_UNIT_BUFFER
 *     bytes and writes it when the next record does not fit, on flush, on
 *     close and at process exit; a longer record is written directly.
 *     Interrupted and partial writes are resumed.
 *   - A failed write (full disk, closed or invalid descriptor, ...) never
 *     stops the process: the records that did not reach the file in full
 *     are counted as failures and the first error is kept for close.
 *   - vornel_unit_write allocates no memory.
 *
 * Threads: none of these functions is thread-safe, like the library itself;
 * calls must not overlap.
 *
 * Capture callbacks and the floating-point environment: a callback that
 * receives the records of UUWRITEPSF runs inside that call, in the
 * library's environment (round to nearest, every exception masked, no
 * flush-to-zero or denormals-are-zero, and whatever flags the writer has
 * raised so far), not in the host's. Its floating-point operations cannot
 * trap, and the flags it raises are dropped when UUWRITEPSF restores the
 * host's MXCSR. Like any function under the x86-64 calling conventions it
 * must return with the control settings it was called with. Records that
 * the host writes itself through vornel_unit_write reach the callback in
 * the host's own environment.
 *
 * Example:
 *   vornel_unit_open(12, "stream.psf", 0);    writes go to stream.psf
 *   ... UUWRITEPSF(&kind, &unit12, ...) ...
 *   if (vornel_unit_close(12) != 0 || vornel_unit_failures(12) != 0) ...
 */
#ifndef VORNEL_UNITS_H
#define VORNEL_UNITS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(VORNEL_UNITS_BUILDING)
#    define VORNEL_UNITS_API __declspec(dllexport)
#  else
#    define VORNEL_UNITS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VORNEL_UNITS_API __attribute__((visibility("default")))
#else
#  define VORNEL_UNITS_API
#endif

/* Unit numbers 0 .. VORNEL_UNIT_COUNT - 1 are valid. */
#define VORNEL_UNIT_COUNT 100
/* Bytes a file unit buffers before writing. */
#define VORNEL_UNIT_BUFFER 8192

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Connect unit to the file at path (created if missing), truncating it, or
 * appending to it when append is non-zero. A connected unit is closed first
 * (its pending records flushed, its outcome discarded). Resets the unit's
 * failure count to 0.
 * Returns 0, EINVAL for an invalid unit or a NULL path, or the errno value
 * of the failed open (the unit is then left unconnected).
 */
VORNEL_UNITS_API int vornel_unit_open(int32_t unit, const char *path, int append);

/*
 * Connect unit to a callback: record(ctx, text, length) is called once per
 * record with its characters, without the line feed (text is not
 * terminated). A connected unit is closed first. Resets the failure count.
 * A record made of two non-empty pieces longer than VORNEL_UNIT_BUFFER in
 * all cannot be joined and counts as a failure.
 * Returns 0, or EINVAL for an invalid unit or a NULL record.
 */
VORNEL_UNITS_API int vornel_unit_capture(int32_t unit,
                                         void (*record)(void *ctx, const char *text,
                                                        size_t length),
                                         void *ctx);

/*
 * Flush and disconnect unit (closing its file). Records sent afterwards
 * count as failures until it is connected again.
 * Returns 0, EINVAL for an invalid unit, EBADF when it was not connected,
 * or the errno value of the first write (or of the close) that failed since
 * the unit was connected.
 */
VORNEL_UNITS_API int vornel_unit_close(int32_t unit);

/*
 * Write the unit's buffered records now.
 * Returns 0 (also for a capture unit), EINVAL for an invalid unit, EBADF
 * when it is not connected, or the errno value of this write.
 */
VORNEL_UNITS_API int vornel_unit_flush(int32_t unit);

/*
 * Records that could not be written to unit since it was last connected,
 * including those sent while it was not connected; -1 for an invalid unit.
 * Buffered records count once their write has failed (flush to be sure).
 */
VORNEL_UNITS_API int64_t vornel_unit_failures(int32_t unit);

/*
 * Append one record: the alen characters at a followed by the blen
 * characters at b (either may be empty, and its pointer then NULL), and a
 * line feed. A record sent to an unconnected unit is written nowhere and
 * counted as a failure. Never allocates, never fails loudly.
 */
VORNEL_UNITS_API void vornel_unit_write(int32_t unit, const char *a, size_t alen,
                                        const char *b, size_t blen);

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_UNITS_H */
