// A property file given in pieces of any size, split into its records
// (lines): of each, no more is kept than a record can reach, so a line of
// any length costs the same small memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vornel/psf_layout.h"

namespace vornel::psfread {

// One line of the file, without its line feed.
struct Line {
  std::int64_t number = 0;     // 1-based
  std::string_view text;       // its first bytes, at most LineSplitter::KEEP of them
  std::size_t length = 0;      // all its bytes
  char last = 0;               // its last byte; 0 for an empty line
  std::size_t first_cr = 0;    // 1-based column of its first CR; 0 for none
  bool line_feed = true;       // false for a last line the file ends inside
};

struct LineSink {
  virtual ~LineSink() = default;
  // False stops the reading: nothing more is handed over.
  virtual bool line(const Line &l) = 0;
  // A NUL byte at this line and column ends the reading: a binary file.
  // The line it stands in is not handed over.
  virtual void nul(std::int64_t line, std::int64_t column) = 0;
  // The file ended without a single byte.
  virtual void empty() = 0;
};

class LineSplitter {
 public:
  // What the reader reads of a line: a data record's length, the longest
  // record there is. A line of a record's length is read whole, also with
  // a CR before its line feed (then one longer than KEEP: the CR is told
  // by first_cr and last); of a longer line only its length and its first
  // 4 characters (a header label, or a record code and mark) are read.
  static constexpr std::size_t KEEP = vornel::psf_layout::record_length;

  explicit LineSplitter(LineSink &sink) : sink_(sink) {}

  void feed(const char *data, std::size_t size);
  // The end of the file: its last line when no line feed ends it.
  void finish();

  bool stopped() const { return stopped_; }
  // Lines seen, the one of a NUL byte included.
  std::int64_t lines() const { return number_; }

 private:
  void take(const char *data, std::size_t size);

  LineSink &sink_;
  bool stopped_ = false;
  std::string kept_;
  std::size_t length_ = 0;
  char last_ = 0;
  std::size_t first_cr_ = 0;
  std::int64_t number_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace vornel::psfread
