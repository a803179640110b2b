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
 *     record sent to it goes nowhere, and vornel_unit_failures returns -1.
 *     Such a record belongs to no unit, so no unit counts it: the process
 *     counts it instead, in vornel_unit_stray_records (UUWRITEPSF to unit
 *     100 adds the records of its block there). The layers' writers
 *     (vornel::psf_writer, vornel.PsfWriter, the tool) refuse such a
 *     number before any record is sent.
 *   - Units 6 and 0 start connected to standard output and standard error.
 *     Unit 0 passes every record on at once; unit 6 does so when standard
 *     output is a terminal, and is buffered otherwise. Closing unit 0 or 6
 *     flushes and disconnects the unit but leaves the process's standard
 *     descriptor open; the unit can then be connected anew like any other.
 *   - Every other unit starts unconnected.
 *   - A file that a unit opens never takes descriptor 0, 1 or 2, even when
 *     the host started with one of them closed: units 6 and 0 then fail
 *     (and count) their writes instead of writing into another unit's
 *     file. A standard descriptor that the host itself reopens is what
 *     those units write to.
 *
 * Records
 *   - A record is written as its characters followed by one line feed, on
 *     every platform (files are written in binary mode, no CR is added).
 *   - A file unit collects records in a fixed buffer of VORNEL_UNIT_BUFFER
 *     bytes and writes it when the next record does not fit, on flush, on
 *     close and at process exit; a longer record is written directly.
 *     Interrupted and partial writes are resumed.
 *   - A failed write (full disk, closed or invalid descriptor, broken pipe,
 *     file-size limit, ...) never stops the process: the records that did
 *     not reach the file in full are counted as failures and the first
 *     error is kept for close. The SIGPIPE or SIGXFSZ that such a write
 *     raises is taken back (one the host had pending already stays); the
 *     signal mask and dispositions are left as they were. After its first failed write a file unit writes nothing more:
 *     every later record is counted as a failure until the unit is closed
 *     and connected again, so whatever the target (file, pipe, terminal)
 *     the damage stays at the end of what was written, a part of one
 *     record at most.
 *   - vornel_unit_write and vornel_unit_write_block allocate no memory.
 *
 * Threads
 *   - Every function here is thread-safe, and calls may overlap from any
 *     number of threads. Each unit has its own lock: threads writing to
 *     different units never wait for one another, and records sent to one
 *     unit by several threads arrive whole, one after another.
 *   - vornel_unit_write_block hands a unit several records as one piece:
 *     no other thread's record lands between them. Each UUWRITEPSF call
 *     writes its block this way.
 *   - Connecting a unit that may be in use elsewhere is one step with
 *     vornel_unit_open_new / vornel_unit_capture_new (connect only if
 *     unconnected) and vornel_unit_open_free / vornel_unit_capture_free
 *     (claim the lowest unconnected unit): no check-then-act is needed.
 *   - A capture callback runs while its unit is held. It must not write to
 *     the same unit, nor connect, flush or close it: such a record is
 *     counted as a failure and such a call returns EDEADLK (EBUSY for the
 *     _new calls; a _free call passes over the unit) instead of waiting
 *     for ever. It may write to other units,
 *     but two callbacks that write to each other's units can deadlock.
 *     An exception thrown by a callback releases the unit as it passes
 *     through these functions, but must not pass through a Vornel routine
 *     (catch it in the callback and act on it after UUWRITEPSF returns);
 *     a longjmp out of a callback leaves the unit held for good.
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
 *   int64_t lost;
 *   if (vornel_unit_close_counted(12, &lost) != 0 || lost != 0) ...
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
 * Like vornel_unit_open, but only if unit is unconnected now, in one step:
 * EBUSY (and nothing touched) when it is connected.
 * Returns 0, EINVAL for an invalid unit or a NULL path, EBUSY, or the errno
 * value of the failed open.
 */
VORNEL_UNITS_API int vornel_unit_open_new(int32_t unit, const char *path, int append);

/*
 * Claim the lowest unconnected unit among first .. 99 and connect it to the
 * file at path, in one step; *unit receives its number.
 * Returns 0, EINVAL for first outside 0 .. 99 or a NULL path or unit,
 * EMFILE when every unit from first on is connected, or the errno value of
 * the failed open (no unit is then claimed).
 *   int32_t u;
 *   if (vornel_unit_open_free(10, "stream.psf", 0, &u) == 0) ... unit u ...
 */
VORNEL_UNITS_API int vornel_unit_open_free(int32_t first, const char *path, int append,
                                           int32_t *unit);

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
 * Like vornel_unit_capture, but only if unit is unconnected now, in one
 * step: EBUSY (and nothing touched) when it is connected.
 * Returns 0, EINVAL for an invalid unit or a NULL record, or EBUSY.
 */
VORNEL_UNITS_API int vornel_unit_capture_new(int32_t unit,
                                             void (*record)(void *ctx, const char *text,
                                                            size_t length),
                                             void *ctx);

/*
 * Claim the lowest unconnected unit among first .. 99 and connect it to a
 * callback, in one step; *unit receives its number.
 * Returns 0, EINVAL for first outside 0 .. 99 or a NULL record or unit, or
 * EMFILE when every unit from first on is connected.
 */
VORNEL_UNITS_API int vornel_unit_capture_free(int32_t first,
                                              void (*record)(void *ctx, const char *text,
                                                             size_t length),
                                              void *ctx, int32_t *unit);

/*
 * Flush and disconnect unit (closing its file). Records sent afterwards
 * count as failures until it is connected again.
 * Returns 0, EINVAL for an invalid unit, EBADF when it was not connected,
 * or the errno value of the first write (or of the close) that failed since
 * the unit was connected.
 */
VORNEL_UNITS_API int vornel_unit_close(int32_t unit);

/*
 * Close unit as vornel_unit_close does, and store in *failures (when not
 * NULL) its failure count, read before the unit is released: the count of
 * this connection, which no other thread can have connected anew in
 * between. This is the call to end a connection with; closing and then
 * asking vornel_unit_failures races with a thread that connects the unit
 * meanwhile. *failures is -1 for an invalid unit. Returns what
 * vornel_unit_close returns.
 *   int64_t lost;
 *   if (vornel_unit_close_counted(u, &lost) != 0 || lost != 0) ... failed ...
 */
VORNEL_UNITS_API int vornel_unit_close_counted(int32_t unit, int64_t *failures);

/*
 * Write the unit's buffered records now.
 * Returns 0 (also for a capture unit), EINVAL for an invalid unit, EBADF
 * when it is not connected, or the errno value of this write (0 once the
 * unit has stopped writing after a failed one: it holds nothing to write).
 */
VORNEL_UNITS_API int vornel_unit_flush(int32_t unit);

/*
 * Records that could not be written to unit since it was last connected,
 * including those sent while it was not connected; -1 for an invalid unit.
 * Buffered records count once their write has failed (flush to be sure).
 */
VORNEL_UNITS_API int64_t vornel_unit_failures(int32_t unit);

/*
 * Records sent to a number that is no unit (outside 0 .. 99), by
 * vornel_unit_write, vornel_unit_write_block or UUWRITEPSF, since the
 * library was loaded, from every thread: written nowhere, and counted by
 * no unit. The count only grows; compare it before and after a piece of
 * work (other threads' stray records count too).
 *   int64_t before = vornel_unit_stray_records();
 *   ... UUWRITEPSF(&kind, &unit, ...) ...
 *   if (vornel_unit_stray_records() != before) ... a record went nowhere ...
 */
VORNEL_UNITS_API int64_t vornel_unit_stray_records(void);

/*
 * Append one record: the alen characters at a followed by the blen
 * characters at b (either may be empty, and its pointer then NULL), and a
 * line feed. A record sent to an unconnected unit is written nowhere and
 * counted as a failure. Never allocates, never fails loudly.
 */
VORNEL_UNITS_API void vornel_unit_write(int32_t unit, const char *a, size_t alen,
                                        const char *b, size_t blen);

/* One record of a block: a[0 .. alen) then b[0 .. blen), as for
 * vornel_unit_write. */
typedef struct vornel_unit_record {
  const char *a;
  size_t alen;
  const char *b;
  size_t blen;
} vornel_unit_record;

/*
 * Append count records as one piece: each as vornel_unit_write would, with
 * no other record between them. On a file unit a block that fits the
 * buffer goes into it whole (the records before it are written first if
 * need be), so that only a failed write can end inside it.
 */
VORNEL_UNITS_API void vornel_unit_write_block(int32_t unit, const vornel_unit_record *records,
                                              size_t count);

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_UNITS_H */
