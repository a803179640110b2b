// Fuzz target for FMTFIELD: any selector, style, real and counter, into a
// field of exactly 14 characters. Checks which characters are written, the
// counter, and the text against an independent transcription of the rule.
//
// Input: selector from {1, 2, 0, 3, -1, 2^32 + 1, 2^32 + 2}, style from
// {-2..3, INT64_MIN, INT64_MAX}, the counter (-100..100), a fill byte, x.
#include <cstdint>
#include <string>

#include "fuzz/fieldref.h"
#include "fuzz/harness.h"
#if __has_include("psf/fmtfield.h")
#include "psf/fmtfield.h"
#else
namespace vornel {
void FMTFIELD(const std::int64_t &selector, const std::int64_t &style, const double &x, char *field,
              std::int64_t &count);
}
#endif

namespace {

const std::int64_t SELECTORS[7] = {1, 2, 0, 3, -1, (std::int64_t{1} << 32) + 1, (std::int64_t{1} << 32) + 2};
const std::int64_t STYLES[8] = {-2, -1, 0, 1, 2, 3, INT64_MIN, INT64_MAX};

struct Call {
  fuzz::Guarded<std::int64_t> selector{1}, style{1}, count{1};
  fuzz::Guarded<double> x{1};
  fuzz::Guarded<char> field{14};
  void run() { vornel::FMTFIELD(selector[0], style[0], x[0], field.data(), count[0]); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input in(data, size);
  Call c;
  c.selector[0] = SELECTORS[in.count(0, 6)];
  c.style[0] = STYLES[in.count(0, 7)];
  const std::int64_t count0 = in.count(-100, 100);
  const char fill = static_cast<char>(in.byte());
  const double x = in.real();
  c.x[0] = x;
  c.count[0] = count0;
  std::memset(c.field.data(), fill, 14);
  c.run();

  const std::int64_t sel = c.selector[0];
  char got[14];
  std::memcpy(got, c.field.data(), 14);
  FUZZ_CHECK(fuzz::same_bits(c.x[0], x));

  if (sel != 1 && sel != 2) {
    FUZZ_CHECK(c.count[0] == count0);
    for (char ch : got) FUZZ_CHECK(ch == fill);
  } else if (!fuzz::ref_isdef(x)) {
    FUZZ_CHECK(c.count[0] == count0);
    const char *undef = sel == 1 ? "         *    " : "             *";
    FUZZ_CHECK(std::memcmp(got, undef, 14) == 0);
  } else {
    FUZZ_CHECK(c.count[0] == count0 + 1);
    const int width = sel == 1 ? 10 : 14;
    for (int i = width; i < 14; ++i) FUZZ_CHECK(got[i] == fill);
    FUZZ_CHECK(fuzz::well_formed(got, width));
    if (std::isfinite(x)) {
      std::string alt;
      const std::string want = fuzz::ref_field(width, c.style[0], x, &alt);
      const std::string have(got, static_cast<std::size_t>(width));
      if (have != want && have != alt) {
        std::fprintf(stderr, "x=%.17g selector=%lld style=%lld\n got  [%s]\n want [%s]\n", x,
                     static_cast<long long>(sel), static_cast<long long>(c.style[0]), have.c_str(),
                     want.c_str());
        fuzz::fail("field text");
      }
    }
  }

  // Another value in between, then the same call: the same characters.
  {
    Call other;
    other.selector[0] = 2;
    other.style[0] = 1;
    other.x[0] = -123456789012.3;
    other.count[0] = 0;
    other.run();
  }
  c.count[0] = count0;
  std::memset(c.field.data(), fill, 14);
  c.run();
  FUZZ_CHECK(std::memcmp(c.field.data(), got, 14) == 0);
  return 0;
}
