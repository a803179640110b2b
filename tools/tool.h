// Shared pieces of the vornel command-line host: the error that ends a
// subcommand, its exit codes, and the one-line message format.
#pragma once

#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vornel/shortest_text.hpp"

namespace vornel::psfread {}

namespace vornel::tool {

// The property-file reader (psfread/), as the subcommands name it.
namespace psf = vornel::psfread;

// Exit codes: 0 success, 1 bad input data or a failed write, 2 bad use of
// the command line (unknown option, value out of range).
inline constexpr int EXIT_INPUT = 1;
inline constexpr int EXIT_USAGE = 2;

// Raised for anything the tool refuses; the message names the file and the
// field, and main() prints it as one line.
struct Failure : std::runtime_error {
  Failure(const std::string &message, int code = EXIT_INPUT)
      : std::runtime_error(message), exit_code(code) {}
  int exit_code;
};

// A mistake on the command line found once it is parsed (a value out of
// range, an empty file name): exit 2, and main() points at the help of the
// subcommand, as for the parser's own errors.
struct UsageFailure : Failure {
  explicit UsageFailure(const std::string &message) : Failure(message, EXIT_USAGE) {}
};

// The exit status of a run whose reader of standard output goes away (a
// pipe into `head`): the run ends then, at once and without a message,
// with the status it has come to so far. 0 while a display is being
// printed; a subcommand whose status means more than a success (psf check
// after a finding, an error being reported) sets it first. Read by the
// SIGPIPE handler of main.cpp.
inline volatile std::sig_atomic_t status_if_reader_goes = 0;

// The output unit the tool connects to files (6 and 0 are the standard
// streams).
inline constexpr std::int32_t FILE_UNIT = 10;

// Shortest text that reads back as the same double: the one helper of the
// C++ layer and the property-file reader, under the tool's short name.
inline std::string exact(double x) { return vornel::detail::shortest_text(x); }

// "1 level", "5 levels": a count with its noun.
inline std::string counted(std::int64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace vornel::tool
