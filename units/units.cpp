// The process's table of numbered output units. A unit is a file descriptor
// with a fixed record buffer, or a callback; nothing here allocates, so a
// record can be written from inside an allocation-free routine.
#include "vornel/units.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
using ssize_type = int;
int sys_open(const char *path, int append) {
  const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT |
                    (append ? _O_APPEND : _O_TRUNC);
  return _open(path, flags, _S_IREAD | _S_IWRITE);
}
ssize_type sys_write(int fd, const char *p, size_t n) {
  // _write takes an unsigned int count; larger pieces go in turns.
  const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  return _write(fd, p, chunk);
}
int sys_close(int fd) { return _close(fd); }
bool sys_isatty(int fd) { return _isatty(fd) != 0; }
// The standard descriptors are in text mode, which would turn every line
// feed into CR LF. A duplicate in binary mode writes to the same stream and
// leaves the host's own descriptors as they are.
int standard_fd(int fd) {
  const int d = _dup(fd);
  if (d >= 0) _setmode(d, _O_BINARY);
  return d;
}
constexpr bool OWN_STANDARD = true;
#else
using ssize_type = ssize_t;
int sys_open(const char *path, int append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  return ::open(path, flags, 0666);
}
ssize_type sys_write(int fd, const char *p, size_t n) { return ::write(fd, p, n); }
int sys_close(int fd) { return ::close(fd); }
bool sys_isatty(int fd) { return ::isatty(fd) != 0; }
// Write to the host's descriptors themselves, so that what the host does
// to them (redirect, close) is what the unit sees.
int standard_fd(int fd) { return fd; }
constexpr bool OWN_STANDARD = false;
#endif

enum class Mode { NONE, FILE, CAPTURE };

struct Unit {
  Mode mode;
  int fd;
  bool owns_fd;     // close the descriptor when the unit is closed
  bool each;        // pass every record on at once
  void (*record)(void *, const char *, size_t);
  void *ctx;
  size_t used;      // bytes in buf
  std::int64_t pending;  // records in buf
  std::int64_t failures;
  int first_error;
  char buf[VORNEL_UNIT_BUFFER];
};

Unit table[VORNEL_UNIT_COUNT];
bool ready = false;
// After the exit-time flush every record is written through, so that a
// record sent by a later destructor is not left in a buffer.
bool finished = false;

Unit *slot(std::int32_t unit) {
  if (unit < 0 || unit >= VORNEL_UNIT_COUNT) return nullptr;
  if (!ready) {
    ready = true;
    for (const int n : {0, 6}) {
      Unit &u = table[n];
      u.fd = standard_fd(n == 0 ? 2 : 1);
      u.mode = u.fd >= 0 ? Mode::FILE : Mode::NONE;
      u.owns_fd = OWN_STANDARD;
      u.each = n == 0 || (u.fd >= 0 && sys_isatty(u.fd));
    }
  }
  return &table[unit];
}

// Writes all n bytes, resuming after interruptions and short writes.
// Returns 0 or the errno value; *done receives the bytes that were written.
int write_bytes(int fd, const char *p, size_t n, size_t *done) {
  size_t at = 0;
  while (at < n) {
    const ssize_type r = sys_write(fd, p + at, n - at);
    if (r < 0) {
      if (errno == EINTR) continue;
      *done = at;
      return errno != 0 ? errno : EIO;
    }
    if (r == 0) {
      *done = at;
      return EIO;
    }
    at += static_cast<size_t>(r);
  }
  *done = at;
  return 0;
}

#if defined(_WIN32)
int write_all(int fd, const char *p, size_t n, size_t *done) { return write_bytes(fd, p, n, done); }
#else
// A pipe whose reader has gone must give EPIPE, not end the host with
// SIGPIPE: the signal is held while writing and a SIGPIPE raised by the
// write is taken back, unless one was already pending for the host.
int write_all(int fd, const char *p, size_t n, size_t *done) {
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  const int err = write_bytes(fd, p, n, done);
  if (err == EPIPE && !was_pending) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return err;
}
#endif

void note_error(Unit &u, int err) {
  if (u.first_error == 0) u.first_error = err;
}

int flush_unit(Unit &u) {
  if (u.mode != Mode::FILE || u.used == 0) return 0;
  size_t done = 0;
  const int err = write_all(u.fd, u.buf, u.used, &done);
  if (err != 0) {
    // A record counts as written only when its line feed reached the file.
    std::int64_t complete = 0;
    for (size_t i = 0; i < done; ++i)
      if (u.buf[i] == '\n') ++complete;
    u.failures += u.pending - complete;
    note_error(u, err);
  }
  u.used = 0;
  u.pending = 0;
  return err;
}

int disconnect(Unit &u) {
  if (u.mode == Mode::NONE) return EBADF;
  flush_unit(u);
  int result = u.first_error;
  if (u.mode == Mode::FILE && u.owns_fd && u.fd >= 0) {
    const int closed = sys_close(u.fd);
    if (closed != 0 && result == 0) result = errno != 0 ? errno : EIO;
  }
  u.mode = Mode::NONE;
  u.fd = -1;
  u.owns_fd = false;
  u.record = nullptr;
  u.ctx = nullptr;
  return result;
}

void connect_reset(Unit &u) {
  u.used = 0;
  u.pending = 0;
  u.failures = 0;
  u.first_error = 0;
  u.each = false;
}

void write_direct(Unit &u, const char *a, size_t alen, const char *b, size_t blen) {
  size_t done = 0;
  int err = alen != 0 ? write_all(u.fd, a, alen, &done) : 0;
  if (err == 0 && blen != 0) err = write_all(u.fd, b, blen, &done);
  if (err == 0) err = write_all(u.fd, "\n", 1, &done);
  if (err != 0) {
    ++u.failures;
    note_error(u, err);
  }
}

void capture_record(Unit &u, const char *a, size_t alen, const char *b, size_t blen) {
  if (blen == 0) {
    u.record(u.ctx, alen != 0 ? a : "", alen);
  } else if (alen == 0) {
    u.record(u.ctx, b, blen);
  } else if (alen <= VORNEL_UNIT_BUFFER && blen <= VORNEL_UNIT_BUFFER - alen) {
    std::memcpy(u.buf, a, alen);
    std::memcpy(u.buf + alen, b, blen);
    u.record(u.ctx, u.buf, alen + blen);
  } else {
    ++u.failures;
  }
}

// Flushes every unit when the process ends or the library is unloaded.
struct ExitFlush {
  ExitFlush() = default;
  ExitFlush(const ExitFlush &) = delete;
  ExitFlush &operator=(const ExitFlush &) = delete;
  ~ExitFlush() {
    for (Unit &u : table) flush_unit(u);
    finished = true;
  }
} exit_flush;

}  // namespace

extern "C" {

VORNEL_UNITS_API int vornel_unit_open(int32_t unit, const char *path, int append) {
  Unit *u = slot(unit);
  if (u == nullptr || path == nullptr) return EINVAL;
  if (u->mode != Mode::NONE) disconnect(*u);
  const int fd = sys_open(path, append);
  if (fd < 0) return errno != 0 ? errno : EIO;
  connect_reset(*u);
  u->mode = Mode::FILE;
  u->fd = fd;
  u->owns_fd = true;
  return 0;
}

VORNEL_UNITS_API int vornel_unit_capture(int32_t unit,
                                         void (*record)(void *, const char *, size_t),
                                         void *ctx) {
  Unit *u = slot(unit);
  if (u == nullptr || record == nullptr) return EINVAL;
  if (u->mode != Mode::NONE) disconnect(*u);
  connect_reset(*u);
  u->mode = Mode::CAPTURE;
  u->record = record;
  u->ctx = ctx;
  return 0;
}

VORNEL_UNITS_API int vornel_unit_close(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return EINVAL;
  return disconnect(*u);
}

VORNEL_UNITS_API int vornel_unit_flush(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return EINVAL;
  if (u->mode == Mode::NONE) return EBADF;
  return flush_unit(*u);
}

VORNEL_UNITS_API int64_t vornel_unit_failures(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return -1;
  return u->failures;
}

VORNEL_UNITS_API void vornel_unit_write(int32_t unit, const char *a, size_t alen,
                                        const char *b, size_t blen) {
  Unit *u = slot(unit);
  if (u == nullptr) return;
  if (a == nullptr) alen = 0;
  if (b == nullptr) blen = 0;
  switch (u->mode) {
    case Mode::NONE:
      ++u->failures;
      return;
    case Mode::CAPTURE:
      capture_record(*u, a, alen, b, blen);
      return;
    case Mode::FILE:
      break;
  }
  const size_t room = VORNEL_UNIT_BUFFER - u->used;
  // alen + blen + 1 compared piecewise, so that no sum can wrap.
  const bool fits_now = alen < room && blen < room - alen;
  if (!fits_now) flush_unit(*u);
  if (alen < VORNEL_UNIT_BUFFER && blen < VORNEL_UNIT_BUFFER - alen) {
    char *p = u->buf + u->used;
    if (alen != 0) std::memcpy(p, a, alen);
    if (blen != 0) std::memcpy(p + alen, b, blen);
    p[alen + blen] = '\n';
    u->used += alen + blen + 1;
    ++u->pending;
    if (u->each || finished) flush_unit(*u);
  } else {
    write_direct(*u, a, alen, b, blen);
  }
}

}  // extern "C"
