// Reading a property file back: its records, the blocks they form, every
// finding against the format as UUWRITEPSF writes it, and for each sound
// block the values that make the writer write exactly its records again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornel::tool::psf {

struct Finding {
  std::string file;
  std::int64_t line = 0;    // 1-based record number
  std::int64_t column = 0;  // 1-based
  std::string message;
};

// One block as the block list of `vornel psf write` holds it: the values
// passed to UUWRITEPSF (null = the undefined marker), before the writer's
// scaling of some groups by 0.001.
struct DecodedBlock {
  std::int64_t kind = 0;
  std::int64_t n = 0;
  std::vector<double> values;
  std::string name;         // header kinds: the 40 characters of the header record
  std::int64_t line = 0;    // the record that opens the block
};

struct Reading {
  std::vector<Finding> findings;  // in line order
  std::vector<DecodedBlock> blocks;
  std::int64_t records = 0;
  bool stopped = false;           // the finding limit was reached
};

// Findings of one file are listed up to this many by default; the rest is
// one finding saying so, and the file is not read further.
inline constexpr std::int64_t DEFAULT_FINDING_LIMIT = 100;

// Checks and decodes the bytes of a file named `file` (used in findings).
// limit <= 0 lists every finding.
Reading read_psf(const std::string &file, const std::string &bytes, std::int64_t limit);

// Groups of a table kind (6, 10, 5, 6 for kinds 31 to 34), 0 otherwise.
int groups_of(std::int64_t kind);

// Whether group g (1-based) of a table kind is multiplied by 0.001.
bool scaled_group(std::int64_t kind, int g);

// A string as JSON text (quoted, escaped; bytes that are not UTF-8 become
// U+FFFD), and a finite real as the shortest JSON number that reads back
// as the same double, always with a point or an exponent.
std::string json_string(const std::string &s);
std::string json_number(double x);

// Reads a whole file; a missing, unreadable or directory path is a Failure
// naming it, with the given exit code.
std::string read_file_bytes(const std::string &path, int exit_code);

}  // namespace vornel::tool::psf
