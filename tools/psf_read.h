// Reading a property file back: its records, the blocks they form, every
// finding against the format as UUWRITEPSF writes it, and for each sound
// block the values that make the writer write exactly its records again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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

// An open property file, refused with a Failure naming it (and the given
// exit code) when it is missing, a directory or unreadable.
class InputFile {
 public:
  InputFile(const std::string &path, int exit_code);
  ~InputFile();
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  // A regular file, which can be read a second time from its start.
  bool rereadable() const { return regular_; }
  void rewind();
  // The next piece of the file, empty at its end.
  std::size_t read(char *buffer, std::size_t size);

 private:
  std::string path_;
  int exit_code_;
  std::FILE *in_ = nullptr;
  bool regular_ = false;
};

// Feeds the file to the reader until its end or until the reader stops;
// each piece is also handed to keep when it is given.
void feed_file(InputFile &in, StreamReader &reader,
               const std::function<void(const char *, std::size_t)> &keep = {});

// Groups of a table kind (6, 10, 5, 6 for kinds 31 to 34), 0 otherwise.
int groups_of(std::int64_t kind);

// Whether group g (1-based) of a table kind is multiplied by 0.001.
bool scaled_group(std::int64_t kind, int g);


}  // namespace vornel::tool::psf
