// Blocks of UUWRITEPSF, record by record and character by character.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/constants.h"
#include "psf_capture.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

using psftest::Capture;
using Records = std::vector<std::string>;

constexpr std::int32_t UNIT = 21;
constexpr double U = vornel::UNDEFINED;
const std::string STAR(13, ' ');
const std::string UNDEF = STAR + "*";

std::string name40(const char *s) {
  std::string n(s);
  n.resize(40, ' ');
  return n;
}

Records write_block(std::int64_t kind, std::int64_t n, const double *vals,
                    const std::string &name = name40("My stream name")) {
  Capture cap(UNIT);
  const std::int32_t unit = UNIT;
  UUWRITEPSF(&kind, &unit, &n, vals, name.data());
  return cap.records;
}

// A data record from its label and six field texts, each right-aligned in
// 14 columns; "*" is the undefined field.
std::string rec(const std::string &label, std::vector<std::string> fields) {
  std::string r = label;
  fields.resize(6, "*");
  for (const std::string &f : fields) r += std::string(14 - f.size(), ' ') + f;
  return r;
}

// G groups of N values, value i of group g = 1000 g + i.
std::vector<double> table(int G, int N) {
  std::vector<double> v(static_cast<size_t>(G * N));
  for (int g = 1; g <= G; ++g)
    for (int i = 1; i <= N; ++i) v[static_cast<size_t>((g - 1) * N + i - 1)] = 1000.0 * g + i;
  return v;
}

std::vector<double> tens() {
  std::vector<double> v(10);
  for (int i = 1; i <= 10; ++i) v[static_cast<size_t>(i - 1)] = 10.0 * i;
  return v;
}

TEST(HeaderBlocks, KindTwoDocumentedRecords) {
  const std::vector<double> v = tens();
  const Records r = write_block(2, 4, v.data());
  const Records want = {
      "201 My stream name                          ",
      "202             4.           10.           60.          100.             *             *",
      "204            40.           80.  0.0300000000 -0.0400000000             *             *",
      "205            20.             *             *             *             *             *",
  };
  EXPECT_EQ(r, want);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].size(), 44u);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].size(), 88u);
}

TEST(HeaderBlocks, KindThreeDocumentedRecords) {
  std::vector<double> v = tens();
  v[0] = 123456.0;
  const Records want = {
      "301 My stream name                          ",
      "302             4.             *             *             *             *             *",
      "303   123.45600000             *             *             *             *             *",
  };
  EXPECT_EQ(write_block(3, 4, v.data()), want);
}

// The thousandths of the header kinds are undefined whenever an input they
// use is: 0.001 x the marker would otherwise be written as a defined 0.
TEST(HeaderBlocks, ProductsOfUndefinedInputsAreUndefined) {
  struct Row {
    double v3, v7;
    const char *f3, *f4;
  };
  const Row rows[] = {
      {U, U, "*", "*"},
      {120000.0, U, "120.", "*"},
      {U, 110000.0, "*", "*"},
      {120000.0, 110000.0, "120.", "10."},
      {0.0, 0.0, "0.", "0."},
  };
  for (const Row &row : rows) {
    std::vector<double> v = tens();
    v[2] = row.v3;
    v[6] = row.v7;
    const Records r = write_block(2, 4, v.data());
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2], rec("204 ", {"40.", "80.", row.f3, row.f4})) << row.v3 << " " << row.v7;
  }
  std::vector<double> v = tens();
  v[0] = U;
  const Records r = write_block(3, 4, v.data());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2], rec("303 ", {"*"}));
}

TEST(HeaderBlocks, NameTakenWholeAndOnlyFortyCharacters) {
  // 40 characters exactly, trailing blanks kept; the 41st is never used.
  std::string name = name40("Feed 1, wet gas");
  name[39] = '#';
  name += "OVERRUN";
  const std::vector<double> v = tens();
  const Records r = write_block(3, 4, v.data(), name);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], "301 " + name.substr(0, 40));
}

TEST(TableBlocks, KindThirtyOneElevenPerGroup) {
  const std::vector<double> v = table(6, 11);
  const Records r = write_block(31, 11, v.data());
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ(r[0], " ");
  EXPECT_EQ(r[1],
            "311          1001.         1002.         1003.         1004.         1005.         1006.");
  EXPECT_EQ(r[2],
            "311A         1007.         1008.         1009.         1010.         1011.             *");
  EXPECT_EQ(r[5].substr(0, 18), "313   3.0010000000");
  EXPECT_EQ(r[9].substr(0, 18), "315   5.0010000000");
  EXPECT_EQ(r[7], rec("314 ", {"4001.", "4002.", "4003.", "4004.", "4005.", "4006."}));
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].size(), 88u);
}

TEST(TableBlocks, KindThirtyTwoTenGroupsCodes321To330) {
  const std::vector<double> v = table(10, 6);
  const Records r = write_block(32, 6, v.data());
  ASSERT_EQ(r.size(), 21u);
  for (int g = 1; g <= 10; ++g) {
    const std::string code = std::to_string(320 + g);
    EXPECT_EQ(r[static_cast<size_t>(2 * g - 1)].substr(0, 4), code + " ");
    EXPECT_EQ(r[static_cast<size_t>(2 * g)], rec(code + "A", {}));
  }
  EXPECT_EQ(r[19].substr(0, 18), "330         10001.");
  // Groups 2, 4, 5 and 6 are thousandths.
  EXPECT_EQ(r[3].substr(0, 18), "322   2.0010000000");
  EXPECT_EQ(r[5].substr(0, 18), "323          3001.");
  EXPECT_EQ(r[11].substr(0, 18), "326   6.0010000000");
  EXPECT_EQ(r[13].substr(0, 18), "327          7001.");
}

// Group 2 starts at its value 3, so every group shows a stretch shifted by
// two, taking the next group's first values; the group they land in
// decides the scaling.
TEST(TableBlocks, KindThirtyThreeStretchFromGroupTwo) {
  std::vector<double> v = table(5, 12);
  v[12] = U;
  v[13] = U;
  const Records r = write_block(33, 12, v.data());
  const Records want = {
      " ",
      rec("331 ", {"1003.", "1004.", "1005.", "1006.", "1007.", "1008."}),
      rec("331A", {"1009.", "1010.", "1011.", "1012.", "*", "*"}),
      rec("332 ", {"2003.", "2004.", "2005.", "2006.", "2007.", "2008."}),
      rec("332A", {"2009.", "2010.", "2011.", "2012.", "3001.", "3002."}),
      rec("333 ", {"3.0030000000", "3.0040000000", "3.0050000000", "3.0060000000",
                   "3.0070000000", "3.0080000000"}),
      rec("333A", {"3.0090000000", "3.0100000000", "3.0110000000", "3.0120000000",
                   "4.0010000000", "4.0020000000"}),
      rec("334 ", {"4003.", "4004.", "4005.", "4006.", "4007.", "4008."}),
      rec("334A", {"4009.", "4010.", "4011.", "4012.", "5001.", "5002."}),
      rec("335 ", {"5.0030000000", "5.0040000000", "5.0050000000", "5.0060000000",
                   "5.0070000000", "5.0080000000"}),
      // Past VALS(G x N): undefined, nothing beyond the array is read.
      rec("335A", {"5.0090000000", "5.0100000000", "5.0110000000", "5.0120000000", "*", "*"}),
  };
  EXPECT_EQ(r, want);
}

TEST(TableBlocks, KindThirtyFourAlwaysStartsAtValueOne) {
  std::vector<double> v = table(6, 8);
  v[8] = U;
  v[9] = U;
  v[15] = U;
  const Records r = write_block(34, 8, v.data());
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ(r[1], rec("341 ", {"1001.", "1002.", "1003.", "1004.", "1005.", "1006."}));
  EXPECT_EQ(r[2], rec("341A", {"1007.", "1008."}));
  EXPECT_EQ(r[3], rec("342 ", {"*", "*", "2003.", "2004.", "2005.", "2006."}));
  EXPECT_EQ(r[4], rec("342A", {"2007."}));
  EXPECT_EQ(r[5].substr(0, 18), "343   3.0010000000");
}

// Records per group follow NSHOW alone: 1-5 one, 6-11 two, 12-17 three,
// 18 or more four, so at 6, 12 and 18 the last record is all undefined.
TEST(TableBlocks, RecordsPerGroupFollowShownValues) {
  struct Row {
    int N;
    size_t per_group;
  };
  const Row rows[] = {{0, 1}, {1, 1}, {5, 1}, {6, 2}, {11, 2}, {12, 3},
                      {17, 3}, {18, 4}, {24, 4}, {30, 4}};
  for (const Row &row : rows) {
    const std::vector<double> v = table(6, row.N);
    const Records r = write_block(31, row.N, v.data());
    ASSERT_EQ(r.size(), 1 + 6 * row.per_group) << "N " << row.N;
    for (int g = 1; g <= 6; ++g)
      for (size_t k = 1; k <= row.per_group; ++k)
        EXPECT_EQ(r[1 + (g - 1) * row.per_group + (k - 1)].substr(0, 4),
                  std::to_string(310 + g) + " ABC"[k - 1])
            << "N " << row.N;
  }
}

TEST(TableBlocks, MultipleOfSixLeavesAnEmptyLastRecord) {
  const std::vector<double> v12 = table(6, 12);
  const Records r = write_block(31, 12, v12.data());
  ASSERT_EQ(r.size(), 19u);
  EXPECT_EQ(r[3], rec("311B", {}));
  const std::vector<double> v24 = table(6, 24);
  const Records r24 = write_block(31, 24, v24.data());
  ASSERT_EQ(r24.size(), 25u);
  EXPECT_EQ(r24[4], rec("311C", {"1019.", "1020.", "1021.", "1022.", "1023.", "1024."}));
}

TEST(TableBlocks, NoValuesGiveUndefinedRecords) {
  const double none = 777.0;  // never read
  const Records r = write_block(31, 0, &none);
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0], " ");
  for (int g = 1; g <= 6; ++g) EXPECT_EQ(r[static_cast<size_t>(g)], rec(std::to_string(310 + g) + " ", {}));
  for (std::int64_t negative : {std::int64_t{-3}, std::int64_t{-(std::int64_t{1} << 62)}, INT64_MIN})
    EXPECT_EQ(write_block(31, negative, &none), r) << negative;
}

// Values the fill rule asks for outside VALS(1) .. VALS(G N) are undefined:
// a guard value on each side of the caller's array must never appear.
TEST(TableBlocks, NeverReadsOutsideTheCallersValues) {
  for (std::int64_t kind : {31, 32, 33, 34}) {
    const int G = kind == 32 ? 10 : kind == 33 ? 5 : 6;
    for (int N : {3, 7, 12}) {
      for (bool group2_defined : {false, true}) {
        std::vector<double> guarded(static_cast<size_t>(G * N + 2), 99.5);
        double *vals = guarded.data() + 1;
        for (int i = 0; i < G * N; ++i) vals[i] = 1.0 + i;
        for (int i = 0; i < N; ++i)
          if (!group2_defined || i < 2) vals[N + i] = U;
        for (const std::string &rec : write_block(kind, N, vals)) {
          EXPECT_EQ(rec.find("99.5"), std::string::npos) << kind << " " << N << " " << rec;
          EXPECT_EQ(rec.find("0.0995"), std::string::npos) << kind << " " << N << " " << rec;
        }
      }
    }
  }
  // No defined value in group 2: every group is shifted by one, and the
  // first position of the first group has no value behind it.
  std::vector<double> v = table(6, 4);
  for (int i = 4; i < 8; ++i) v[static_cast<size_t>(i)] = U;
  const Records r = write_block(31, 4, v.data());
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[1], rec("311 ", {"*", "1001.", "1002.", "1003."}));
  EXPECT_EQ(r[3], rec("313 ", {"*", "3.0010000000", "3.0020000000", "3.0030000000"}));
  EXPECT_EQ(r[4], rec("314 ", {"3004.", "4001.", "4002.", "4003."}));
}

TEST(Blocks, UnknownKindsWriteNothing) {
  const std::vector<double> v = table(10, 24);
  // 2^32 + 2: KIND is read as 64 bits.
  for (std::int64_t kind : std::initializer_list<std::int64_t>{-1, 0, 1, 4, 5, 20, 30, 35, 201, 4294967298})
    EXPECT_TRUE(write_block(kind, 6, v.data()).empty()) << kind;
}

// Hosts that pass the name's length as a sixth, by-value argument are
// served the same; a unit in a 64-bit integer selects the same unit.
TEST(CallingConvention, TrailingLengthAndWideUnit) {
  using WithLength = void (*)(const int64_t *, const int32_t *, const int64_t *, const double *,
                              const char *, size_t);
  const auto with_length = reinterpret_cast<WithLength>(reinterpret_cast<void (*)()>(&UUWRITEPSF));
  const std::vector<double> v = tens();
  const std::string name = name40("My stream name");
  const Records plain = write_block(2, 4, v.data());
  ASSERT_EQ(plain.size(), 4u);

  const std::int64_t kind = 2, n = 4;
  const std::int64_t wide_unit = UNIT;
  Capture cap(UNIT);
  with_length(&kind, reinterpret_cast<const int32_t *>(&wide_unit), &n, v.data(), name.data(), 40);
  UUWRITEPSF(&kind, reinterpret_cast<const int32_t *>(&wide_unit), &n, v.data(), name.data());
  Records both = plain;
  both.insert(both.end(), plain.begin(), plain.end());
  EXPECT_EQ(cap.records, both);
}

// A block sent to a number that is no unit is written nowhere, and each of
// its records is counted where a host can read it.
TEST(Blocks, ABlockToANumberThatIsNoUnitIsCounted) {
  struct Case {
    std::int32_t unit;
    std::int64_t kind, n, records;
  };
  const Case cases[] = {
      {100, 3, 4, 3}, {-1, 2, 4, 4}, {INT32_MIN, 31, 11, 1 + 6 * 2}, {INT32_MAX, 34, 0, 1 + 6}, {100, 7, 4, 0},
  };
  const std::vector<double> v(10 * 24, 1.0);
  const std::string name = name40("Stray");
  for (const Case &c : cases) {
    const std::int64_t before = vornel_unit_stray_records();
    UUWRITEPSF(&c.kind, &c.unit, &c.n, v.data(), name.data());
    EXPECT_EQ(vornel_unit_stray_records() - before, c.records) << c.unit << " kind " << c.kind;
  }
}

TEST(Blocks, SameCallsWriteSameRecords) {
  const std::vector<double> a = table(10, 24);
  std::vector<double> b = table(6, 12);
  b[12] = U;
  const Records first = write_block(33, 12, b.data());
  write_block(32, 24, a.data());  // fills every store position
  write_block(2, 4, a.data());
  EXPECT_EQ(write_block(33, 12, b.data()), first);
  const Records h = write_block(3, 4, a.data());
  write_block(31, 24, a.data());
  EXPECT_EQ(write_block(3, 4, a.data()), h);
}

}  // namespace
