// The property-file reader fed in pieces: whatever the sizes of the pieces,
// the findings and the blocks are those of the whole file at once. The
// pieces cut through CR LF pairs, long lines, NUL bytes and the last record.
#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psfread/psf_read.h"
#include "psfread/psf_records.h"
#include "psf/uusamplepsf.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

namespace psf = vornel::psfread;

struct Collected : psf::ReadEvents {
  std::vector<std::string> seen;
  void finding(const psf::Finding &f) override {
    std::ostringstream s;
    s << f.line << ":" << f.column << ": " << f.message;
    seen.push_back(s.str());
  }
  void block(const psf::DecodedBlock &b) override {
    std::ostringstream s;
    s.precision(17);
    s << "block " << b.line << " kind " << b.kind << " n " << b.n << " name [" << b.name << "]";
    for (double v : b.values) s << " " << v;
    seen.push_back(s.str());
  }
};

// Reads bytes in pieces of the given sizes (cycled), the limit as psf check
// has it by default.
std::vector<std::string> read_in(const std::string &bytes, const std::vector<std::size_t> &sizes,
                                 std::int64_t limit = psf::DEFAULT_FINDING_LIMIT) {
  Collected c;
  psf::StreamReader r("f", limit, c);
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size() && !r.stopped(); ++k) {
    const std::size_t n = std::min(sizes[k % sizes.size()], bytes.size() - at);
    r.feed(bytes.data() + at, n);
    at += n;
  }
  r.finish();
  std::ostringstream s;
  s << r.records() << " records, " << r.blocks() << " blocks, " << r.findings() << " findings";
  c.seen.push_back(s.str());
  return c.seen;
}

void collect(void *ctx, const char *text, std::size_t length) {
  auto &s = *static_cast<std::string *>(ctx);
  s.append(text, length);
  s += '\n';
}

std::string sample() {
  std::string s;
  const std::int32_t unit = 30;
  vornel_unit_capture(unit, collect, &s);
  const std::int64_t nrow = 11;
  vornel::UUSAMPLEPSF(unit, nrow);
  vornel_unit_close(unit);
  return s;
}

TEST(PsfStream, PiecesOfAnySizeReadAsTheWhole) {
  std::string good = sample();
  ASSERT_GT(good.size(), 5000u);
  std::string crlf, cr_only, cut = good.substr(0, good.size() - 50), nul = good, damaged = good;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (char c : good) cr_only += c == '\n' ? '\r' : c;
  nul[3000] = '\0';
  damaged[700] = 'x';
  damaged.insert(1500, std::string(300, '7'));  // a long line
  damaged.erase(4000, 89);                        // a record gone
  std::mt19937_64 rng(5);
  std::string garbage(20000, ' ');
  const std::string alphabet = " 0123456789.*-+EABC\n\r";
  for (char &c : garbage) c = alphabet[rng() % alphabet.size()];
  for (const std::string *file : {&good, &crlf, &cr_only, &cut, &nul, &damaged, &garbage}) {
    const std::vector<std::string> whole = read_in(*file, {file->size()});
    for (const std::vector<std::size_t> &sizes :
         std::vector<std::vector<std::size_t>>{{1}, {2}, {3, 1, 88}, {89}, {4096}, {7, 45, 1, 1, 200}}) {
      EXPECT_EQ(read_in(*file, sizes), whole) << "pieces of " << sizes[0] << " bytes first";
    }
    // The unlimited listing agrees too.
    EXPECT_EQ(read_in(*file, {1}, 0), read_in(*file, {file->size()}, 0));
  }
}

// The pieces one after another.
std::string cat(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const std::string &p : pieces) s += p;
  return s;
}

// Lines far longer than what the reader keeps of a line (a data record):
// the length, a CR and a NUL past the kept part are still seen where they
// stand, in any pieces.
TEST(PsfStream, LinesLongerThanWhatIsKeptAreMeasuredWhole) {
  constexpr std::size_t KEEP = 2 * 88;  // twice what is kept
  struct Case {
    std::string bytes;
    std::vector<std::string> first;  // the leading findings, in order
  };
  // A group of five values: one record, its last field undefined.
  const std::string rec = [] {
    std::string r = "311 ";
    for (int f = 0; f < 5; ++f) r += "           10.";
    return r + "             *";
  }();
  const std::string others = [&] {
    std::string t;
    for (int g = 2; g <= 6; ++g) t += cat({"31", std::to_string(g), rec.substr(3), "\n"});
    return t;
  }();
  const Case CASES[] = {
      {cat({std::string(KEEP, 'x'), "\n"}),
       {"1:1: a record of 176 characters: the writer writes header records (44), separators (1) and data "
        "records (88)"}},
      {cat({std::string(KEEP + 1, 'x'), "\n"}), {"1:1: a record of 177 characters: the writer writes header records (44), "
                                           "separators (1) and data records (88)"}},
      {cat({std::string(KEEP, 'x'), "\r\n"}),
       {"1:1: a record of 176 characters: the writer writes header records (44), separators (1) and data "
        "records (88)",
        "1:177: a CR before the line feed: the writer ends records with a line feed alone (reported once per "
        "file)"}},
      {cat({std::string(KEEP + 24, 'x'), "\ryyyy\n"}),
       {"1:201: a CR inside a record: records that end in a CR alone are not the writer's, which ends each with "
        "a line feed (reported once per file)"}},
      {cat({std::string(KEEP + 124, 'x'), std::string(1, '\0'), "more"}),
       {"1:301: a NUL byte: this is a binary file, not a property file"}},
      {cat({" \n", rec, std::string(KEEP, '9'), "\n", others}),
       {"2:89: a data record of 264 characters; it has 88"}},
      {cat({" \n", rec, "\n", others.substr(0, others.size() - 1)}),
       {"7:89: the last record has no line feed: the file ends inside a record"}},
      {cat({" \n", rec, "\n", others}), {}},
  };
  for (const Case &c : CASES) {
    const std::vector<std::string> whole = read_in(c.bytes, {c.bytes.size()});
    std::vector<std::string> findings;
    for (const std::string &e : whole)
      if (e.rfind("block ", 0) != 0) findings.push_back(e);
    ASSERT_GE(findings.size(), c.first.size() + 1);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(findings[i], c.first[i]);
    if (c.first.empty()) {
      EXPECT_EQ(whole.back(), "7 records, 1 blocks, 0 findings");
    }
    for (const std::vector<std::size_t> &sizes :
         std::vector<std::vector<std::size_t>>{{1}, {KEEP}, {KEEP - 1}, {KEEP + 1}, {88, 89}, {200, 1}})
      EXPECT_EQ(read_in(c.bytes, sizes), whole) << "pieces of " << sizes[0] << " bytes first";
  }
}

// What the reader keeps of a line is all that any finding or decoded value
// needs: a data record, read whole also where a CR before its line feed
// makes the line one longer than what is kept, and every field of it
// decoded; one character less and the asterisk of field 6 would be cut.
TEST(PsfStream, ARecordWithACrIsReadWholeAtTheEdgeOfWhatIsKept) {
  static_assert(psf::LineSplitter::KEEP == 88);
  std::string block = " \r\n";
  for (int g = 1; g <= 6; ++g) {
    std::string r = "31" + std::to_string(g) + " ";
    for (int f = 1; f <= 5; ++f) r += "           " + std::to_string(f) + "0.";
    block += r + "             *\r\n";
  }
  const std::vector<std::string> got = read_in(block, {1});
  const std::vector<std::string> want = {
      "block 1 kind 31 n 5 name [] 10 20 30 40 50 10 20 30 40 50 10000 20000 30000 40000 50000 10 20 30 40 50 "
      "10000 20000 30000 40000 50000 10 20 30 40 50",
      "1:2: a CR before the line feed: the writer ends records with a line feed alone (reported once per file)",
      "7 records, 1 blocks, 1 findings"};
  EXPECT_EQ(got, want);
  for (const std::vector<std::size_t> &sizes : std::vector<std::vector<std::size_t>>{{88}, {89}, {90}, {87, 1}})
    EXPECT_EQ(read_in(block, sizes), got) << "pieces of " << sizes[0] << " bytes first";
}

// Findings on the first line of a block are held until the block closes,
// so that a block's own finding there (column 1, found when the file ends
// inside it) comes before a later column of that line found at once.
TEST(PsfStream, FindingsOnTheFirstLineOfABlockThatTheFileEndsComeInColumnOrder) {
  const std::string cr = "a CR before the line feed: the writer ends records with a line feed alone (reported once per "
                         "file)";
  struct Case {
    std::string bytes;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"201 " + std::string(40, 'N') + "\r\n",
       {"1:1: the kind-2 header block ends after 0 of its 3 data records", "1:45: " + cr}},
      {" \r\n311 " + std::string(84, ' ') + "\n",
       {"1:1: the kind-31 table block ends after 1 of its 6 groups", "1:2: " + cr}},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> got = read_in(c.bytes, {1});
    ASSERT_GE(got.size(), c.findings.size());
    for (std::size_t i = 0; i < c.findings.size(); ++i) EXPECT_EQ(got[i], c.findings[i]) << c.bytes;
    EXPECT_EQ(read_in(c.bytes, {c.bytes.size()}), got);
  }
}

// Several findings on one block come out in line and then column order,
// however they are found: a field's at once, a group's length when the
// next group begins, the block's own when it closes short.
TEST(PsfStream, FindingsOfOneBlockComeInLineAndColumnOrder) {
  std::string rec = "311 ";
  for (int f = 0; f < 6; ++f) rec += "           10.";
  std::string bad = rec;
  bad.replace(4 + 14, 14, "         1.5.5");  // field 2 is no number
  std::string file = " \n";
  file += rec + "\n";
  file += "311B" + bad.substr(4) + "\n";  // mark B on record 2, field 2 bad
  file += "312 " + rec.substr(4) + "\n";  // one record where group 311 has two
  file += "313 " + rec.substr(4) + "\n";
  const std::vector<std::string> got = read_in(file, {1});
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].substr(0, 4), "1:1:");
  EXPECT_NE(got[0].find("the kind-31 table block ends after 3 of its 6 groups"), std::string::npos) << got[0];
  EXPECT_EQ(got[1], "3:4: continuation mark 'B' on record 2 of group 311, where it is 'A'");
  EXPECT_EQ(got[2].substr(0, 15), "3:19: field 2 \"") << got[2];
  EXPECT_EQ(got[3].substr(0, 4), "4:1:");
  EXPECT_NE(got[3].find("group 312 has 1 record where group 311 has 2"), std::string::npos) << got[3];
  EXPECT_NE(got[4].find("group 313 has 1 record"), std::string::npos) << got[4];
  EXPECT_EQ(got[5], "5 records, 0 blocks, 5 findings");
}

}  // namespace
