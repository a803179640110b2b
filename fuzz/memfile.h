// Files in memory for the targets that drive the tool's readers, which
// take paths: a memfd under /proc/self/fd, rewritten for every input, so
// that the fuzzer never touches the disk. Also the capture of the tool's
// standard output and the silencing of its warnings on standard error.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/harness.h"

namespace fuzz {

class MemFile {
 public:
  explicit MemFile(const char *name) : fd_(memfd_create(name, 0)) {
    FUZZ_CHECK(fd_ >= 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemFile(const MemFile &) = delete;
  MemFile &operator=(const MemFile &) = delete;

  const std::string &path() const { return path_; }
  int fd() const { return fd_; }

  void assign(const void *data, std::size_t size) {
    FUZZ_CHECK(ftruncate(fd_, 0) == 0);
    const auto *p = static_cast<const char *>(data);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
  }

  std::string contents() const {
    std::string out;
    char buf[1 << 14];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buf, sizeof buf, at);
      FUZZ_CHECK(n >= 0);
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  int fd_;
  std::string path_;
};

// While it lives, what the process writes on descriptor `target` goes to a
// memory file (or nowhere when `keep` is false); contents() gives it.
class Redirect {
 public:
  Redirect(int target, MemFile &into, bool keep) : target_(target), into_(into) {
    std::fflush(nullptr);
    saved_ = dup(target);
    FUZZ_CHECK(saved_ >= 0);
    into_.assign("", 0);
    const int to = keep ? into.fd() : open("/dev/null", O_WRONLY);
    FUZZ_CHECK(to >= 0 && dup2(to, target) == target);
    if (!keep) close(to);
    FUZZ_CHECK(lseek(target, 0, SEEK_SET) == 0);
  }
  ~Redirect() { restore(); }
  Redirect(const Redirect &) = delete;
  Redirect &operator=(const Redirect &) = delete;

  std::string contents() {
    restore();
    return into_.contents();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, target_);
    close(saved_);
    saved_ = -1;
  }
  int target_;
  MemFile &into_;
  int saved_ = -1;
};

}  // namespace fuzz
