// UUSAMPLEPSF (internal, so linked from the library objects) with a last
// row outside 4..24 writes nothing rather than reading past the 24 rows of
// its sample table or writing past its 240 values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "psf/uusamplepsf.h"
#include "vornel/units.h"

namespace {

constexpr std::int32_t UNIT = 43;
std::vector<std::string> records;
void keep(void *, const char *text, std::size_t n) { records.emplace_back(text, n); }

TEST(SampleLimits, LastRowOutsideFourTo24WritesNothing) {
  ASSERT_EQ(vornel_unit_capture(UNIT, keep, nullptr), 0);
  const std::int64_t rows[] = {-1, 0, 3, 25, 100, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t nrow : rows) {
    SCOPED_TRACE("NROW " + std::to_string(nrow));
    records.clear();
    vornel::UUSAMPLEPSF(UNIT, nrow);
    EXPECT_TRUE(records.empty());
  }
  // The edges of the range write all six blocks: two header records
  // ("201 ", "301 ") and four separators.
  for (std::int64_t nrow : {4, 24}) {
    SCOPED_TRACE("NROW " + std::to_string(nrow));
    records.clear();
    vornel::UUSAMPLEPSF(UNIT, nrow);
    int headers = 0, separators = 0;
    for (const std::string &r : records) {
      if (r == " ") ++separators;
      if (r.size() == 44) ++headers;
      EXPECT_TRUE(r.size() == 1 || r.size() == 44 || r.size() == 88) << r;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(separators, 4);
  }
  vornel_unit_close(UNIT);
}

}  // namespace
