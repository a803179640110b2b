// The sample property file: the golden file for NROW = 11 and the outcomes
// at the ends of the NROW range.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "psf/uusamplepsf.h"
#include "psf_capture.h"
#include "vornel/units.h"

namespace {

using psftest::Capture;
using Records = std::vector<std::string>;
constexpr std::int32_t UNIT = 23;

Records sample(std::int64_t nrow) {
  Capture cap(UNIT);
  vornel::UUSAMPLEPSF(UNIT, nrow);
  return cap.records;
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Records of the table block that starts with a code, up to the next
// separator.
Records block(const Records &r, const std::string &code) {
  Records out;
  bool in = false;
  for (const std::string &rec : r) {
    if (rec == " ") {
      if (in) break;
      continue;
    }
    if (rec.compare(0, 3, code) == 0) in = true;
    if (in) out.push_back(rec);
  }
  return out;
}

// Written to a file unit, the sample must equal the reviewed golden file
// byte for byte (line feeds included).
TEST(SamplePsf, GoldenFileForElevenRows) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_sample_nrow11.psf";
  ASSERT_EQ(vornel_unit_open(UNIT, path.c_str(), 0), 0);
  vornel::UUSAMPLEPSF(UNIT, 11);
  ASSERT_EQ(vornel_unit_close(UNIT), 0);
  EXPECT_EQ(vornel_unit_failures(UNIT), 0);
  const std::string golden = slurp(PSF_GOLDEN);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(slurp(path), golden);
}

TEST(SamplePsf, BlockOrderAndCounts) {
  const Records r = sample(11);
  // (2, 4) three data records, (3, 4) two, then 31, 32, 33, 34 with
  // N = 11, 11, 8, 8: two records per group.
  ASSERT_EQ(r.size(), 4u + 3u + (1 + 12) + (1 + 20) + (1 + 10) + (1 + 12));
  EXPECT_EQ(r[0].substr(0, 4), "201 ");
  EXPECT_EQ(r[4].substr(0, 4), "301 ");
  EXPECT_EQ(r[6].substr(0, 18), "303   123.45600000");
  EXPECT_EQ(block(r, "331")[0].substr(0, 18), "331           340.");
}

TEST(SamplePsf, TwentyFourRowsFillEveryGroup) {
  const Records r = sample(24);
  const Records b32 = block(r, "321");
  ASSERT_EQ(b32.size(), 40u);
  EXPECT_EQ(b32.back(), "330C  0.1900000000  0.2000000000  0.2100000000  0.2200000000  "
                        "0.2300000000  0.2400000000");
  const Records b33 = block(r, "331");
  ASSERT_EQ(b33.size(), 20u);  // N = 21: four records per group
  EXPECT_EQ(b33[3], "331C          520.          530.          540.             *             *"
                    "             *");
}

TEST(SamplePsf, FourRowsLeaveOneRowOfKind33) {
  const Records b33 = block(sample(4), "331");
  const Records want = {
      "331           340.             *             *             *             *             *",
      "332           940.             *             *             *             *             *",
      "333   2.0400000000             *             *             *             *             *",
      "334   0.0400000000             *             *             *             *             *",
      "335   0.0000400000             *             *             *             *             *",
  };
  EXPECT_EQ(b33, want);
}

TEST(SamplePsf, RowsOutsideFourToTwentyFourWriteNothing) {
  for (std::int64_t nrow : {-1, 0, 3, 25, 240})
    EXPECT_TRUE(sample(nrow).empty()) << nrow;
}

TEST(SamplePsf, RepeatedCallsWriteTheSameFile) {
  const Records a = sample(11);
  sample(24);
  EXPECT_EQ(sample(11), a);
}

}  // namespace

namespace {

// Overlapping sample files, each thread on a unit of its own and a row
// count of its own, come out as each does alone.
TEST(SamplePsf, OverlappingCallsWriteWhatEachWritesAlone) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 100;
  Records alone[THREADS];
  for (int t = 0; t < THREADS; ++t) alone[t] = sample(4 + 2 * t);
  Records got[THREADS];
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t, &got] {
      std::int32_t unit = -1;
      if (vornel_unit_capture_free(60, psftest::keep, &got[t], &unit) != 0) return;
      for (int r = 0; r < ROUNDS; ++r) vornel::UUSAMPLEPSF(unit, 4 + 2 * t);
      vornel_unit_close(unit);
    });
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < THREADS; ++t) {
    Records want;
    for (int r = 0; r < ROUNDS; ++r) want.insert(want.end(), alone[t].begin(), alone[t].end());
    EXPECT_TRUE(got[t] == want) << "thread " << t;
  }
}

}  // namespace
