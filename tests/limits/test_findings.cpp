// Inputs that fuzzing found to misbehave, one test each, kept in a binary of
// their own: under the sanitizers a finding stops its process, and the
// other limit tests should still report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/limits/guarded.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

using limits::Guarded;

constexpr std::int32_t UNIT = 44;
std::vector<std::string> records;
void keep(void *, const char *text, std::size_t n) { records.emplace_back(text, n); }

// Fuzz finding W1: a table block with N = INT64_MIN (or -2^62) forms the fill index
// (g - 1) x N + JFIRST - 1 and overflows a signed 64-bit integer (undefined
// behaviour; UBSan stops here). N of 0 or less shows one record of undefined
// fields per group, whatever its size.
TEST(WriterFindings, MostNegativeGroupLengthWritesUndefinedRecords) {
  ASSERT_EQ(vornel_unit_capture(UNIT, keep, nullptr), 0);
  const std::int64_t lengths[] = {std::numeric_limits<std::int64_t>::min(), -(std::int64_t{1} << 62)};
  for (const auto &[kind, n] : [&] {
         std::vector<std::pair<std::int64_t, std::int64_t>> v;
         for (std::int64_t k : {31, 32, 33, 34})
           for (std::int64_t l : lengths) v.emplace_back(k, l);
         return v;
       }()) {
    SCOPED_TRACE("KIND " + std::to_string(kind) + " N " + std::to_string(n));
    records.clear();
    Guarded<std::int64_t> KIND(1, kind), N(1, n);
    Guarded<std::int32_t> IUNIT(1, UNIT);
    Guarded<double> VALS(0);
    Guarded<char> NAME(40, ' ');
    UUWRITEPSF(KIND.data(), IUNIT.data(), N.data(), VALS.data(), NAME.data());
    const std::size_t groups = kind == 32 ? 10 : kind == 33 ? 5 : 6;
    ASSERT_EQ(records.size(), 1 + groups);
    for (std::size_t g = 1; g <= groups; ++g) {
      std::string want = std::to_string(10 * kind + static_cast<std::int64_t>(g)) + " ";
      for (int f = 0; f < 6; ++f) want += "             *";
      EXPECT_EQ(records[g], want);
    }
    EXPECT_TRUE(VALS.intact());
  }
  vornel_unit_close(UNIT);
}

}  // namespace
