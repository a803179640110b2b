// Property files read from disk: opened with a refusal that names the
// file, and fed to a StreamReader a piece at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "psfread/psf_read.h"

namespace vornel::psfread {

// A file that cannot be opened or read; the message names it.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An open property file, refused with an InputError naming it when it is
// missing, a directory or unreadable.
class InputFile {
 public:
  explicit InputFile(const std::string &path);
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
  std::FILE *in_ = nullptr;
  bool regular_ = false;
};

// Feeds the file to the reader until its end or until the reader stops;
// each piece is also handed to keep when it is given.
void feed_file(InputFile &in, StreamReader &reader,
               const std::function<void(const char *, std::size_t)> &keep = {});

}  // namespace vornel::psfread
