// The process's table of numbered output units. A unit is a file descriptor
// with a fixed record buffer, or a callback; nothing here allocates, so a
// record can be written from inside an allocation-free routine. Each unit
// has its own lock, set up statically with the table, so threads writing
// to different units never wait for each other and there is no first-use
// set-up to race on.
#include "vornel/units.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <pthread.h>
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
  int fd = _open(path, flags, _S_IREAD | _S_IWRITE);
  // A host started without a standard stream would have its units 0 and 6
  // write into this file: move it above 2 (a descriptor number is the
  // lowest free one, so at most three turns), keeping it uninherited.
  int low[3];
  int lows = 0;
  while (fd >= 0 && fd <= 2) {
    low[lows++] = fd;
    HANDLE copy = nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    fd = DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)
             ? _open_osfhandle(reinterpret_cast<intptr_t>(copy),
                               _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0))
             : -1;
    if (fd < 0 && copy != nullptr) CloseHandle(copy);
  }
  const int err = errno;
  for (int i = 0; i < lows; ++i) _close(low[i]);
  errno = fd < 0 ? (err != 0 ? err : EMFILE) : err;
  return fd;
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
// std::mutex needs the posix-threads flavour of mingw; a slim reader/writer
// lock is the system's own, static-initialised and never allocates.
struct Lock {
  SRWLOCK l = SRWLOCK_INIT;
  void lock() { AcquireSRWLockExclusive(&l); }
  void unlock() { ReleaseSRWLockExclusive(&l); }
};
std::uintptr_t this_thread() { return static_cast<std::uintptr_t>(GetCurrentThreadId()); }
#else
using ssize_type = ssize_t;
int sys_open(const char *path, int append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path, flags, 0666);
  if (fd < 0 || fd > 2) return fd;
  // A host started without a standard stream would have its units 0 and 6
  // (and its own printf) write into this file: it moves above 2.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int err = errno;
  ::close(fd);
  errno = err;
  return high;
}
ssize_type sys_write(int fd, const char *p, size_t n) { return ::write(fd, p, n); }
int sys_close(int fd) { return ::close(fd); }
bool sys_isatty(int fd) { return ::isatty(fd) != 0; }
// Write to the host's descriptors themselves, so that what the host does
// to them (redirect, close) is what the unit sees.
int standard_fd(int fd) { return fd; }
constexpr bool OWN_STANDARD = false;
struct Lock {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  void lock() { pthread_mutex_lock(&m); }
  void unlock() { pthread_mutex_unlock(&m); }
};
std::uintptr_t this_thread() { return static_cast<std::uintptr_t>(pthread_self()); }
#endif

enum class Mode { NONE, FILE, CAPTURE };

struct Unit {
  Lock lock;
  // The thread inside this unit's callback, 0 when none: a record that the
  // callback sends to its own unit is refused instead of waiting for ever.
  std::atomic<std::uintptr_t> in_callback{0};
  bool started = false;  // units 0 and 6 are set up on first use
  Mode mode = Mode::NONE;
  int fd = -1;
  bool owns_fd = false;  // close the descriptor when the unit is closed
  bool each = false;     // pass every record on at once
  // A write failed: nothing more reaches the target until the unit is
  // connected again, so the damage stays at the end of what was written.
  bool broken = false;
  void (*record)(void *, const char *, size_t) = nullptr;
  void *ctx = nullptr;
  size_t used = 0;           // bytes in buf
  std::int64_t pending = 0;  // records in buf
  std::int64_t failures = 0;
  int first_error = 0;
  char buf[VORNEL_UNIT_BUFFER] = {};
};

constinit Unit table[VORNEL_UNIT_COUNT];
// After the exit-time flush every record is written through, so that a
// record sent by a later destructor is not left in a buffer.
std::atomic<bool> finished{false};

// Connects units 0 and 6 to the standard streams the first time they are
// held.
void start(Unit &u) {
  if (u.started) return;
  u.started = true;
  const std::ptrdiff_t n = &u - table;
  if (n != 0 && n != 6) return;
  u.fd = standard_fd(n == 0 ? 2 : 1);
  u.mode = u.fd >= 0 ? Mode::FILE : Mode::NONE;
  u.owns_fd = OWN_STANDARD;
  u.each = n == 0 || (u.fd >= 0 && sys_isatty(u.fd));
}

Unit *slot(std::int32_t unit) {
  if (unit < 0 || unit >= VORNEL_UNIT_COUNT) return nullptr;
  return &table[unit];
}

// Records sent to a number that is no unit: no unit's count can hold them,
// so the process keeps one count of its own.
std::atomic<std::int64_t> stray_records{0};

// True inside the unit's own callback on this thread: the unit is held
// already, by this very call chain.
bool own_callback(const Unit &u) {
  return u.in_callback.load(std::memory_order_relaxed) == this_thread();
}

// The unit held for the life of the object (released by unwinding too).
class Held {
 public:
  explicit Held(Unit &u, bool set_up = true) : u_(u) {
    u_.lock.lock();
    if (set_up) start(u_);
  }
  ~Held() { u_.lock.unlock(); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;

 private:
  Unit &u_;
};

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
// A pipe whose reader has gone must give EPIPE and a file past the size
// limit EFBIG, not end the host with SIGPIPE or SIGXFSZ: both signals are
// held while writing, and the one that the failed write raised is taken
// back, unless the same signal was already pending for the host.
int write_all(int fd, const char *p, size_t n, size_t *done) {
  sigset_t held, old_mask, pending;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  sigpending(&pending);
  const bool pipe_pending = sigismember(&pending, SIGPIPE) == 1;
  const bool size_pending = sigismember(&pending, SIGXFSZ) == 1;
  pthread_sigmask(SIG_BLOCK, &held, &old_mask);
  const int err = write_bytes(fd, p, n, done);
  const int raised = err == EPIPE && !pipe_pending ? SIGPIPE
                     : err == EFBIG && !size_pending ? SIGXFSZ
                                                    : 0;
  if (raised != 0) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec now{0, 0};
    while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return err;
}
#endif

void fail(Unit &u, int err) {
  if (u.first_error == 0) u.first_error = err;
  u.broken = true;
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
    fail(u, err);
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
  u.broken = false;
}

// Opens path and connects the unconnected unit to it.
int connect_file(Unit &u, const char *path, int append) {
  const int fd = sys_open(path, append);
  if (fd < 0) return errno != 0 ? errno : EIO;
  connect_reset(u);
  u.mode = Mode::FILE;
  u.fd = fd;
  u.owns_fd = true;
  return 0;
}

void connect_capture(Unit &u, void (*record)(void *, const char *, size_t), void *ctx) {
  connect_reset(u);
  u.mode = Mode::CAPTURE;
  u.record = record;
  u.ctx = ctx;
}

void write_direct(Unit &u, const char *a, size_t alen, const char *b, size_t blen) {
  size_t done = 0;
  int err = alen != 0 ? write_all(u.fd, a, alen, &done) : 0;
  if (err == 0 && blen != 0) err = write_all(u.fd, b, blen, &done);
  if (err == 0) err = write_all(u.fd, "\n", 1, &done);
  if (err != 0) {
    ++u.failures;
    fail(u, err);
  }
}

// Marks the unit as inside its callback on this thread, for the life of
// the object.
class InCallback {
 public:
  explicit InCallback(Unit &u) : u_(u) { u_.in_callback.store(this_thread(), std::memory_order_relaxed); }
  ~InCallback() { u_.in_callback.store(0, std::memory_order_relaxed); }
  InCallback(const InCallback &) = delete;
  InCallback &operator=(const InCallback &) = delete;

 private:
  Unit &u_;
};

void capture_record(Unit &u, const char *a, size_t alen, const char *b, size_t blen) {
  InCallback inside(u);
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

// Bytes of the record a, b and its line feed when the buffer can hold it,
// 0 when it must be written directly; no sum can wrap.
size_t buffered_size(size_t alen, size_t blen) {
  return alen < VORNEL_UNIT_BUFFER && blen < VORNEL_UNIT_BUFFER - alen ? alen + blen + 1 : 0;
}

// One record to a file unit; a record that ends a block (or stands alone)
// is passed on at once on a unit that does so.
void put_record(Unit &u, const char *a, size_t alen, const char *b, size_t blen, bool last) {
  if (u.broken) {
    ++u.failures;
    return;
  }
  const size_t size = buffered_size(alen, blen);
  if (size == 0) {
    flush_unit(u);
    if (u.broken) {
      ++u.failures;
      return;
    }
    write_direct(u, a, alen, b, blen);
    return;
  }
  if (size > VORNEL_UNIT_BUFFER - u.used) {
    flush_unit(u);
    if (u.broken) {
      ++u.failures;
      return;
    }
  }
  char *p = u.buf + u.used;
  if (alen != 0) std::memcpy(p, a, alen);
  if (blen != 0) std::memcpy(p + alen, b, blen);
  p[alen + blen] = '\n';
  u.used += size;
  ++u.pending;
  if (last && (u.each || finished.load(std::memory_order_relaxed))) flush_unit(u);
}

void put_any(Unit &u, const char *a, size_t alen, const char *b, size_t blen, bool last) {
  if (a == nullptr) alen = 0;
  if (b == nullptr) blen = 0;
  switch (u.mode) {
    case Mode::NONE:
      ++u.failures;
      return;
    case Mode::CAPTURE:
      capture_record(u, a, alen, b, blen);
      return;
    case Mode::FILE:
      put_record(u, a, alen, b, blen, last);
      return;
  }
}

// What a connect call may do to the unit it names: replace a connection,
// connect only an unconnected unit, or claim the lowest unconnected unit
// from the number given.
enum class Claim { REPLACE, NEW, FREE };

// A file (path set) or a callback (record set) to connect a unit to.
struct Target {
  const char *path;
  int append;
  void (*record)(void *, const char *, size_t);
  void *ctx;
};

int attach(Unit &u, const Target &t) {
  if (t.path != nullptr) return connect_file(u, t.path, t.append);
  connect_capture(u, t.record, t.ctx);
  return 0;
}

// Every public connect call: checks, holding and re-entry once. unit is the
// unit to connect, or the first one a FREE claim may take; *claimed (FREE
// only) receives the unit connected.
int connect_unit(std::int32_t unit, Claim claim, const Target &t, std::int32_t *claimed) {
  const bool any = claim == Claim::FREE;
  if (slot(unit) == nullptr || (t.path == nullptr && t.record == nullptr) ||
      (any && claimed == nullptr))
    return EINVAL;
  const std::int32_t last = any ? VORNEL_UNIT_COUNT - 1 : unit;
  for (std::int32_t n = unit; n <= last; ++n) {
    Unit &u = table[n];
    // A unit whose callback is running on this thread is connected, and
    // waiting for it would never end.
    if (own_callback(u)) {
      if (any) continue;
      return claim == Claim::NEW ? EBUSY : EDEADLK;
    }
    Held held(u);
    if (u.mode != Mode::NONE) {
      if (any) continue;
      if (claim == Claim::NEW) return EBUSY;
      disconnect(u);
    }
    const int err = attach(u, t);
    if (err == 0 && any) *claimed = n;
    return err;
  }
  return EMFILE;
}

// Flushes every unit when the process ends or the library is unloaded.
struct ExitFlush {
  ExitFlush() = default;
  ExitFlush(const ExitFlush &) = delete;
  ExitFlush &operator=(const ExitFlush &) = delete;
  ~ExitFlush() {
    for (Unit &u : table) {
      if (own_callback(u)) continue;
      Held held(u, false);  // a standard unit never used has nothing to flush
      flush_unit(u);
    }
    finished.store(true, std::memory_order_relaxed);
  }
} exit_flush;

}  // namespace

extern "C" {

VORNEL_UNITS_API int vornel_unit_open(int32_t unit, const char *path, int append) {
  return connect_unit(unit, Claim::REPLACE, Target{path, append, nullptr, nullptr}, nullptr);
}

VORNEL_UNITS_API int vornel_unit_open_new(int32_t unit, const char *path, int append) {
  return connect_unit(unit, Claim::NEW, Target{path, append, nullptr, nullptr}, nullptr);
}

VORNEL_UNITS_API int vornel_unit_open_free(int32_t first, const char *path, int append,
                                           int32_t *unit) {
  return connect_unit(first, Claim::FREE, Target{path, append, nullptr, nullptr}, unit);
}

VORNEL_UNITS_API int vornel_unit_capture(int32_t unit,
                                         void (*record)(void *, const char *, size_t),
                                         void *ctx) {
  return connect_unit(unit, Claim::REPLACE, Target{nullptr, 0, record, ctx}, nullptr);
}

VORNEL_UNITS_API int vornel_unit_capture_new(int32_t unit,
                                             void (*record)(void *, const char *, size_t),
                                             void *ctx) {
  return connect_unit(unit, Claim::NEW, Target{nullptr, 0, record, ctx}, nullptr);
}

VORNEL_UNITS_API int vornel_unit_capture_free(int32_t first,
                                              void (*record)(void *, const char *, size_t),
                                              void *ctx, int32_t *unit) {
  return connect_unit(first, Claim::FREE, Target{nullptr, 0, record, ctx}, unit);
}

VORNEL_UNITS_API int vornel_unit_close(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return EINVAL;
  if (own_callback(*u)) return EDEADLK;
  Held held(*u);
  return disconnect(*u);
}

VORNEL_UNITS_API int vornel_unit_close_counted(int32_t unit, int64_t *failures) {
  Unit *u = slot(unit);
  if (failures != nullptr) *failures = -1;
  if (u == nullptr) return EINVAL;
  if (own_callback(*u)) {
    if (failures != nullptr) *failures = u->failures;
    return EDEADLK;
  }
  // Read before the unit is released: once it is, another thread may
  // connect it and start a count of its own.
  Held held(*u);
  const int rc = disconnect(*u);
  if (failures != nullptr) *failures = u->failures;
  return rc;
}

VORNEL_UNITS_API int vornel_unit_flush(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return EINVAL;
  if (own_callback(*u)) return EDEADLK;
  Held held(*u);
  if (u->mode == Mode::NONE) return EBADF;
  return flush_unit(*u);  // a unit that stopped writing holds nothing to flush
}

VORNEL_UNITS_API int64_t vornel_unit_failures(int32_t unit) {
  Unit *u = slot(unit);
  if (u == nullptr) return -1;
  if (own_callback(*u)) return u->failures;  // held by this thread already
  Held held(*u);
  return u->failures;
}

VORNEL_UNITS_API int64_t vornel_unit_stray_records(void) {
  return stray_records.load(std::memory_order_relaxed);
}

VORNEL_UNITS_API void vornel_unit_write(int32_t unit, const char *a, size_t alen,
                                        const char *b, size_t blen) {
  Unit *u = slot(unit);
  if (u == nullptr) {
    stray_records.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (own_callback(*u)) {
    ++u->failures;
    return;
  }
  Held held(*u);
  put_any(*u, a, alen, b, blen, true);
}

VORNEL_UNITS_API void vornel_unit_write_block(int32_t unit, const vornel_unit_record *records,
                                              size_t count) {
  Unit *u = slot(unit);
  if (records == nullptr) return;
  if (u == nullptr) {
    stray_records.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
    return;
  }
  if (own_callback(*u)) {
    u->failures += static_cast<std::int64_t>(count);
    return;
  }
  Held held(*u);
  if (u->mode == Mode::FILE && !u->broken) {
    // A block that the buffer can hold goes into it whole, after the
    // records before it have gone out if need be, so that no write can
    // end inside it but a failed one.
    size_t total = 0;
    for (size_t i = 0; i < count && total <= VORNEL_UNIT_BUFFER; ++i) {
      const vornel_unit_record &r = records[i];
      const size_t size =
          buffered_size(r.a != nullptr ? r.alen : 0, r.b != nullptr ? r.blen : 0);
      total = size == 0 ? VORNEL_UNIT_BUFFER + 1 : total + size;
    }
    if (total <= VORNEL_UNIT_BUFFER && total > VORNEL_UNIT_BUFFER - u->used) flush_unit(*u);
  }
  for (size_t i = 0; i < count; ++i) {
    const vornel_unit_record &r = records[i];
    put_any(*u, r.a, r.alen, r.b, r.blen, i + 1 == count);
  }
}

}  // extern "C"
