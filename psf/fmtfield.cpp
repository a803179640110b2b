// Field text of a real: fixed notation Fw.d, scientific Ew.d or integer Iw,
// chosen by the magnitude bands below. Fixed-notation digits come from exact
// integer arithmetic on the binary value; scientific digits from its exact
// decimal expansion, so a decimal tie is a true tie of the stored value.
#include "psf/fmtfield.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "frame/constants.h"
#include "frame/isdef.h"
#include "vornel/psf_layout.h"

namespace vornel {
namespace {

__extension__ typedef unsigned __int128 u128;

namespace L = psf_layout;

// Closer to an integer than this, a value is written as a whole number.
constexpr double WHOLE_TOLERANCE = L::whole_tolerance;
constexpr int SCIENTIFIC = L::scientific;
static_assert(L::mantissa_digits14 == 7 && L::mantissa_digits10 == 3,
              "the mantissa buffer of scientific_text holds 8 digits");

constexpr std::uint64_t POW10[] = {1ull,
                                   10ull,
                                   100ull,
                                   1000ull,
                                   10000ull,
                                   100000ull,
                                   1000000ull,
                                   10000000ull,
                                   100000000ull,
                                   1000000000ull,
                                   10000000000ull};

// Text is assembled right to left at the end of a small buffer.
struct Text {
  char buf[32];
  int start = 32;
  void put(char c) { buf[--start] = c; }
  int length() const { return 32 - start; }
  const char *data() const { return buf + start; }
};

void put_digits(Text &t, std::uint64_t v) {
  do {
    t.put(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
}

// |x| x 10^d rounded to an integer, a tie away from zero, for |x| x 10^d
// below 2^64: exact, from the 53-bit significand and binary exponent.
std::uint64_t scaled_round(double m, int d) {
  std::uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t M = bits & ((std::uint64_t{1} << 52) - 1);
  int E;
  if (biased == 0) {
    E = -1074;
  } else {
    M |= std::uint64_t{1} << 52;
    E = biased - 1075;
  }
  const u128 P = static_cast<u128>(M) * POW10[d];
  if (E >= 0) return static_cast<std::uint64_t>(P << E);
  const int s = -E;
  // P is below 2^87, so beyond 127 places it is below one half.
  if (s >= 128) return 0;
  const u128 q = P >> s;
  const u128 r = P - (q << s);
  const u128 half = static_cast<u128>(1) << (s - 1);
  return static_cast<std::uint64_t>(r >= half ? q + 1 : q);
}

void fixed_text(Text &t, double x, int d) {
  std::uint64_t q = scaled_round(std::fabs(x), d);
  for (int i = 0; i < d; ++i) {
    t.put(static_cast<char>('0' + q % 10));
    q /= 10;
  }
  t.put('.');
  put_digits(t, q);
  if (x < 0.0) t.put('-');
}

void integer_text(Text &t, std::int64_t n) {
  const std::uint64_t mag =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  put_digits(t, mag);
  if (n < 0) t.put('-');
}

// 0.ddd then E+xx, or +xxx for a three-digit exponent.
void scientific_text(Text &t, double x, int digits) {
  // The exact expansion has at most 1074 decimals (subnormals) or at most
  // 309 integer digits (large negative values, which are defined).
  char exact[1100];
  std::uint64_t bits;
  const double m = std::fabs(x);
  std::memcpy(&bits, &m, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const int E = (biased == 0 ? -1074 : biased - 1075);
  const int places = E < 0 ? -E : 0;
  const auto res = std::to_chars(exact, exact + sizeof exact, m, std::chars_format::fixed, places);
  const char *end = res.ptr;

  // Significant digits and the decimal exponent K of 0.ddd x 10^K.
  const char *point = static_cast<const char *>(std::memchr(exact, '.', static_cast<size_t>(end - exact)));
  if (point == nullptr) point = end;
  const char *p = exact;
  int K;
  if (*p != '0') {
    K = static_cast<int>(point - exact);
  } else {
    p = point + 1;
    K = 0;
    while (p < end && *p == '0') {
      ++p;
      --K;
    }
  }
  char mant[8];
  int got = 0;
  while (got <= digits && p < end) {
    if (*p != '.') mant[got++] = *p;
    ++p;
  }
  while (got <= digits) mant[got++] = '0';
  // Digit digits+1 of the exact expansion decides: 5 or more is at least
  // one half of the last place.
  if (mant[digits] >= '5') {
    int i = digits - 1;
    while (i >= 0 && mant[i] == '9') mant[i--] = '0';
    if (i >= 0) {
      ++mant[i];
    } else {
      mant[0] = '1';
      ++K;
    }
  }
  const int k = K < 0 ? -K : K;
  put_digits(t, static_cast<std::uint64_t>(k));
  if (k < 10) t.put('0');
  t.put(K < 0 ? '-' : '+');
  if (k < 100) t.put('E');
  for (int i = digits - 1; i >= 0; --i) t.put(mant[i]);
  t.put('.');
  t.put('0');
  if (x < 0.0) t.put('-');
}

void place(char *field, int w, const char *text, int len) {
  if (len > w) {
    std::memset(field, '*', static_cast<size_t>(w));
    return;
  }
  std::memset(field, ' ', static_cast<size_t>(w - len));
  std::memcpy(field + (w - len), text, static_cast<size_t>(len));
}

}  // namespace

void FMTFIELD(const std::int64_t &selector, const std::int64_t &style,
              const double &x, char *field, std::int64_t &count) {
  if (selector != L::width10_selector && selector != L::width14_selector) return;
  const bool narrow = selector == L::width10_selector;
  const int w = narrow ? L::narrow_width : L::field_width;
  if (ISDEF(x) == 0) {
    std::memset(field, ' ', FIELDLEN);
    field[w - 1] = '*';
    return;
  }
  count = count + 1;

  // Defined but not a number one can write in digits.
  if (std::isnan(x)) {
    place(field, w, "NaN", 3);
    return;
  }
  if (std::isinf(x)) {
    place(field, w, "-Infinity", 9);
    return;
  }

  Text t;
  // Nearest integer, a tie away from zero; outside the 64-bit range the
  // value is not whole. Done in integers rather than by the C library's
  // round: x - trunc(x) is exact (both have the same sign and, unless the
  // truncation is 0, lie within a factor of two), so the tie test is exact
  // and n is what rounding x would give, for every x in range.
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
    std::int64_t n = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(n);
    if (rest >= 0.5) {
      ++n;
    } else if (rest <= -0.5) {
      --n;
    }
    if (std::fabs(x - static_cast<double>(n)) < WHOLE_TOLERANCE) {
      if (style < 1)
        integer_text(t, n);
      else
        fixed_text(t, x, 0);
      place(field, w, t.data(), t.length());
      return;
    }
  }

  const double m = std::fabs(x);
  const L::band *band = narrow ? L::bands10 : L::bands14;
  const int bands = narrow ? static_cast<int>(L::bands10_count) : static_cast<int>(L::bands14_count);
  int decimals = SCIENTIFIC;
  for (int i = 0; i < bands; ++i) {
    if (m > band[i].above) {
      decimals = band[i].decimals;
      break;
    }
  }
  if (decimals == SCIENTIFIC)
    scientific_text(t, x, narrow ? L::mantissa_digits10 : L::mantissa_digits14);
  else
    fixed_text(t, x, decimals);
  place(field, w, t.data(), t.length());
}

}  // namespace vornel
