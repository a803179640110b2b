// The installed layout description against the routines themselves: a
// program that reads or checks files from psf_layout.h alone must see the
// same defined-value test and the same band edges that FMTFIELD applies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "frame/isdef.h"
#include "psf/fmtfield.h"
#include "vornel/psf_layout.h"

namespace {

namespace L = vornel::psf_layout;

TEST(PsfLayout, DefinedValueTestIsTheLibrarys) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {
      0.0, -0.0, 1.0, -1.0e300, 1.0e-20, 2.0e-20, 5.0e-21, 1.0e-21, 1.0e-19, 1.0e15,
      std::nextafter(1.0e-21, 1.0), std::nextafter(1.0e-19, 0.0), std::nextafter(1.0e15, inf),
      std::nextafter(1.0e-21, 0.0), std::nextafter(1.0e-19, 1.0), 1.0e30, inf, -inf,
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  for (double x : values)
    EXPECT_EQ(L::is_defined(x), vornel::ISDEF(x) != 0) << x;
  static_assert(!L::is_defined(L::undefined), "the marker is undefined");
}

// Decimals of a field's text: digits after the point, -1 for scientific
// text (it carries an exponent) or for a field without a point.
int decimals_of(std::int64_t selector, double x) {
  char f[14];
  std::int64_t count = 0;
  vornel::FMTFIELD(selector, L::trailing_point_style, x, f, count);
  const int w = selector == L::width10_selector ? L::narrow_width : L::field_width;
  const std::string text(f, static_cast<std::size_t>(w));
  if (text.find('E') != std::string::npos || text.find_first_of("+-", 2) != std::string::npos) return -1;
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return -1;
  return static_cast<int>(text.size() - point - 1);
}

// Just above each threshold a band's own layout; at the threshold itself
// (strict comparison) the next band's, or scientific text below the last.
TEST(PsfLayout, BandsAreWhereTheFieldChangesLayout) {
  struct Width {
    std::int64_t selector;
    const L::band *bands;
    std::size_t count;
  };
  const Width widths[] = {{L::width14_selector, L::bands14, L::bands14_count},
                          {L::width10_selector, L::bands10, L::bands10_count}};
  for (const Width &w : widths) {
    for (std::size_t i = 0; i < w.count; ++i) {
      const double edge = w.bands[i].above;
      // Off the whole numbers: a quarter past the edge's own scale where it
      // is large, a tiny relative step where it is small.
      const double above = edge >= 1.0 ? edge + 0.25 : edge * (1.0 + 1.0e-9);
      const int below_band = i + 1 < w.count ? w.bands[i + 1].decimals : L::scientific;
      SCOPED_TRACE(::testing::Message() << "selector " << w.selector << " edge " << edge);
      EXPECT_EQ(decimals_of(w.selector, above), w.bands[i].decimals);
      if (edge >= 1.0 && std::floor(edge) == edge) continue;  // a whole edge is written whole
      EXPECT_EQ(decimals_of(w.selector, edge), below_band);
      EXPECT_EQ(decimals_of(w.selector, -edge), below_band);
    }
  }
}

}  // namespace
