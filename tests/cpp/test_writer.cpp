// vornel::psf_writer: the records of every block kind as the routine writes
// them, the unit it owns, the failures it reports and what it refuses.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vornel/vornel.hpp"

namespace {

using Records = std::vector<std::string>;
constexpr double U = vornel::undefined;

void keep(void *ctx, const char *text, std::size_t length) {
  static_cast<Records *>(ctx)->emplace_back(text, length);
}

// The records of one UUWRITEPSF call made directly, through a raw capture.
Records raw_block(std::int64_t kind, std::int64_t n, const std::vector<double> &vals,
                  const std::string &name) {
  constexpr std::int32_t unit = 49;
  Records out;
  vornel_unit_capture(unit, keep, &out);
  std::string padded = name;
  padded.resize(40, ' ');
  UUWRITEPSF(&kind, &unit, &n, vals.empty() ? &U : vals.data(), padded.data());
  vornel_unit_close(unit);
  return out;
}

vornel::psf_writer capture_into(Records &records, std::int32_t unit = 41) {
  return vornel::psf_writer(unit, [&records](std::string_view r) { records.emplace_back(r); });
}

std::vector<double> numbered(std::size_t count) {
  std::vector<double> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = 1000.0 + static_cast<double>(i) * 7.5;
  return v;
}

std::string slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path scratch(const std::string &name) {
  return std::filesystem::temp_directory_path() /
         ("vornel-cpp-" + std::to_string(getpid()) + "-" + name);
}

TEST(Writer, EveryBlockKindWritesWhatTheRoutineWrites) {
  Records got;
  {
    vornel::psf_writer out = capture_into(got);
    const std::vector<double> header = numbered(10);
    out.header_2("My stream name", 4, header);
    out.header_3("My stream name", 7, header);
    out.table_31(11, numbered(6 * 11));
    out.table_32(3, numbered(10 * 3));
    out.table_33(24, numbered(5 * 24));
    out.table_34(0, {});
    out.close();
  }
  Records want;
  for (const Records &r :
       {raw_block(2, 4, numbered(10), "My stream name"), raw_block(3, 7, numbered(10), "My stream name"),
        raw_block(31, 11, numbered(66), ""), raw_block(32, 3, numbered(30), ""),
        raw_block(33, 24, numbered(120), ""), raw_block(34, 0, {}, "")}) {
    want.insert(want.end(), r.begin(), r.end());
  }
  EXPECT_EQ(got, want);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], "201 My stream name                          ");
}

// Header values the host leaves out are undefined, as the host would pass
// them to the routine.
TEST(Writer, MissingHeaderValuesAreUndefined) {
  Records got;
  vornel::psf_writer out = capture_into(got);
  out.header_3("My stream", 4, std::array{123456.0});
  out.header_2("", -2, std::array{10.0, 20.0, 30.0});
  out.close();
  Records want = raw_block(3, 4, {123456.0, U, U, U, U, U, U, U, U, U}, "My stream");
  const Records two = raw_block(2, -2, {10.0, 20.0, 30.0, U, U, U, U, U, U, U}, "");
  want.insert(want.end(), two.begin(), two.end());
  EXPECT_EQ(got, want);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[2], "303   123.45600000             *             *             *             *             *");
}

TEST(Writer, WriteByKindNumberIsTheMethodOfThatKind) {
  Records by_kind, by_method;
  {
    vornel::psf_writer a = capture_into(by_kind, 41);
    vornel::psf_writer b = capture_into(by_method, 42);
    a.write(vornel::block_kind::header_2, 4, numbered(10), "name");
    b.header_2("name", 4, numbered(10));
    a.write(vornel::block_kind::table_33, 2, numbered(10), "ignored by tables");
    b.table_33(2, numbered(10));
  }
  EXPECT_EQ(by_kind, by_method);
  EXPECT_EQ(by_kind.size(), 4u + 1u + 5u);
}

TEST(Writer, FileIsCompleteWhenTheWriterGoesOutOfScope) {
  const auto path = scratch("scope.psf");
  {
    vornel::psf_writer out(43, path.string());
    out.header_3("first", 1, std::array{1000.0});
  }
  {
    vornel::psf_writer out(43, path.string(), /*append=*/true);
    out.header_3("second", 2, std::array{2000.0});
  }
  std::string want;
  for (const std::string &r : raw_block(3, 1, {1000.0}, "first")) want += r + "\n";
  for (const std::string &r : raw_block(3, 2, {2000.0}, "second")) want += r + "\n";
  EXPECT_EQ(slurp(path), want);
  std::filesystem::remove(path);
  // The unit is free again.
  EXPECT_EQ(vornel_unit_flush(43), EBADF);
}

TEST(Writer, CloseReportsRecordsThatDidNotReachTheFile) {
  vornel::psf_writer out(44, "/dev/full");
  out.table_31(2, numbered(12));
  try {
    out.close();
    FAIL() << "a full disk went unreported";
  } catch (const vornel::write_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    EXPECT_EQ(e.failed_records(), 7);  // the separator and one record per group
    EXPECT_EQ(std::string(e.what()), "/dev/full: 7 records could not be written (" +
                                         std::generic_category().message(ENOSPC) + ")");
  }
  EXPECT_FALSE(out.is_open());
  EXPECT_NO_THROW(out.close());  // once reported, the writer is closed
}

// Standard output stays connected from one writer to the next, so a writer
// reports the records lost while it wrote, not those of an earlier one.
// A unit stops writing at its first failed record (so that later blocks
// never follow a part record): a second writer on standard output loses
// its records too, and reports its own losses, not the first writer's.
TEST(Writer, StandardOutputReportsOnlyItsOwnLosses) {
  const auto path = scratch("stdout.psf");
  std::fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  const auto redirect = [](const char *file) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    ::close(fd);
  };
  std::string lost, lost_again;
  redirect("/dev/full");
  try {
    vornel::psf_writer out(vornel::standard_output);
    out.header_3("lost", 1, {});
    out.close();
  } catch (const vornel::write_error &e) {
    lost = e.what();
  }
  redirect(path.c_str());
  try {
    vornel::psf_writer out(vornel::standard_output);
    out.header_3("kept", 1, {});
    out.close();
  } catch (const vornel::write_error &e) {
    lost_again = e.what();
  }
  dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(lost.rfind("standard output: 3 records could not be written", 0), 0u) << lost;
  EXPECT_EQ(lost_again.rfind("standard output: 3 records could not be written", 0), 0u) << lost_again;
  EXPECT_EQ(slurp(path), "");
  // Closed and connected again, the unit writes.
  ASSERT_EQ(vornel_unit_close(6), ENOSPC);
  {
    vornel::psf_writer out(6, path);
    out.header_3("kept", 1, {});
    out.close();
  }
  std::string want;
  for (const std::string &r : raw_block(3, 1, {}, "kept")) want += r + "\n";
  EXPECT_EQ(slurp(path), want);
  ASSERT_EQ(vornel_unit_open(6, "/dev/stdout", 1), 0);
  std::filesystem::remove(path);
}

TEST(Writer, OpenFailureNamesTheFile) {
  try {
    vornel::psf_writer out(45, "/nonexistent/dir/x.psf");
    FAIL() << "opened";
  } catch (const vornel::write_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::string(e.what()).rfind("/nonexistent/dir/x.psf: cannot open for writing: ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(vornel_unit_flush(45), EBADF);
}

// A second owner would close the first one's file under it and take its
// records; the writer refuses the unit instead and leaves it alone.
TEST(Writer, RefusesAUnitThatIsConnected) {
  Records host;
  vornel_unit_capture(46, keep, &host);
  try {
    Records mine;
    vornel::psf_writer out = capture_into(mine, 46);
    FAIL() << "took a connected unit";
  } catch (const vornel::write_error &e) {
    EXPECT_EQ(e.code(), std::errc::device_or_resource_busy);
    EXPECT_NE(std::string(e.what()).find("unit 46"), std::string::npos) << e.what();
  }
  vornel_unit_write(46, "still mine", 10, nullptr, 0);
  vornel_unit_close(46);
  EXPECT_EQ(host, Records{"still mine"});

  Records first, second;
  vornel::psf_writer a = capture_into(first, 47);
  EXPECT_THROW(capture_into(second, 47), vornel::write_error);
  a.header_3("a", 1, {});
  EXPECT_EQ(first.size(), 3u);
}

TEST(Writer, UnitNumbersOutsideTheTableAreRefused) {
  for (const std::int32_t unit : {-1, 100, 1 << 20}) {
    try {
      vornel::psf_writer out(unit, "/dev/null");
      FAIL() << unit;
    } catch (const vornel::limit_error &e) {
      EXPECT_EQ(e.argument(), "unit");
      EXPECT_NE(std::string(e.what()).find("0 to 99"), std::string::npos) << e.what();
    }
  }
}

// A record callback that throws: the exception cannot pass through the
// library, so the writer holds it, drops the rest of the block and throws it
// when the routine has returned. The next block is written whole.
TEST(Writer, ExceptionOfTheRecordCallbackArrivesAfterTheCall) {
  Records seen;
  int calls = 0;
  bool refuse_second = true;
  vornel::psf_writer out(48, [&](std::string_view r) {
    if (++calls == 2 && refuse_second) throw std::runtime_error("host refuses record 2");
    seen.emplace_back(r);
  });
  try {
    out.header_2("stream", 4, numbered(10));
    FAIL() << "the callback's exception was lost";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "host refuses record 2");
  }
  EXPECT_EQ(seen.size(), 1u);  // records 3 and 4 of the block were not delivered
  refuse_second = false;
  calls = 0;
  seen.clear();
  out.header_2("stream", 4, numbered(10));
  EXPECT_EQ(seen, raw_block(2, 4, numbered(10), "stream"));
}

TEST(Writer, MovedWriterKeepsTheUnit) {
  Records got;
  vornel::psf_writer kept = capture_into(got, 41);
  {
    vornel::psf_writer moved = std::move(kept);
    moved.header_3("a", 1, {});
    kept = std::move(moved);
  }  // the moved-from writer goes, the unit stays connected
  EXPECT_TRUE(kept.is_open());
  kept.header_3("b", 2, {});
  kept.close();
  EXPECT_EQ(got.size(), 6u);
  EXPECT_THROW(kept.header_3("c", 3, {}), std::logic_error);
}

struct Refusal {
  const char *name;
  void (*write)(vornel::psf_writer &);
  const char *argument;
  const char *limit;
};

const Refusal REFUSALS[] = {
    {"NameOf41", [](vornel::psf_writer &w) { w.header_3(std::string(41, 'x'), 1, {}); }, "name",
     "at most 40"},
    {"NameWithLineFeed", [](vornel::psf_writer &w) { w.header_2("two\nlines", 1, {}); }, "name",
     "character 4 is not printable ASCII"},
    {"NameNotAscii", [](vornel::psf_writer &w) { w.header_2("caf\xc3\xa9", 1, {}); }, "name",
     "printable ASCII only"},
    {"ElevenHeaderValues", [](vornel::psf_writer &w) { w.header_2("s", 1, numbered(11)); },
     "values", "at most 10"},
    {"GroupOf25", [](vornel::psf_writer &w) { w.table_31(25, numbered(6 * 25)); }, "n",
     "0 to 24 values"},
    {"NegativeGroup", [](vornel::psf_writer &w) { w.table_32(-1, {}); }, "n", "0 to 24 values"},
    {"ValuesShort", [](vornel::psf_writer &w) { w.table_33(2, numbered(9)); }, "values",
     "kind 33 takes 5 groups of n = 2, that is 10"},
    {"ValuesLong", [](vornel::psf_writer &w) { w.table_34(1, numbered(7)); }, "values",
     "that is 6"},
    {"KindSeven",
     [](vornel::psf_writer &w) { w.write(static_cast<vornel::block_kind>(7), 1, numbered(6)); },
     "kind", "2 or 3 (headers) or 31 to 34 (tables)"},
};

class WriterRefused : public testing::TestWithParam<Refusal> {};

TEST_P(WriterRefused, BeforeAnyRecordIsWritten) {
  const Refusal &c = GetParam();
  Records got;
  vornel::psf_writer out = capture_into(got);
  try {
    c.write(out);
    FAIL() << "accepted";
  } catch (const vornel::limit_error &e) {
    EXPECT_EQ(e.argument(), c.argument) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
  }
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(out.is_open());
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterRefused, testing::ValuesIn(REFUSALS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
