// The property-file reader fed in pieces: whatever the sizes of the pieces,
// the findings and the blocks are those of the whole file at once. The
// pieces cut through CR LF pairs, long lines, NUL bytes and the last record.
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/psf_read.h"
#include "psf/uusamplepsf.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

namespace psf = vornel::tool::psf;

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

}  // namespace
