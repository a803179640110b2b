// Reading property files back with `vornel psf check` and `vornel psf
// show`, run as separate processes the way a user runs them: files the
// writer made are clean and decode to a block list that writes them again
// byte for byte; every seeded fault is reported where it is; bad input gets
// one clear message and nothing half-written.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/tool_process.h"
#include "vornel/units.h"
#include "vornel/vornel.h"
#include "vornel/words.hpp"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::string join_lines(const std::vector<std::string> &records) {
  std::string s;
  for (const std::string &r : records) s += r + "\n";
  return s;
}

// The library's sample file, made once.
const std::string &sample_file() {
  static const std::string sample = [] {
    const Outcome r = run_tool({"psf", "sample"});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  }();
  return sample;
}

// check, then show --json and write again: the file must be clean and come
// back byte for byte.
void expect_clean_round_trip(const Scratch &s, const fs::path &psf) {
  const Outcome check = run_tool({"psf", "check", "--json", psf.string()});
  EXPECT_EQ(check.code, 0) << check.out.substr(0, 2000) << check.err;
  EXPECT_EQ(nlohmann::json::parse(check.out), nlohmann::json::array());
  const Outcome show = run_tool({"psf", "show", "--json", psf.string()});
  ASSERT_EQ(show.code, 0) << show.err;
  spit(s / "shown.json", show.out);
  const Outcome write = run_tool({"psf", "write", (s / "shown.json").string(), "-o", (s / "again.psf").string()});
  ASSERT_EQ(write.code, 0) << write.err;
  EXPECT_TRUE(slurp(s / "again.psf") == slurp(psf)) << psf << " does not come back byte for byte";
}

// ------------------------------------------------------ writer files

TEST(PsfRoundTrip, SampleAndListedBlocksAreCleanAndComeBack) {
  Scratch s;
  spit(s / "sample.psf", sample_file());
  expect_clean_round_trip(s, s / "sample.psf");
  const Outcome w = run_tool({"psf", "write", std::string(VORNEL_INPUTS) + "/blocks.json", "-o",
                              (s / "blocks.psf").string()});
  ASSERT_EQ(w.code, 0) << w.err;
  expect_clean_round_trip(s, s / "blocks.psf");
}

// Values of every magnitude, with the places where the field rule changes
// its mind weighted up: the band thresholds and their neighbours, decimal
// ties, the whole-number tolerance, the defined-value bound, the 64-bit
// range, values whose thousandth is undefined, and very large negatives.
class RandomValues {
 public:
  explicit RandomValues(std::uint64_t seed) : rng_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  std::int64_t integer(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  double sign() { return integer(0, 1) == 0 ? -1.0 : 1.0; }

  double steps(double x, int k) {
    for (; k > 0; --k) x = std::nextafter(x, HUGE_VAL);
    for (; k < 0; ++k) x = std::nextafter(x, -HUGE_VAL);
    return x;
  }

  double value() {
    static const double EDGES[] = {99999999999.0, 9999999999.0, 999999999.0, 99999999.0, 9999999.0, 999999.0,
                                   99999.0,       9999.9,       999.9,       99.99,      9.999,     1.0e-6,
                                   1.0e-10,       1.0e15,       9223372036854775808.0, 4503599627370496.0,
                                   1.0e13,        1.0e12};
    static const double TINY[] = {1.0e-17, 2.0e-17, 5.0e-18, 1.5e-20, 1.0e-21, 1.0e-19, 9.99e-20, 1.0e-20};
    const double c = uniform(0.0, 1.0);
    if (c < 0.3) {
      double e = EDGES[integer(0, static_cast<std::int64_t>(std::size(EDGES)) - 1)];
      if (integer(0, 1) == 1) e *= 1000.0;  // the same edge seen through a scaled group
      return sign() * steps(e, static_cast<int>(integer(-3, 3)));
    }
    if (c < 0.45) {
      static const double OFF[] = {0.0, 1.0e-10, -1.0e-10, 5.0e-11, 1.5e-10, 0.5, -0.5};
      return static_cast<double>(integer(-1000000, 1000000)) + steps(OFF[integer(0, 6)], static_cast<int>(integer(-2, 2)));
    }
    if (c < 0.6) {  // a decimal tie at d decimals
      const int d = static_cast<int>(integer(0, 10));
      return sign() * static_cast<double>(integer(0, 1000000000000) * 10 + 5) * std::pow(10.0, -d - 1);
    }
    if (c < 0.7) return TINY[integer(0, static_cast<std::int64_t>(std::size(TINY)) - 1)];
    if (c < 0.8) return -std::pow(10.0, uniform(15.0, 308.0));
    return sign() * std::pow(10.0, uniform(-25.0, 16.0));
  }

  nlohmann::json value_or_null() { return uniform(0.0, 1.0) < 0.15 ? nlohmann::json(nullptr) : nlohmann::json(value()); }

  nlohmann::json block() {
    static const int KINDS[] = {2, 3, 31, 32, 33, 34};
    const int kind = KINDS[integer(0, 5)];
    nlohmann::json b = {{"kind", kind}};
    nlohmann::json values = nlohmann::json::array();
    if (kind == 2 || kind == 3) {
      static const std::int64_t COUNTS[] = {0, 10000000000000, -1000000000000, std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min(), 1000000000000000,
                                            10000000000000000};
      b["n"] = integer(0, 2) == 0 ? COUNTS[integer(0, 6)] : integer(-100, 100);
      for (int i = 0; i < 10; ++i) values.push_back(value_or_null());
    } else {
      const int G = kind == 31 ? 6 : kind == 32 ? 10 : kind == 33 ? 5 : 6;
      const std::int64_t n = integer(0, 24);
      for (std::int64_t i = 0; i < G * n; ++i) values.push_back(value_or_null());
      // Group 2 decides the shown stretch: thin it out often.
      if (n > 0 && integer(0, 9) < 4)
        for (std::int64_t i = 0; i < n; ++i)
          if (integer(0, 9) < 6) values[static_cast<std::size_t>(n + i)] = nullptr;
      b["n"] = n;
    }
    b["values"] = values;
    return b;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(PsfRoundTrip, RandomBlocksWrittenByTheWriterAreCleanAndComeBack) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scratch s;
    RandomValues r(seed);
    nlohmann::json doc = {{"name", "random blocks"}, {"blocks", nlohmann::json::array()}};
    for (int i = 0; i < 400; ++i) doc["blocks"].push_back(r.block());
    spit(s / "random.json", doc.dump());
    const Outcome w = run_tool({"psf", "write", (s / "random.json").string(), "-o", (s / "random.psf").string()});
    ASSERT_EQ(w.code, 0) << w.err;
    expect_clean_round_trip(s, s / "random.psf");
  }
}

// Kind-2 headers whose VALS(3) is so large that few differences VALS(3) -
// VALS(7) are differences of doubles near it: field 3 overflows or is
// scientific, and field 4 shows a difference that only some VALS(3) of
// field 3's range leave exactly (those where the doubles lie closest).
TEST(PsfRoundTrip, HeaderProductsOfVeryLargeValuesComeBack) {
  struct Pair {
    double v3, v7;
    const char *fields;  // columns 33 to 60 of record 204, as written
  };
  const Pair PAIRS[] = {
      {-2.904565740527025e18, 73607116073.7082, "**************-0.2904566E+16"},
      {-4503599627370496.0, -4503599627370402.5, "-0.4503600E+13 -0.0935000000"},
      {-4503599627370499.0, -4503599627370250.5, "-0.4503600E+13 -0.2485000000"},
      {-1.0e15, -1000000000000000.125, "**************  0.0001250000"},
      {-3.0e18, -3.0e18 + 1536.0, "************** -1.5360000000"},
      {-1.0e20, -1.0e20 + 32768.0, "************** -32.768000000"},
  };
  for (const Pair &p : PAIRS) {
    SCOPED_TRACE(nlohmann::json(p.v3).dump() + " and " + nlohmann::json(p.v7).dump());
    Scratch s;
    const nlohmann::json doc = {
        {"name", "large"},
        {"blocks", {{{"kind", 2}, {"n", 4}, {"values", {1.0, 2.0, p.v3, 4.0, nullptr, 6.0, p.v7, 8.0, nullptr, 10.0}}}}}};
    spit(s / "large.json", doc.dump());
    const Outcome w = run_tool({"psf", "write", (s / "large.json").string(), "-o", (s / "large.psf").string()});
    ASSERT_EQ(w.code, 0) << w.err;
    ASSERT_EQ(split_lines(slurp(s / "large.psf"))[2].substr(32, 28), p.fields);
    expect_clean_round_trip(s, s / "large.psf");
  }
}

// The writer takes more than 24 values a group and stores 24, yet every
// value of group 2 counts for the shown stretch: values 1 to 10 and 30
// defined give four records, of which the file shows only values 1 to 10
// of group 2. No block list (n up to 24) writes that, but the file is the
// writer's and must pass.
TEST(PsfRoundTrip, GroupsLongerThanTwentyFourPassButAreNotShown) {
  Scratch s;
  const std::string path = (s / "long.psf").string();
  const std::int64_t kind = 31, n = 30;
  std::vector<double> vals(6 * n);
  for (std::size_t i = 0; i < vals.size(); ++i) vals[i] = 1000.0 + static_cast<double>(i);
  for (std::int64_t i = 10; i < 29; ++i) vals[static_cast<std::size_t>(n + i)] = VORNEL_UNDEFINED;
  char name[VORNEL_NAME_LENGTH];
  std::memset(name, ' ', sizeof name);
  const std::int32_t unit = 20;
  ASSERT_EQ(vornel_unit_open(unit, path.c_str(), 0), 0);
  UUWRITEPSF(&kind, &unit, &n, vals.data(), name);
  ASSERT_EQ(vornel_unit_close(unit), 0);
  ASSERT_EQ(split_lines(slurp(path)).size(), 1u + 6 * 4);

  const Outcome check = run_tool({"psf", "check", path});
  EXPECT_EQ(check.code, 0) << check.out;
  const Outcome show = run_tool({"psf", "show", path});
  EXPECT_EQ(show.code, 1);
  EXPECT_EQ(show.out, "");
  EXPECT_NE(show.err.find("the block of line 1 was written with more than 24 values a group"), std::string::npos)
      << show.err;
}

// Blocks of any group length, written by UUWRITEPSF itself: with more than
// 24 values a group the file shows only the first 24 of each, and group 2
// may be defined only past them. Every such file is the writer's and must
// pass the check.
TEST(PsfRoundTrip, BlocksOfAnyGroupLengthPassTheCheck) {
  Scratch s;
  const std::string path = (s / "any.psf").string();
  const std::int32_t unit = 21;
  ASSERT_EQ(vornel_unit_open(unit, path.c_str(), 0), 0);
  char name[VORNEL_NAME_LENGTH];
  std::memset(name, ' ', sizeof name);
  auto write = [&](std::int64_t kind, std::int64_t n, const std::vector<double> &vals) {
    const double none = VORNEL_UNDEFINED;
    UUWRITEPSF(&kind, &unit, &n, vals.empty() ? &none : vals.data(), name);
  };
  // Kind 34 sets the first shown value back to 1: group 2 defined only at
  // value 26 of 30 still gives four records, all of group 2 undefined.
  {
    std::vector<double> vals(6 * 30, 7.0);
    for (std::size_t i = 30; i < 60; ++i) vals[i] = VORNEL_UNDEFINED;
    vals[30 + 25] = 3.0;
    write(34, 30, vals);
  }
  RandomValues r(11);
  for (int b = 0; b < 1500; ++b) {
    static const std::int64_t KINDS[] = {31, 32, 33, 34};
    static const std::int64_t GROUPS[] = {6, 10, 5, 6};
    const auto k = static_cast<std::size_t>(r.integer(0, 3));
    const std::int64_t n = r.integer(0, 60);
    std::vector<double> vals(static_cast<std::size_t>(GROUPS[k] * n));
    for (double &v : vals) v = r.uniform(0.0, 1.0) < 0.15 ? VORNEL_UNDEFINED : r.value();
    // Group 2 decides the shown stretch: often thin, often defined only
    // beyond the 24 values a group shows.
    const std::int64_t from = r.integer(0, 2) == 0 ? std::min<std::int64_t>(n, 24) : 0;
    if (r.integer(0, 9) < 6)
      for (std::int64_t i = 0; i < n; ++i)
        if (i < from || r.integer(0, 9) < 6) vals[static_cast<std::size_t>(n + i)] = VORNEL_UNDEFINED;
    write(KINDS[k], n, vals);
  }
  ASSERT_EQ(vornel_unit_close(unit), 0);
  const Outcome check = run_tool({"psf", "check", "--max-findings", "20", path});
  EXPECT_EQ(check.code, 0) << check.out;
}

// ------------------------------------------------------ seeded faults

std::string undefined_fields() {
  std::string f;
  for (int k = 0; k < 6; ++k) f += std::string(13, ' ') + "*";
  return f;
}

struct Fault {
  const char *name;
  std::function<void(std::vector<std::string> &)> seed;  // on the sample's records
  const char *where;                                      // "LINE:COLUMN"
  const char *message;                                    // a part of the message
};

// Lines of the sample: 1 to 4 the kind-2 header, 5 to 7 the kind-3 header,
// 8 the separator of the kind-31 block, 9 to 20 its groups 311 to 316 of two
// records each, 21 the next separator.
const Fault FAULTS[] = {
    {"GroupsOutOfOrder", [](auto &r) { std::swap(r[10], r[12]), std::swap(r[11], r[13]); }, "11:1",
     "record code 313 where 311 or 312 belongs"},
    {"HeaderCodesOutOfOrder", [](auto &r) { std::swap(r[2], r[3]); }, "3:1", "record code 205 where 204 belongs"},
    {"UnknownMark", [](auto &r) { r[9][3] = 'X'; }, "10:4", "continuation mark 'X': the mark of a data record is"},
    {"WrongMark", [](auto &r) { r[9][3] = 'B'; }, "10:4",
     "continuation mark 'B' on record 2 of group 311, where it is 'A'"},
    {"FieldShiftedLeft", [](auto &r) { r[8] = r[8].substr(0, 18) + r[8].substr(19, 13) + " " + r[8].substr(32); },
     "9:19", "field 2 \"         320. \": it is not right-aligned"},
    {"FieldShiftedRight", [](auto &r) { r[8] = r[8].substr(0, 18) + " " + r[8].substr(18, 14) + r[8].substr(33); },
     "9:19", "field 2 \"           320\": a number without its decimal point"},
    {"WrongDecimals", [](auto &r) { r[12].replace(4, 14, "   2.010000000"); }, "13:5",
     "it has 9 decimals where a number of this size gets 10; the rule writes \"  2.0100000000\" for 2.01"},
    // With fewer decimals "310.00000000" is a text the rule makes (for
    // 310.000000004): only ten decimals are finer than the whole-number
    // tolerance.
    {"WholeNumberWithDecimals", [](auto &r) { r[12].replace(4, 14, "  2.0000000000"); }, "13:5",
     "a whole number is written with a point and no decimals; the rule writes \"            2.\" for 2"},
    {"LeadingPlus", [](auto &r) { r[8].replace(4, 14, "         +310."); }, "9:5", "the rule writes no plus sign"},
    {"CrLineEnds", [](auto &r) { for (auto &x : r) x += '\r'; }, "1:45", "a CR before the line feed"},
    // A CR in a record of the writer's length is a fault of the field.
    {"StrayCr", [](auto &r) { r[8][20] = '\r'; }, "9:19", "field 2 \"  \\x0D       320.\": it holds more than one item"},
    {"ShortRecord", [](auto &r) { r[8].pop_back(); }, "9:88", "a data record of 87 characters; it has 88"},
    {"LongRecord", [](auto &r) { r[8] += ' '; }, "9:89", "a data record of 89 characters; it has 88"},
    {"GroupRecordCount", [](auto &r) { r.erase(r.begin() + 11); }, "11:1",
     "group 312 has 1 record where group 311 has 2"},
    {"HeaderRecordOneMore", [](auto &r) { r.insert(r.begin() + 7, r[6]); }, "8:1",
     "a kind-3 header block has 2 data records (302, 303); this is one more"},
    {"DataOutsideABlock", [](auto &r) { r.insert(r.begin(), r[2]); }, "1:1", "a data record outside a block"},
    {"TableEndsEarly", [](auto &r) { r.erase(r.begin() + 18, r.begin() + 20); }, "8:1",
     "the kind-31 table block ends after 5 of its 6 groups"},
    {"HeaderEndsEarly", [](auto &r) { r.erase(r.begin() + 3); }, "1:1",
     "the kind-2 header block ends after 2 of its 3 data records"},
    {"SeparatorNotBlank", [](auto &r) { r[7].assign(1, 'x'); }, "8:1", "a 1-character record is a separator and holds one blank"},
    {"HeaderFieldAlwaysUndefined", [](auto &r) { r[3].replace(18, 14, "            1."); }, "4:19",
     "field 2 of a 205 record is always undefined"},
    {"CountNotWhole", [](auto &r) { r[5].replace(4, 14, "  4.5000000000"); }, "6:5",
     "field 1 holds the block's count, a whole number"},
    // Every field a header kind leaves undefined, and the thousandths that
    // no value (or no pair of values) gives.
    {"Header202FieldFive", [](auto &r) { r[1].replace(60, 14, "            1."); }, "2:61",
     "field 5 of a 202 record is always undefined"},
    {"Header204FieldSix", [](auto &r) { r[2].replace(74, 14, "            1."); }, "3:75",
     "field 6 of a 204 record is always undefined"},
    {"Header302FieldTwo", [](auto &r) { r[5].replace(18, 14, "            1."); }, "6:19",
     "field 2 of a 302 record is always undefined"},
    {"Header303FieldThree", [](auto &r) { r[6].replace(32, 14, "            1."); }, "7:33",
     "field 3 of a 303 record is always undefined"},
    {"ThousandthOutOfReach", [](auto &r) { r[6].replace(4, 14, " 0.1234568E+14"); }, "7:5",
     "no value gives this field"},
    {"DifferenceOutOfReach", [](auto &r) { r[2].replace(32, 28, "-0.4503600E+13  0.0000010010"); }, "3:47",
     "fields 3 and 4 are 0.001 x VALS(3) and 0.001 x (VALS(3) - VALS(7)); no two values give these texts"},
    {"ScaledFieldOutOfReach", [](auto &r) { r[12].replace(4, 14, " 0.1234568E+14"); }, "13:5",
     "no value of a scaled group gives this field"},
    {"GroupTwoEmptyYetTwoRecords",
     [](auto &r) {
       for (int i : {10, 11}) r[i] = r[i].substr(0, 4) + undefined_fields();
     },
     "8:1", "the writer makes no kind-31 block with these records"},
};

// Damage that once read as something else: each is one finding that says
// what happened, and the blocks around it are read as they stand.
const Fault MISREAD[] = {
    {"MissingSeparator", [](auto &r) { r.erase(r.begin() + 20); }, "21:1",
     "group 321 begins a new table block, but no separator record (one blank) stands before it"},
    {"SeparatorAfterHeaderMissing", [](auto &r) { r.erase(r.begin() + 7); }, "8:1",
     "group 311 begins a new table block, but no separator record (one blank) stands before it"},
    {"HeaderBlanksStripped", [](auto &r) { r[0].erase(r[0].find_last_not_of(' ') + 1); }, "1:1",
     "a header record of 18 characters; it has 44, its label and the 40-character name (were its trailing "
     "blanks stripped?)"},
    {"SeparatorBlankStripped", [](auto &r) { r[20].clear(); }, "21:1",
     "an empty record: the writer writes none, and a separator holds one blank (was it stripped?)"},
    {"ContinuationDeleted", [](auto &r) { r.erase(r.begin() + 13); }, "13:1",
     "group 313 has 1 record where group 311 has 2; every group of a block has the same number of records"},
    {"CrOnlyLineEnds",
     [](auto &r) {
       std::string all;
       for (const auto &x : r) all += x + '\r';
       r.assign(1, all);
     },
     "1:45", "a CR inside a record: records that end in a CR alone are not the writer's"},
};

// The sample file with the fault seeded, written into the scratch folder.
std::string seeded_sample(const Scratch &s, const Fault &f) {
  std::vector<std::string> records = split_lines(sample_file());
  f.seed(records);
  spit(s / "sample.psf", join_lines(records));
  return (s / "sample.psf").string();
}

class SeededFault : public testing::TestWithParam<Fault> {};

TEST_P(SeededFault, IsReportedWhereItIs) {
  const Fault &f = GetParam();
  Scratch s;
  const std::string path = seeded_sample(s, f);

  const Outcome text = run_tool({"psf", "check", path});
  EXPECT_EQ(text.code, 1) << text.err;
  const std::vector<std::string> found = split_lines(text.out);
  ASSERT_FALSE(found.empty());
  const std::string expected = path + ":" + f.where + ": ";
  EXPECT_EQ(found[0].substr(0, expected.size()), expected) << text.out;
  EXPECT_NE(found[0].find(f.message), std::string::npos) << text.out;

  // The JSON list holds the same findings, field by field.
  const Outcome json = run_tool({"psf", "check", "--json", path});
  EXPECT_EQ(json.code, 1);
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const nlohmann::json &x = list[i];
    EXPECT_EQ(x.size(), 4u);
    EXPECT_EQ(x["file"].get<std::string>() + ":" + std::to_string(x["line"].get<int>()) + ":" +
                  std::to_string(x["column"].get<int>()) + ": " + x["message"].get<std::string>(),
              found[i]);
  }

  // show refuses the file, names the finding and prints nothing.
  const Outcome show = run_tool({"psf", "show", "--json", path});
  EXPECT_EQ(show.code, 1);
  EXPECT_EQ(show.out, "");
  EXPECT_NE(show.err.find(found[0]), std::string::npos) << show.err;
}

INSTANTIATE_TEST_SUITE_P(Sample, SeededFault, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<Fault> &i) { return std::string(i.param.name); });

class Misread : public testing::TestWithParam<Fault> {};

TEST_P(Misread, IsOneFindingSayingWhatHappened) {
  const Fault &f = GetParam();
  Scratch s;
  const std::string path = seeded_sample(s, f);
  const Outcome r = run_tool({"psf", "check", path});
  EXPECT_EQ(r.code, 1) << r.err;
  const std::vector<std::string> found = split_lines(r.out);
  ASSERT_EQ(found.size(), 1u) << r.out;
  EXPECT_EQ(found[0].rfind(path + ":" + f.where + ": ", 0), 0u) << found[0];
  EXPECT_NE(found[0].find(f.message), std::string::npos) << found[0];
}

INSTANTIATE_TEST_SUITE_P(Sample, Misread, testing::ValuesIn(MISREAD),
                         [](const testing::TestParamInfo<Fault> &i) { return std::string(i.param.name); });

TEST(SeededFault, CrLineEndsAreReportedOncePerFile) {
  Scratch s;
  std::vector<std::string> records = split_lines(sample_file());
  for (auto &r : records) r += '\r';
  spit(s / "a.psf", join_lines(records));
  spit(s / "b.psf", join_lines(records));
  const Outcome r = run_tool({"psf", "check", (s / "a.psf").string(), (s / "b.psf").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(split_lines(r.out).size(), 2u) << r.out;
}

// ------------------------------------------------------ field texts

struct FieldCase {
  const char *text;    // 14 characters
  const char *reason;  // nullptr: a text the rule makes
};

// Each text stands as value 1 of group 1 of a kind-31 block of n = 1.
const FieldCase FIELD_CASES[] = {
    {"  9.9990000000", nullptr},  // 9.999 itself is not above 9.999
    {"   9.999000000", nullptr},  // just above 9.999: nine decimals, same digits
    {" 0.1000000E+12", nullptr},  // 99999999999.5
    {"  99999999999.", nullptr},
    {" 0.1000000E-05", nullptr},  // 1e-6 is not above 1e-6
    {" 0.1000000E-09", nullptr},  // 1e-10 is just not whole
    {"  2.0000000001", nullptr},
    {"  12.000000000", nullptr},  // 12 + 3e-10: not whole, rounds to 12.000000000
    {"            0.", nullptr},
    {"           -0.", nullptr},  // -5e-11 is whole and keeps its sign
    {"-0.1234568+100", nullptr},
    {"-0.9223372E+19", nullptr},  // just beyond the 64-bit range: not whole
    {"**************", nullptr},
    {"           NaN", nullptr},
    {"     -Infinity", nullptr},
    {"  2.0000000000", "a whole number is written with a point and no decimals"},
    {" -0.0000000000", "a whole number is written with a point and no decimals"},
    {"   2.500000000", "it has 9 decimals where a number of this size gets 10"},
    {"  9.9989999999", nullptr},
    {"   9.998000000", "it has 9 decimals where a number of this size gets 10"},
    {"           2.5", "it has 1 decimal where a number of this size gets 10"},
    {" 0.1234568E+02", "a number of this size is written in fixed notation"},
    {" 0.0000005000 ", "it is not right-aligned"},
    {"  0.0000005000", "a number of this size is written in scientific notation"},
    {" 0.1234568+100", "the rule writes this value as undefined"},  // above 1e15
    {" 0.0234568E+12", "scientific notation is 0.ddddddd with 7 digits"},
    {" 0.1234568E+5 ", "it is not right-aligned"},
    {" 0.1234568+099", "an exponent of two digits is written E+dd"},
    {"          012.", "a leading zero"},
    {"            12", "a number without its decimal point"},
    {"      Infinity", "it is not a number in the rule's notation"},
    {"              ", "it is blank"},
    {"   1 2.0000000", "it holds more than one item"},
    {"     **.******", "asterisks belong only to the undefined field"},
};

TEST(FieldText, AcceptedExactlyWhenTheRuleCanWriteIt) {
  const std::string undefined = std::string(13, ' ') + "*";
  auto record = [&](const std::string &code, const std::string &first) {
    std::string r = code + " " + first;
    for (int k = 1; k < 6; ++k) r += undefined;
    return r;
  };
  std::vector<std::string> records;
  std::vector<const FieldCase *> at_line(1);
  for (const FieldCase &c : FIELD_CASES) {
    const std::string text = c.text;
    ASSERT_EQ(text.size(), 14u) << text;
    records.push_back(" ");
    at_line.push_back(nullptr);
    records.push_back(record("311", text));
    at_line.push_back(&c);
    records.push_back(record("312", "            1."));
    at_line.push_back(nullptr);
    for (const char *code : {"313", "314", "315", "316"}) {
      records.push_back(record(code, undefined));
      at_line.push_back(nullptr);
    }
  }
  Scratch s;
  spit(s / "fields.psf", join_lines(records));
  const Outcome r = run_tool({"psf", "check", "--json", "--max-findings", "0", (s / "fields.psf").string()});
  const nlohmann::json list = nlohmann::json::parse(r.out);
  std::vector<std::string> reported(at_line.size());
  for (const auto &x : list) {
    const auto line = x["line"].get<std::size_t>();
    ASSERT_LT(line, at_line.size());
    ASSERT_NE(at_line[line], nullptr) << "finding on a fixture line: " << x.dump();
    EXPECT_EQ(x["column"], 5) << x.dump();
    reported[line] = x["message"].get<std::string>();
  }
  for (std::size_t line = 1; line < at_line.size(); ++line) {
    const FieldCase *c = at_line[line];
    if (c == nullptr) continue;
    SCOPED_TRACE(std::string("[") + c->text + "]");
    if (c->reason == nullptr) {
      EXPECT_EQ(reported[line], "");
    } else {
      EXPECT_NE(reported[line].find(c->reason), std::string::npos) << reported[line];
      EXPECT_EQ(reported[line].rfind(std::string("field 1 \"") + c->text + "\": ", 0), 0u) << reported[line];
    }
  }
}

// ------------------------------------------------------ show

TEST(PsfShow, SampleTextAndJsonMatchGolden) {
  Scratch s;
  spit(s / "sample.psf", sample_file());
  const std::string path = (s / "sample.psf").string();
  const Outcome text = run_tool({"psf", "show", path});
  ASSERT_EQ(text.code, 0) << text.err;
  const std::string shown = text.out.substr(text.out.find('\n') + 1);  // past the line naming the scratch file
  expect_golden(shown, "psf_show_sample.txt");
  const Outcome json = run_tool({"psf", "show", "--json", path});
  ASSERT_EQ(json.code, 0) << json.err;
  expect_golden(json.out, "psf_show_sample.json");
}

TEST(PsfShow, UnscaledShowsTheScaledGroupsAsTheFileHoldsThem) {
  Scratch s;
  spit(s / "sample.psf", sample_file());
  const std::string path = (s / "sample.psf").string();
  const auto plain = nlohmann::json::parse(run_tool({"psf", "show", "--json", path}).out);
  const auto unscaled = nlohmann::json::parse(run_tool({"psf", "show", "--json", "--unscaled", path}).out);
  ASSERT_EQ(plain["blocks"].size(), unscaled["blocks"].size());
  // Block 3 is of kind 31, n = 11: groups 3 and 5 are scaled.
  const auto &p = plain["blocks"][2], &u = unscaled["blocks"][2];
  ASSERT_EQ(p["kind"], 31);
  for (int i = 0; i < 66; ++i) {
    const int g = i / 11 + 1;
    const double v = p["values"][i].get<double>();
    EXPECT_EQ(u["values"][i].get<double>(), g == 3 || g == 5 ? v * 0.001 : v) << "value " << i + 1;
  }
  EXPECT_EQ(p["values"][22], 2010.0);  // 313's first field, 2.0100000000
  // Header blocks are left as they are.
  EXPECT_EQ(plain["blocks"][0], unscaled["blocks"][0]);
}

// A file of two streams, as the writer makes it happily: each header under
// its own name comes back.
TEST(PsfShow, HeadersUnderOtherNamesComeBack) {
  Scratch s;
  std::vector<std::string> renamed = split_lines(sample_file());
  renamed[4].replace(4, 5, "Other");
  const std::vector<std::string> kind3(renamed.begin() + 4, renamed.begin() + 7);
  renamed.insert(renamed.end(), kind3.begin(), kind3.end());
  renamed.push_back(renamed[0].substr(0, 4) + std::string(40, ' '));  // an unnamed stream
  renamed.insert(renamed.end(), renamed.begin() + 1, renamed.begin() + 4);
  spit(s / "names.psf", join_lines(renamed));
  expect_clean_round_trip(s, s / "names.psf");
  const auto doc = nlohmann::json::parse(run_tool({"psf", "show", "--json", (s / "names.psf").string()}).out);
  EXPECT_EQ(doc["name"], "My stream name");
  EXPECT_FALSE(doc["blocks"][0].contains("name"));
  EXPECT_EQ(doc["blocks"][1]["name"], "Otherream name");
  EXPECT_FALSE(doc["blocks"][2].contains("name"));  // a table block has none
  EXPECT_EQ(doc["blocks"][6]["name"], "Otherream name");
  EXPECT_EQ(doc["blocks"][7]["name"], "");
}

TEST(PsfShow, WhatABlockListCannotHoldIsRefused) {
  Scratch s;
  std::vector<std::string> records = split_lines(sample_file());
  // A name byte that psf write refuses.
  std::vector<std::string> tab = records;
  tab[0][8] = '\t';
  spit(s / "tab.psf", join_lines(tab));
  EXPECT_EQ(run_tool({"psf", "check", (s / "tab.psf").string()}).code, 0);
  const Outcome names = run_tool({"psf", "show", "--json", (s / "tab.psf").string()});
  EXPECT_EQ(names.code, 1);
  EXPECT_EQ(names.out, "");
  EXPECT_NE(names.err.find("the block of line 1: the name holds \\x09 at column 9"), std::string::npos)
      << names.err;
  // In the words psf write would refuse the name with.
  EXPECT_NE(names.err.find(std::string(vornel::words::name_ascii)), std::string::npos) << names.err;
  // NaN is a field the writer makes, but JSON has no NaN.
  std::vector<std::string> nan = records;
  nan[8].replace(4, 14, "           NaN");
  spit(s / "nan.psf", join_lines(nan));
  EXPECT_EQ(run_tool({"psf", "check", (s / "nan.psf").string()}).code, 0);
  const Outcome json = run_tool({"psf", "show", "--json", (s / "nan.psf").string()});
  EXPECT_EQ(json.code, 1);
  EXPECT_EQ(json.out, "");
  EXPECT_NE(json.err.find("the block of line 8: value 1 is nan, which a JSON block list cannot hold"),
            std::string::npos)
      << json.err;
  const Outcome text = run_tool({"psf", "show", (s / "nan.psf").string()});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("  311 nan 320"), std::string::npos) << text.out;
}

// ------------------------------------------------------ bad input

TEST(BadInput, UnreadableFilesAreErrorsAndPrintNothing) {
  Scratch s;
  spit(s / "sample.psf", sample_file());
  const std::string good = (s / "sample.psf").string();
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"psf", "check", (s / "missing.psf").string()}, "missing.psf: cannot open: No such file or directory"},
      {{"psf", "check", "--json", good, (s / "missing.psf").string()}, "missing.psf: cannot open"},
      {{"psf", "check", (s / "").string()}, ": is a directory, not a property file"},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool(c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A report that cannot be written is a failed write, not a clean file
  // nor bad use of the command line.
  const Outcome full = run_tool({"psf", "check", good}, RunOptions{{}, "/dev/full"});
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.err.find("standard output: write failed"), std::string::npos) << full.err;
  const Outcome show = run_tool({"psf", "show", (s / "missing.psf").string()});
  EXPECT_EQ(show.code, 1);
  EXPECT_EQ(show.out, "");
  EXPECT_NE(show.err.find("missing.psf: cannot open"), std::string::npos) << show.err;
}

TEST(BadInput, ContentThatIsNoPropertyFileIsOneClearFinding) {
  Scratch s;
  std::string binary = sample_file();
  binary[100] = '\0';
  spit(s / "binary.psf", binary);
  spit(s / "empty.psf", "");
  std::string cut = sample_file();
  cut.resize(cut.size() - 50);  // inside the last record
  spit(s / "cut.psf", cut);
  const struct {
    const char *file;
    std::vector<std::string> expected;
  } cases[] = {
      {"binary.psf", {"2:56: a NUL byte: this is a binary file, not a property file"}},
      {"empty.psf", {"1:1: the file is empty: a property file holds at least one block"}},
      {"cut.psf",
       {"65:40: the last record has no line feed: the file ends inside a record",
        "65:40: a data record of 39 characters; it has 88"}},
  };
  for (const auto &c : cases) {
    const std::string path = (s / c.file).string();
    const Outcome r = run_tool({"psf", "check", path});
    EXPECT_EQ(r.code, 1) << c.file;
    std::vector<std::string> expected;
    for (const std::string &e : c.expected) expected.push_back(path + ":" + e);
    EXPECT_EQ(split_lines(r.out), expected);
  }
}

TEST(BadInput, GarbageStopsAtTheFindingLimit) {
  Scratch s;
  std::mt19937_64 rng(7);
  const std::string alphabet = " 0123456789.*-+EABC\n";
  std::string garbage(10 * 1000 * 1000, ' ');
  for (char &c : garbage) c = alphabet[rng() % alphabet.size()];
  spit(s / "garbage.psf", garbage);
  const std::string path = (s / "garbage.psf").string();
  const Outcome limited = run_tool({"psf", "check", "--json", path});
  EXPECT_EQ(limited.code, 1);
  const nlohmann::json list = nlohmann::json::parse(limited.out);
  ASSERT_EQ(list.size(), 101u);
  EXPECT_EQ(list.back()["message"],
            "more than 100 findings: the rest of the file is not checked (--max-findings 0 lists all)");
  const Outcome few = run_tool({"psf", "check", "--max-findings", "3", path});
  EXPECT_EQ(split_lines(few.out).size(), 4u);
}

// Whatever the input, the reader's memory stays small: an endless device,
// and millions of findings listed without limit.
TEST(BadInput, ReadInBoundedMemory) {
  RunOptions bounded;
  bounded.address_space = std::size_t{128} << 20;
  for (const char *command : {"check", "show"}) {
    const Outcome zero = run_tool({"psf", command, "/dev/zero"}, bounded);
    EXPECT_EQ(zero.code, 1) << zero.err;
    EXPECT_NE((zero.out + zero.err).find("/dev/zero:1:1: a NUL byte"), std::string::npos) << zero.out << zero.err;
  }
  Scratch s;
  spit(s / "empty-lines.psf", std::string(std::size_t{1} << 20, '\n'));
  RunOptions quiet = bounded;
  quiet.stdout_path = "/dev/null";
  const Outcome all = run_tool({"psf", "check", "--max-findings", "0", (s / "empty-lines.psf").string()}, quiet);
  EXPECT_EQ(all.code, 1);
  EXPECT_EQ(all.err, "vornel: 1048576 findings in 1 of 1 file\n");
  // Lines of no known shape inside a block, every one a finding.
  std::string inside = split_lines(sample_file())[0] + "\n";
  for (int i = 0; i < (1 << 18); ++i) inside += "xx\n";
  spit(s / "inside.psf", inside);
  const Outcome in_block = run_tool({"psf", "check", "--max-findings", "0", (s / "inside.psf").string()}, quiet);
  EXPECT_EQ(in_block.code, 1);
  EXPECT_EQ(in_block.err, "vornel: 262144 findings in 1 of 1 file\n");
}

// show reads a regular file twice and anything else once, keeping it.
TEST(PsfShow, ReadsAPipeAsAFile) {
  Scratch s;
  spit(s / "sample.psf", sample_file());
  const Outcome file = run_tool({"psf", "show", "--json", (s / "sample.psf").string()});
  ASSERT_EQ(file.code, 0) << file.err;
  RunOptions piped;
  piped.stdin_text = &sample_file();
  const Outcome pipe = run_tool({"psf", "show", "--json", "/dev/stdin"}, piped);
  EXPECT_EQ(pipe.code, 0) << pipe.err;
  EXPECT_EQ(pipe.out, file.out);
}

TEST(BadInput, CleanFilesGiveOneSummaryLine) {
  Scratch s;
  spit(s / "a.psf", sample_file());
  spit(s / "b.psf", sample_file());
  const Outcome r = run_tool({"psf", "check", (s / "a.psf").string(), (s / "b.psf").string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "2 files, 130 records, 12 blocks: no findings\n");
  EXPECT_EQ(r.err, "");
  // One of each: the nouns agree with their counts.
  std::vector<std::string> header = split_lines(sample_file());
  header.resize(4);
  spit(s / "one.psf", join_lines(header));
  const Outcome one = run_tool({"psf", "check", (s / "one.psf").string()});
  EXPECT_EQ(one.out, "1 file, 4 records, 1 block: no findings\n");
  const Outcome shown = run_tool({"psf", "show", (s / "one.psf").string()});
  EXPECT_EQ(split_lines(shown.out).at(0), (s / "one.psf").string() + ": 4 records, 1 block");
}

}  // namespace
