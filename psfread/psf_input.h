// Property files as the subcommands read them: opened with a refusal that
// names the file, and fed to a StreamReader a piece at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/psf_read.h"

namespace vornel::tool::psf {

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

}  // namespace vornel::tool::psf
