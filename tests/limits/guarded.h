// Caller arrays with guard elements on both sides. The guards hold a fixed
// byte pattern that must survive the call (a write outside the extent shows
// in every build); under AddressSanitizer they are also poisoned, so that a
// read one element before or past the extent stops the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LIMITS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LIMITS_ASAN 1
#endif
#endif
#ifdef LIMITS_ASAN
#include <sanitizer/asan_interface.h>
#define LIMITS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define LIMITS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define LIMITS_POISON(p, n) ((void)(p), (void)(n))
#define LIMITS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace limits {

inline constexpr unsigned char GUARD_BYTE = 0xA5;

template <typename T>
class Guarded {
 public:
  static constexpr std::size_t GUARD = 16;  // elements on each side

  explicit Guarded(std::int64_t n, T fill = T{})
      : n_(n < 0 ? 0 : static_cast<std::size_t>(n)), buf_(n_ + 2 * GUARD + 1) {
    std::memset(static_cast<void *>(buf_.data()), GUARD_BYTE, buf_.size() * sizeof(T));
    for (std::size_t i = 0; i < n_; ++i) data()[i] = fill;
    poison();
  }
  Guarded(const std::vector<T> &v) : Guarded(static_cast<std::int64_t>(v.size())) {
    for (std::size_t i = 0; i < n_; ++i) data()[i] = v[i];
  }
  ~Guarded() { unpoison(); }
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;

  T *data() { return buf_.data() + GUARD; }
  const T *data() const { return buf_.data() + GUARD; }
  T &operator[](std::size_t i) { return data()[i]; }
  const T &operator[](std::size_t i) const { return data()[i]; }
  std::size_t size() const { return n_; }
  std::vector<T> values() const { return std::vector<T>(data(), data() + n_); }

  // True when no byte outside the extent changed.
  bool intact() {
    unpoison();
    bool ok = true;
    const auto *b = reinterpret_cast<const unsigned char *>(buf_.data());
    const std::size_t lo = GUARD * sizeof(T), hi = (GUARD + n_) * sizeof(T);
    for (std::size_t i = 0; i < buf_.size() * sizeof(T); ++i)
      if ((i < lo || i >= hi) && b[i] != GUARD_BYTE) ok = false;
    poison();
    return ok;
  }

 private:
  void poison() {
    LIMITS_POISON(buf_.data(), GUARD * sizeof(T));
    LIMITS_POISON(buf_.data() + GUARD + n_, (buf_.size() - GUARD - n_) * sizeof(T));
  }
  void unpoison() { LIMITS_UNPOISON(buf_.data(), buf_.size() * sizeof(T)); }

  std::size_t n_;
  std::vector<T> buf_;
};

}  // namespace limits
