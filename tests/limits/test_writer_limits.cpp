// UUWRITEPSF beyond its documented limits, called through libVornel and a
// captured unit: unknown kinds write nothing, a group length above 24 shows
// 24 values, a length of 0 or less one undefined record per group, values
// the fill rule asks for outside VALS(1) .. VALS(G x N) are undefined, and
// only 32 bits of the unit and 40 characters of the name are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/limits/guarded.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

using limits::Guarded;

constexpr double U = VORNEL_UNDEFINED;
constexpr std::int32_t UNIT = 42;
constexpr std::int64_t BIG = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t SMALL = std::numeric_limits<std::int64_t>::min();
const std::string UNDEF_FIELD = "             *";

std::vector<std::string> records;
void keep(void *, const char *text, std::size_t n) { records.emplace_back(text, n); }

class WriterLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vornel_unit_capture(UNIT, keep, nullptr), 0);
    records.clear();
  }
  void TearDown() override { vornel_unit_close(UNIT); }

  // One call with VALS of exactly nvals elements; returns its records.
  static std::vector<std::string> write(std::int64_t kind, std::int64_t n, const std::vector<double> &vals,
                                        std::int64_t nvals) {
    records.clear();
    Guarded<std::int64_t> KIND(1, kind), N(1, n);
    Guarded<std::int32_t> IUNIT(1, UNIT);
    Guarded<double> VALS(nvals, U);
    for (std::int64_t i = 0; i < nvals && i < static_cast<std::int64_t>(vals.size()); ++i)
      VALS[static_cast<std::size_t>(i)] = vals[static_cast<std::size_t>(i)];
    Guarded<char> NAME(40, ' ');
    std::memcpy(NAME.data(), "limits", 6);
    UUWRITEPSF(KIND.data(), IUNIT.data(), N.data(), VALS.data(), NAME.data());
    EXPECT_TRUE(KIND.intact() && N.intact() && IUNIT.intact() && VALS.intact() && NAME.intact());
    return records;
  }
};

std::int64_t groups_of(std::int64_t kind) { return kind == 32 ? 10 : kind == 33 ? 5 : 6; }

std::string field(const std::string &record, int f) { return record.substr(4 + 14 * (f - 1), 14); }

std::string fixed(double v, int decimals) {
  char b[32];
  std::snprintf(b, sizeof b, "%14.*f", decimals, v);
  return b;
}

TEST_F(WriterLimits, UnknownKindWritesNothingAndReadsNoValue) {
  const std::int64_t kinds[] = {0, 1, 4, 5, 30, 35, -2, -31, (std::int64_t{1} << 32) + 2,
                                (std::int64_t{1} << 32) + 31, BIG, SMALL};
  for (std::int64_t kind : kinds) {
    SCOPED_TRACE("KIND " + std::to_string(kind));
    EXPECT_TRUE(write(kind, 4, {}, 0).empty());
  }
}

TEST_F(WriterLimits, GroupLengthAbove24ShowsTheFirst24OfEachGroup) {
  for (std::int64_t kind : {31, 32, 33, 34}) {
    for (std::int64_t n : {25, 30, 100}) {
      SCOPED_TRACE("KIND " + std::to_string(kind) + " N " + std::to_string(n));
      const std::int64_t G = groups_of(kind);
      std::vector<double> vals;
      for (std::int64_t g = 1; g <= G; ++g)
        for (std::int64_t i = 1; i <= n; ++i) vals.push_back(static_cast<double>(1000 * g + i));
      const std::vector<std::string> r = write(kind, n, vals, G * n);
      ASSERT_EQ(r.size(), static_cast<std::size_t>(1 + 4 * G));
      for (std::int64_t g = 1; g <= G; ++g) {
        const std::string &last = r[static_cast<std::size_t>(4 * g)];
        ASSERT_EQ(last.size(), 88u);
        EXPECT_EQ(last.substr(0, 4), std::to_string(10 * kind + g) + "C");
        // Group 1 is never scaled: value 24 of it closes its fourth record.
        if (g == 1) {
          EXPECT_EQ(field(last, 6), "         1024.");
        }
      }
    }
  }
}

TEST_F(WriterLimits, GroupLengthOfZeroOrLessWritesOneUndefinedRecordPerGroup) {
  for (std::int64_t kind : {31, 32, 33, 34}) {
    // Very negative N (finding W1) is in test_findings.cpp.
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-3}, std::int64_t{-1000}}) {
      SCOPED_TRACE("KIND " + std::to_string(kind) + " N " + std::to_string(n));
      const std::int64_t G = groups_of(kind);
      const std::vector<std::string> r = write(kind, n, {}, 0);
      ASSERT_EQ(r.size(), static_cast<std::size_t>(1 + G));
      EXPECT_EQ(r[0], " ");
      for (std::int64_t g = 1; g <= G; ++g) {
        std::string want = std::to_string(10 * kind + g) + " ";
        for (int f = 0; f < 6; ++f) want += UNDEF_FIELD;
        EXPECT_EQ(r[static_cast<std::size_t>(g)], want);
      }
    }
  }
}

TEST_F(WriterLimits, FillRuleAskingBeforeTheFirstValueGivesAnUndefinedField) {
  // No value of group 2 defined: every group is shifted by one, and the
  // first position of group 1 would be VALS(0).
  for (std::int64_t kind : {31, 32, 33, 34}) {
    SCOPED_TRACE("KIND " + std::to_string(kind));
    const std::int64_t n = 3, G = groups_of(kind);
    std::vector<double> vals;
    for (std::int64_t g = 1; g <= G; ++g)
      for (std::int64_t i = 1; i <= n; ++i) vals.push_back(g == 2 ? U : static_cast<double>(10 * g + i));
    const std::vector<std::string> r = write(kind, n, vals, G * n);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(1 + G));
    EXPECT_EQ(field(r[1], 1), UNDEF_FIELD);
    EXPECT_EQ(field(r[1], 2), "           11.");
    EXPECT_EQ(field(r[1], 3), "           12.");
    EXPECT_EQ(field(r[1], 4), UNDEF_FIELD);
  }
}

TEST_F(WriterLimits, FillRuleAskingPastTheLastValueGivesUndefinedFields) {
  // Values 1 and 2 of group 2 undefined: JFIRST = 3, so the last group ends
  // with two values past VALS(G x N). Kind 34 starts at value 1 instead.
  struct Case {
    std::int64_t kind;
    int undefined_from;  // first field of the last group's record past the values
  };
  const Case cases[] = {{31, 3}, {32, 3}, {33, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE("KIND " + std::to_string(c.kind));
    const std::int64_t n = 4, G = groups_of(c.kind);
    std::vector<double> vals;
    for (std::int64_t g = 1; g <= G; ++g)
      for (std::int64_t i = 1; i <= n; ++i)
        vals.push_back(g == 2 && i <= 2 ? U : static_cast<double>(10 * g + i));
    const std::vector<std::string> r = write(c.kind, n, vals, G * n);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(1 + G));
    const std::string &last = r.back();
    // The last group's values 3 and 4: group 6 of kind 31 and group 10 of
    // kind 32 are not scaled, group 5 of kind 33 is.
    const bool scaled = c.kind == 33;
    const double v3 = static_cast<double>(10 * G + 3), v4 = static_cast<double>(10 * G + 4);
    EXPECT_EQ(field(last, 1), scaled ? fixed(v3 * 0.001, 10) : fixed(v3, 0).substr(1) + ".");
    EXPECT_EQ(field(last, 2), scaled ? fixed(v4 * 0.001, 10) : fixed(v4, 0).substr(1) + ".");
    for (int f = c.undefined_from; f <= 6; ++f) EXPECT_EQ(field(last, f), UNDEF_FIELD) << "field " << f;
  }
}

TEST_F(WriterLimits, OnlyThe32BitsOfTheUnitAreRead) {
  // A unit number in an int64_t with garbage above it selects the same unit.
  Guarded<std::int64_t> wide(1, (std::int64_t{0x5EED} << 32) | UNIT);
  Guarded<std::int64_t> KIND(1, 3), N(1, 4);
  Guarded<double> VALS(10, 123456.0);
  Guarded<char> NAME(40, 'x');
  records.clear();
  UUWRITEPSF(KIND.data(), reinterpret_cast<const std::int32_t *>(wide.data()), N.data(), VALS.data(),
             NAME.data());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "301 " + std::string(40, 'x'));
  EXPECT_TRUE(wide.intact() && NAME.intact() && VALS.intact());
}

TEST_F(WriterLimits, HeaderReadsExactlyTenValuesAndFortyCharacters) {
  for (std::int64_t kind : {2, 3}) {
    for (std::int64_t n : {std::int64_t{-3}, std::int64_t{0}, std::int64_t{30}, BIG}) {
      SCOPED_TRACE("KIND " + std::to_string(kind) + " N " + std::to_string(n));
      const std::vector<std::string> r = write(kind, n, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10);
      ASSERT_EQ(r.size(), kind == 2 ? 4u : 3u);
      EXPECT_EQ(r[0], (kind == 2 ? "201 limits" : "301 limits") + std::string(34, ' '));
      for (std::size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].size(), 88u);
    }
  }
}

}  // namespace
