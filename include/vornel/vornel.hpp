// vornel.hpp -- a header-only C++20 layer over vornel.h and units.h.
//
//   auto levels = vornel::pressure_levels(1.0e6, 1.0e5);   // 1e6, 562341, ..., 1e5
//   vornel::refinement r = vornel::refine(table);          // per level: points, rows, classes,
//                                                          // and the level's pressure
//   vornel::psf_writer out(12, "stream.psf");              // unit 12 connected to the file
//   out.header_3("My stream", 4, std::array{123456.0});
//   out.close();                                           // throws vornel::write_error
//   vornel::psf_writer any(vornel::free_unit, "b.psf");    // the lowest free unit from 10 on
//   std::cout << r.levels[0][0].phase;                     // "liquid": to_string, operator<<
//
// What the layer adds to the C routines, and nothing more:
//   - Values instead of by-reference arrays: a flash table of levels and
//     points goes in, the packed input is built here; the levels, the refined
//     points (with their origin, row and phase class) and the decoded status
//     come back as values.
//   - Every input that the library would refuse, or would quietly take as
//     something else (a target above 24 taken as 24, a bubble row outside the
//     level taken as none, a name longer than 40 characters cut, a table
//     block whose group 2 has no defined value, a value other than the
//     undefined marker that the file would show as undefined), is rejected
//     before the library is called, with a vornel::limit_error whose message
//     names the argument and the limit. The limits are vornel::limits
//     (vornel/checks.hpp); psf_writer::allow_undefined writes a block as
//     the routine does.
//   - psf_writer owns an output unit: connected on construction, flushed and
//     closed on destruction. Failures are exceptions (vornel::write_error,
//     carrying a std::error_code and the number of lost records); a
//     destructor cannot throw, so it discards them: call close() to learn
//     whether the file is complete.
//   - No exception ever passes through the C routines: the layer checks before
//     it calls, and a record callback's exception is held and rethrown only
//     after the library has returned.
//
// The layer allocates (vectors, strings); the library itself never does.
//
// Threads. Calls may overlap from any number of threads: the routines keep
// their working storage in each call's frame, and the output units are
// thread-safe (each block reaches its unit whole). So pressure_levels and
// refine may run on many threads at once, and so may psf_writer objects on
// units of their own. One psf_writer object is still used by one thread at
// a time: it may be created on one thread and used on another, but two
// threads calling members of the same writer at once need a lock of the
// host's around each use.
//
// The layer by routine, each header usable alone (this one includes them
// all): vornel/levels.hpp (pressure_levels), vornel/curves.hpp (refine and
// the flash table), vornel/psf_writer.hpp (psf_writer, find_undefined and
// the units), and vornel/checks.hpp, the limits, errors and checks that
// they share.
#ifndef VORNEL_VORNEL_HPP
#define VORNEL_VORNEL_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/vornel.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/checks.hpp>
#include <vornel/curves.hpp>
#include <vornel/levels.hpp>
#include <vornel/psf_writer.hpp>

#endif  // C++20

#endif  // VORNEL_VORNEL_HPP
