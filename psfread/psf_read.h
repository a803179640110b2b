// Reading a property file back: its records, the blocks they form, every
// finding against the format as UUWRITEPSF writes it, and for each sound
// block the values that make the writer write exactly its records again.
// Files are opened and fed to the reader by psf_input.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornel::psfread {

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

// What the reader finds, handed over as it goes: findings in line order,
// and every sound block once its last record is read.
struct ReadEvents {
  virtual ~ReadEvents() = default;
  virtual void finding(const Finding &f) = 0;
  virtual void block(const DecodedBlock &) {}
};

// Findings of one file are listed up to this many by default; the rest is
// one finding saying so, and the file is not read further.
inline constexpr std::int64_t DEFAULT_FINDING_LIMIT = 100;

class Reader;

// Checks and decodes a file given in pieces of any size, in memory bounded
// by the longest block the writer makes, whatever the file holds: a record
// is kept only as far as a record can reach, and findings wait only for
// the end of the block they belong to. limit <= 0 lists every finding.
class StreamReader {
 public:
  StreamReader(const std::string &file, std::int64_t limit, ReadEvents &events);
  ~StreamReader();
  StreamReader(const StreamReader &) = delete;
  StreamReader &operator=(const StreamReader &) = delete;

  void feed(const char *data, std::size_t size);
  void finish();

  // Nothing more is read: the finding limit was reached, or a NUL byte
  // showed a binary file.
  bool stopped() const;
  bool limit_reached() const;
  std::int64_t records() const;
  std::int64_t blocks() const;
  std::int64_t findings() const;

 private:
  std::unique_ptr<Reader> reader_;
};

}  // namespace vornel::psfread
