/*
 * Opens a file in binary mode and pushes it block by block into a StreamReader; failures to open,
 * rewind or read become an InputError that starts with the path.
 */
#include "psfread/psf_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vornel::psfread {

InputFile::InputFile(const std::string &path) : path_(path) {
  std::error_code ec;
  // An error here, such as a missing path, counts as "not a directory", so fopen below reports the
  // cause.
  if (std::filesystem::is_directory(path, ec))
    throw InputError(path + ": is a directory, not a property file");
  in_ = std::fopen(path.c_str(), "rb");
  if (in_ == nullptr) throw InputError(path + ": cannot open: " + std::strerror(errno));
  regular_ = std::filesystem::is_regular_file(path, ec);
}

InputFile::~InputFile() {
  if (in_ != nullptr) std::fclose(in_);
}

void InputFile::rewind() {
  if (std::fseek(in_, 0, SEEK_SET) != 0)
    throw InputError(path_ + ": cannot read it again: " + std::strerror(errno));
}

std::size_t InputFile::read(char *buffer, std::size_t size) {
  const std::size_t got = std::fread(buffer, 1, size, in_);
  // A failure after some bytes does not throw yet: the bytes are returned first.
  if (got == 0 && std::ferror(in_) != 0) throw InputError(path_ + ": cannot read: " + std::strerror(errno));
  return got;
}

void feed_file(InputFile &in, StreamReader &reader, const std::function<void(const char *, std::size_t)> &keep) {
  std::vector<char> buffer(1 << 16);
  while (!reader.stopped()) {
    const std::size_t got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (keep) keep(buffer.data(), got);
    reader.feed(buffer.data(), got);
  }
  // Runs after an early stop too, and for an empty file without any feed.
  reader.finish();
}

}  // namespace vornel::psfread
