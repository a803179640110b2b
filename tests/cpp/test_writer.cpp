// vornel::psf_writer: the records of every block kind as the routine writes
// them, the unit it owns, the failures it reports and what it refuses.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vornel/psf_writer.hpp"  // the routine's header alone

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

namespace {

// Blocks that the file would show other than as the host gave them. Each is
// refused, naming the place; with allow_undefined it is written as the
// routine writes it. `vals` is built from numbered values with a few places
// changed.
struct HiddenCase {
  const char *name;
  vornel::block_kind kind;
  std::int64_t n;
  std::vector<std::pair<std::size_t, double>> changes;  // index into values, value
  const char *argument;
  const char *message;  // the start of what() after "ARGUMENT: "
};

std::vector<double> changed(std::size_t count, const std::vector<std::pair<std::size_t, double>> &c) {
  std::vector<double> v = numbered(count);
  for (const auto &[i, x] : c) v[i] = x;
  return v;
}

std::size_t values_of(vornel::block_kind kind, std::int64_t n) {
  const std::int64_t g = vornel::table_groups(static_cast<std::int64_t>(kind));
  return g == 0 ? 10u : static_cast<std::size_t>(g * n);
}

const std::vector<std::pair<std::size_t, double>> group_2_of_3_undefined = {{3, U}, {4, U}, {5, U}};

const HiddenCase HIDDEN[] = {
    {"Group2AllMarkers", vornel::block_kind::table_31, 3, group_2_of_3_undefined, "values",
     "group 2: none of its 3 values is defined; group 2 decides which positions every group "
     "shows, and with none defined each group would be shown shifted by one position; pass "
     "psf_writer::allow_undefined"},
    {"Group2AllAbove1e15", vornel::block_kind::table_33, 2, {{2, 2e15}, {3, 1e300}}, "values",
     "group 2: none of its 2 values is defined"},
    {"Group2OfOneValue", vornel::block_kind::table_34, 1, {{1, U}}, "values",
     "group 2: none of its 1 values is defined"},
    {"PlusInfinity", vornel::block_kind::table_31, 4, {{13, INFINITY}}, "values",
     "group 4, position 2: inf would be shown as undefined: the file shows values above 1e15 and "
     "inside 1e-21..1e-19 as the undefined field; pass vornel::undefined for a value that is "
     "undefined, or psf_writer::allow_undefined to write the block as the routine lays it out"},
    {"JustAbove1e15", vornel::block_kind::table_32, 2, {{0, 1.0000000000000002e15}}, "values",
     "group 1, position 1: 1000000000000000.2 would be shown as undefined: the file"},
    {"InsideTheMarkerBand", vornel::block_kind::table_33, 5, {{24, 5e-20}}, "values",
     "group 5, position 5: 5e-20 would be shown as undefined (after the group's scaling by "
     "0.001): the file"},
    {"ScaledToTheMarkerBand", vornel::block_kind::table_31, 2, {{4, 5e-17}}, "values",
     "group 3, position 1: 5e-17 would be shown as undefined (after the group's scaling by "
     "0.001): the file"},
    {"Kind32Group2Scaled", vornel::block_kind::table_32, 2, {{3, 3e-17}}, "values",
     "group 2, position 2: 3e-17 would be shown as undefined (after the group's scaling by "
     "0.001)"},
    {"HeaderValueAbove1e15", vornel::block_kind::header_2, 4, {{9, 1e16}}, "values",
     "value 10: 1e+16 would be shown as undefined: the file"},
    {"HeaderScaledValue", vornel::block_kind::header_2, 4, {{2, 2e-17}}, "values",
     "value 3: 2e-17 would be shown as undefined (after its scaling by 0.001)"},
    {"HeaderScaledDifference", vornel::block_kind::header_2, 4, {{2, 1e-15}, {6, 9.5e-16}}, "values",
     "values 3 and 7: 1e-15 - 9.5e-16 would be shown as undefined (after its scaling by 0.001)"},
    {"Header3Value", vornel::block_kind::header_3, 4, {{0, 5e-20}}, "values",
     "value 1: 5e-20 would be shown as undefined (after its scaling by 0.001)"},
    {"HeaderCountAbove1e15", vornel::block_kind::header_3, 10000000000000001, {}, "count",
     "count = 10000000000000001 would be shown as undefined: the file shows values above 1e15 as "
     "the undefined field; pass psf_writer::allow_undefined"},
};

class WriterHidden : public testing::TestWithParam<HiddenCase> {};

TEST_P(WriterHidden, RefusedNamingThePlaceUnlessAllowed) {
  const HiddenCase &c = GetParam();
  const std::vector<double> vals = changed(values_of(c.kind, c.n), c.changes);
  Records got;
  vornel::psf_writer out = capture_into(got);
  try {
    out.write(c.kind, c.n, vals, "stream");
    FAIL() << "accepted";
  } catch (const vornel::limit_error &e) {
    EXPECT_EQ(e.argument(), c.argument);
    const std::string want = std::string(c.argument) + ": " + c.message;
    EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want) << e.what();
    EXPECT_NE(std::string(e.what()).find("psf_writer::allow_undefined"), std::string::npos);
  }
  EXPECT_TRUE(got.empty());
  out.write(c.kind, c.n, vals, "stream", vornel::psf_writer::allow_undefined);
  EXPECT_EQ(got, raw_block(static_cast<std::int64_t>(c.kind), c.n, vals, "stream"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterHidden, testing::ValuesIn(HIDDEN),
                         [](const auto &info) { return std::string(info.param.name); });

// What the refusal stands on: the raw routine really shows these places as
// undefined fields, and shifts the groups of a table without group 2.
TEST(WriterHidden, TheRoutineShowsThePlacesAsUndefined) {
  const std::string star = "             *";
  const auto field = [](const std::string &record, int f) { return record.substr(4 + 14 * (f - 1), 14); };
  // Kind 31, n = 2: group 3, position 1 scaled from 5e-17.
  Records r = raw_block(31, 2, changed(12, {{4, 5e-17}}), "");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(field(r[3], 1), star) << r[3];
  // Kind 33, n = 5: 5e-20 at group 5, position 5.
  r = raw_block(33, 5, changed(25, {{24, 5e-20}}), "");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(field(r[5], 5), star) << r[5];
  // Kind 31, n = 3, group 2 undefined: position 1 of group 1 is undefined
  // and its values 1 and 2 stand one position late.
  const std::vector<double> shifted = changed(18, group_2_of_3_undefined);
  r = raw_block(31, 3, shifted, "");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(field(r[1], 1), star) << r[1];
  EXPECT_EQ(r[1], raw_block(31, 3, changed(18, {{0, U}, {1, shifted[0]}, {2, shifted[1]}, {3, 1.0}}),
                            "")[1]);
}

// Undefined places the host means: the marker itself, a NaN or -infinity
// (the file shows both as such), the undefined slots 5 and 9 of kind 2 that
// the block never reads, an empty table.
TEST(WriterHidden, WhatTheFileShowsAsGivenPasses) {
  Records got;
  vornel::psf_writer out = capture_into(got);
  out.table_31(3, changed(18, {{0, U}, {4, U}, {17, U}}));
  out.table_32(1, changed(10, {{0, NAN}, {1, -INFINITY}, {2, 1e-21}, {3, 1e-19}}));
  out.table_33(2, changed(10, {{4, 1e-16}, {5, 1e15}}));  // 0.001 x 1e-16 is 1e-19: shown
  out.header_2("s", 1000000000000000, changed(10, {{4, 1e300}, {8, INFINITY}, {2, U}, {6, U}}));
  out.header_3("s", -5, {});
  out.table_34(0, {});
  out.close();
  EXPECT_EQ(got.size(), 7u + 11u + 6u + 4u + 3u + 7u);
  // Kind 2 reads every value but 5 and 9.
  for (std::size_t i = 0; i < 10; ++i) {
    const auto f = vornel::find_undefined(vornel::block_kind::header_2, 4, changed(10, {{i, INFINITY}}));
    EXPECT_EQ(f.has_value(), i != 4 && i != 8) << "value " << i + 1;
    if (f) {
      EXPECT_EQ(f->position, static_cast<std::int64_t>(i + 1));
    }
  }
}

}  // namespace

namespace {

// A writer that picks its own unit takes the lowest one not connected from
// its first on, leaves the units of others alone, and frees its unit on
// close.
TEST(WriterFreeUnit, TakesTheLowestUnconnectedUnit) {
  Records host70, host71;
  ASSERT_EQ(vornel_unit_capture(70, keep, &host70), 0);
  ASSERT_EQ(vornel_unit_capture(71, keep, &host71), 0);
  Records a_got, b_got;
  vornel::psf_writer a(vornel::free_unit_t{70}, [&](std::string_view r) { a_got.emplace_back(r); });
  vornel::psf_writer b(vornel::free_unit_t{70}, [&](std::string_view r) { b_got.emplace_back(r); });
  EXPECT_EQ(a.unit(), 72);
  EXPECT_EQ(b.unit(), 73);
  EXPECT_EQ(a.label(), "unit 72");
  a.header_3("a", 1, {});
  b.table_31(1, numbered(6));
  a.close();
  vornel::psf_writer c(vornel::free_unit_t{70}, [](std::string_view) {});
  EXPECT_EQ(c.unit(), 72);  // a's unit is free again
  vornel_unit_write(70, "host", 4, nullptr, 0);
  vornel_unit_close(70);
  vornel_unit_close(71);
  EXPECT_EQ(host70, Records{"host"});
  EXPECT_TRUE(host71.empty());
  EXPECT_EQ(a_got, raw_block(3, 1, {}, "a"));
  EXPECT_EQ(b_got, raw_block(31, 1, numbered(6), ""));
}

TEST(WriterFreeUnit, FileWriterFromTheDefaultFirstUnit) {
  std::int32_t lowest = vornel::limits::first_free_unit;
  while (vornel_unit_flush(lowest) != EBADF) ++lowest;
  const auto path = scratch("free.psf");
  {
    vornel::psf_writer out(vornel::free_unit, path.string());
    EXPECT_EQ(out.unit(), lowest);
    EXPECT_EQ(out.label(), path.string());
    out.header_3("free", 2, std::array{2000.0});
    out.close();
  }
  std::string want;
  for (const std::string &r : raw_block(3, 2, {2000.0}, "free")) want += r + "\n";
  EXPECT_EQ(slurp(path), want);
  std::filesystem::remove(path);
  EXPECT_EQ(vornel_unit_flush(lowest), EBADF);
}

TEST(WriterFreeUnit, NoFreeUnitIsAWriteErrorAndTouchesNothing) {
  Records hosts[5];
  for (std::int32_t u = 95; u <= 99; ++u) ASSERT_EQ(vornel_unit_capture(u, keep, &hosts[u - 95]), 0);
  const auto path = scratch("none-free.psf");
  try {
    vornel::psf_writer out(vornel::free_unit_t{95}, path.string());
    FAIL() << "claimed unit " << out.unit();
  } catch (const vornel::write_error &e) {
    EXPECT_EQ(e.code(), std::errc::too_many_files_open);
    EXPECT_STREQ(e.what(), "unit: every unit from 95 to 99 is connected");
  }
  EXPECT_THROW(vornel::psf_writer(vornel::free_unit_t{97}, [](std::string_view) {}),
               vornel::write_error);
  EXPECT_FALSE(std::filesystem::exists(path));
  for (std::int32_t u = 95; u <= 99; ++u) {
    vornel_unit_write(u, "kept", 4, nullptr, 0);
    vornel_unit_close(u);
    EXPECT_EQ(hosts[u - 95], Records{"kept"}) << u;
  }
  for (const std::int32_t first : {-1, 100}) {
    try {
      vornel::psf_writer out(vornel::free_unit_t{first}, "/dev/null");
      FAIL() << first;
    } catch (const vornel::limit_error &e) {
      EXPECT_EQ(e.argument(), "first");
    }
  }
}

// Claiming is one step: writers made at once on many threads never share a
// unit (a check followed by a connection would let two take the same one).
TEST(WriterFreeUnit, WritersMadeAtOnceGetUnitsOfTheirOwn) {
  constexpr int threads = 8, rounds = 50;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::int32_t> units(threads, -1);
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<vornel::psf_writer>> writers(threads);
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        ++ready;
        while (ready.load() < threads) {
        }
        writers[static_cast<std::size_t>(t)] = std::make_unique<vornel::psf_writer>(
            vornel::free_unit_t{50}, [](std::string_view) {});
        units[static_cast<std::size_t>(t)] = writers[static_cast<std::size_t>(t)]->unit();
      });
    }
    for (std::thread &th : pool) th.join();
    std::sort(units.begin(), units.end());
    ASSERT_EQ(std::adjacent_find(units.begin(), units.end()), units.end()) << "round " << round;
    EXPECT_GE(units.front(), 50);
  }
}

}  // namespace

namespace {

// Writers on good files beside writers on a full device, claiming units
// from the same first number: a writer's close reports its own losses
// only, read before another writer can take the unit. Each full writer
// loses exactly its block; no good writer reports a loss.
TEST(WriterFreeUnit, CloseReportsOnlyItsOwnLosses) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  constexpr int threads = 6, rounds = 3000;
  std::atomic<int> spurious{0}, missed{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      const bool full = t % 2 == 1;
      const std::vector<double> values = numbered(12);
      for (int r = 0; r < rounds; ++r) {
        vornel::psf_writer out(vornel::free_unit_t{80}, full ? "/dev/full" : "/dev/null");
        out.table_31(2, values);
        try {
          out.close();
          if (full) ++missed;
        } catch (const vornel::write_error &e) {
          if (!full || e.failed_records() != 7) ++spurious;
        }
      }
    });
  }
  for (std::thread &th : pool) th.join();
  EXPECT_EQ(spurious.load(), 0);
  EXPECT_EQ(missed.load(), 0);
}

}  // namespace

namespace {

// The raw routine writes NAME byte for byte, whatever the bytes: a file
// then holds them as they are (a line feed splitting the header record),
// which is why the layers refuse such names.
TEST(Writer, RawRoutineWritesTheNameAsGiven) {
  const std::string names[] = {std::string("a\0b", 3), "two\nlines", "\xff\x7f tab\t"};
  for (const std::string &given : names) {
    std::string name = given;
    name.resize(VORNEL_NAME_LENGTH, ' ');
    const auto path = scratch("raw_name.psf");
    ASSERT_EQ(vornel_unit_open(48, path.c_str(), 0), 0);
    const std::int64_t kind = 3, n = 1;
    const std::int32_t unit = 48;
    const double vals[10] = {1000.0, U, U, U, U, U, U, U, U, U};
    UUWRITEPSF(&kind, &unit, &n, vals, name.data());
    ASSERT_EQ(vornel_unit_close(48), 0);
    EXPECT_EQ(slurp(path).substr(0, 45), "301 " + name + "\n");
  }
}

}  // namespace
