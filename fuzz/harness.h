// Shared pieces of the fuzz targets: turning the fuzzer's bytes into the
// counts and reals a host might pass, and caller arrays placed at exactly
// their documented extents.
//
// Byte format (also written by fuzz/make_seeds.py):
//   count   one byte b, mapped onto lo..hi as lo + b % (hi - lo + 1);
//           where a count may also be extreme, b >= 248 picks EXTREME[b - 248];
//   real    one tag byte t:
//             t < 32         an entry of SPECIAL below;
//             32 <= t < 128  eight raw bytes follow, little endian;
//             t >= 128       one more byte u follows, the value is
//                            ((t - 128) * 256 + u) * 0.25 (0 .. 8191.75);
//   an exhausted input reads as zero bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz {

inline double bits(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Values that sit on the library's thresholds or break arithmetic.
inline const double SPECIAL[32] = {
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    1.0e-20,                        // the undefined marker
    1.0e20,                         // the screened marker
    1.0e30,                         // the absent threshold, itself supplied
    std::nextafter(1.0e30, 2.0e30), // just absent
    2.0e30,
    1.0e15,
    std::nextafter(1.0e15, 2.0e15),
    std::nextafter(1.0e-21, 1.0),
    std::nextafter(1.0e-19, 0.0),
    1.0e-19,
    1.0e-21,
    0.1,
    1.0e-6,
    0.999999,
    bits(1),                        // smallest denormal
    -bits(0x000fffffffffffffULL),   // largest negative denormal
    std::numeric_limits<double>::max(),
    1.0e19,
    0.001,
    5.0e-11,
    99999999999.5,
    9.999,
    999.9,
    9.2233720368547758e18,          // 2^63, just past int64
    -9.2233720368547758e18,
    0.05,
    bits(0x7ff4000000000001ULL),    // a signalling NaN payload
};

inline const std::int64_t EXTREME[8] = {
    std::numeric_limits<std::int64_t>::min(),
    std::numeric_limits<std::int64_t>::min() + 1,
    std::numeric_limits<std::int64_t>::max(),
    std::numeric_limits<std::int64_t>::max() - 1,
    std::int64_t{1} << 32,
    -(std::int64_t{1} << 32),
    std::int64_t{1} << 62,
    -(std::int64_t{1} << 62) - 1,
};

class Input {
 public:
  Input(const std::uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}

  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

  std::int64_t count(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(byte()) % (hi - lo + 1);
  }

  double real() {
    const std::uint8_t t = byte();
    if (t < 32) return SPECIAL[t];
    if (t < 128) {
      std::uint64_t u = 0;
      for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(byte()) << (8 * i);
      return bits(u);
    }
    const std::uint8_t u = byte();
    return static_cast<double>((t - 128) * 256 + u) * 0.25;
  }

  // A count that is sometimes far outside any limit (b >= 248); negative
  // only when the caller's extent would grow with it.
  std::int64_t count_or_extreme(std::int64_t lo, std::int64_t hi, bool negative_only = false) {
    const std::uint8_t b = byte();
    if (b >= 248) {
      const std::int64_t e = EXTREME[b - 248];
      return negative_only && e > 0 ? -e : e;
    }
    return lo + static_cast<std::int64_t>(b) % (hi - lo + 1);
  }

  bool empty() const { return p_ >= end_; }

 private:
  const std::uint8_t *p_;
  const std::uint8_t *end_;
};

// A caller array of exactly n elements on the heap: ASan's redzones on both
// sides catch a read or write one element before or past it. n = 0 gives a
// block of which every element is outside.
template <typename T>
class Guarded {
 public:
  explicit Guarded(std::int64_t n) : n_(n < 0 ? 0 : n) {
    // Under ASan a zero-sized block still has an address, and every byte at
    // it is a redzone, so element 1 of an empty array is caught too.
    p_ = static_cast<T *>(std::malloc(static_cast<std::size_t>(n_) * sizeof(T)));
  }
  ~Guarded() { std::free(p_); }
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;

  T *data() { return p_; }
  const T *data() const { return p_; }
  T &operator[](std::int64_t i) { return p_[i]; }
  const T &operator[](std::int64_t i) const { return p_[i]; }
  std::int64_t size() const { return n_; }
  std::size_t bytes() const { return static_cast<std::size_t>(n_) * sizeof(T); }

 private:
  T *p_;
  std::int64_t n_;
};

// Bitwise comparison of two arrays; NaN payloads count.
template <typename T>
bool same(const T *a, const T *b, std::int64_t n) {
  return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(T)) == 0;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A failed invariant: abort so that libFuzzer records the reproducer.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzz::fail(#cond); \
  } while (0)

}  // namespace fuzz
