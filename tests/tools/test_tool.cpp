// The vornel tool's subcommands, run as a user runs them: golden output,
// curve invariants, refused inputs.
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/tool_process.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

// Joins the name to VORNEL_EXAMPLES without looking for the file. The path goes both to the tool
// as an argument and to slurp() here, so the expected values come from the same file the tool
// reads.
std::string example(const std::string &name) { return std::string(VORNEL_EXAMPLES) + "/" + name; }

// Splits with getline, so a closing line feed adds no empty entry: "a\nb\n" and "a\nb" both give
// two lines, and empty text gives none. Blank lines inside the text are kept as empty strings. The
// record counts below rest on this, and it also means that a missing last line feed cannot be seen
// through this function.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// ---------------------------------------------------------------- levels

TEST(Levels, ChosenForTenToOneBarMatchGolden) {
  // In both forms the exit code is asserted before the golden comparison, so a run that fails
  // shows its stderr instead of a difference against the golden file.
  const Outcome text = run_tool({"levels", "1e6", "1e5"});
  ASSERT_EQ(text.code, 0) << text.err;
  expect_golden(text.out, "levels.txt");
  const Outcome json = run_tool({"levels", "1e6", "1e5", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  expect_golden(json.out, "levels.json");
}

// Where a pressure is missing the routine takes a level of its own; the
// tool says which.
TEST(Levels, TheRoutinesOwnLevelsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    // The beginnings of the expected notes, in the order the tool prints them. Their number must
    // match exactly, so an empty list demands a run without a note.
    std::vector<std::string> notes;
  };
  // A pressure given as 0 counts as not supplied. With only P3 = 3e5 the top is 300000 + 50000 =
  // 350000 Pa. The pair 9.6e5 and 9.4e5 straddles the default bottom of 950000 Pa for a top of
  // 1e6: the first lies above it and is noted although it is below the top, the second lies below
  // it and earns no note.
  const Case cases[] = {
      {{"levels", "0"}, {"no pressure supplied: the routine takes its default levels, top 1050000 Pa"}},
      {{"levels", "0", "0", "3e5"},
       {"neither P1 nor P2 supplied: the routine puts the top level 50000 Pa above the highest pressure, at 350000 Pa"}},
      {{"levels", "0", "0", "2e6"},  // the default bottom is P3 itself
       {"neither P1 nor P2 supplied", "no supplied pressure lies below the top: the routine takes the bottom level"}},
      {{"levels", "5e5"}, {"no supplied pressure lies below the top"}},
      {{"levels", "1e6", "9.6e5"}, {"no supplied pressure lies below the top"}},  // the default bottom is 950000
      {{"levels", "1e6", "9.4e5"}, {}},
      {{"levels", "1e6", "1e5"}, {}},
  };
  for (const Case &c : cases) {
    // Every case has at least the subcommand and P1, so args[1] can be read without a test; P2 is
    // optional and is looked at only when it is there.
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const Outcome text = run_tool(c.args);
    ASSERT_EQ(text.code, 0) << text.err;
    std::vector<std::string> notes;
    // The prefix "  note: " is 8 characters long, hence substr(8): what is kept is the bare
    // sentence, which is the form the JSON holds it in.
    for (const std::string &l : lines(text.out))
      if (l.rfind("  note: ", 0) == 0) notes.push_back(l.substr(8));
    // This has to stop the test, because the loop further down uses one index for both lists.
    ASSERT_EQ(notes.size(), c.notes.size()) << text.out;
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const auto doc = nlohmann::json::parse(run_tool(args).out);
    // Without notes the field is left out altogether; an empty "assumed" list would fail here.
    EXPECT_EQ(doc.contains("assumed"), !c.notes.empty());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].rfind(c.notes[i], 0), 0u) << notes[i];
      // The table above fixes only how a note begins. This comparison covers the rest of it, since
      // the text and the JSON must carry the same sentence to the last character.
      EXPECT_EQ(doc["assumed"][i], notes[i]);
    }
  }
}

// A cap that takes levels away is said, in the text and in the JSON.
TEST(Levels, ACapThatBitesIsNoted) {
  struct Case {
    std::vector<std::string> args;
    const char *note;  // nullptr: the cap took nothing away
  };
  // Without options this range gives 5 levels, so a cap of 2 bites and a cap of 5 does not. With
  // --fixed the cap is measured against the fixed count: 3 capped at 2 is noted, 2 capped at 3 is
  // not. In the last case the narrow range needs just 2 levels, so a cap of 2 changes nothing.
  const Case cases[] = {
      {{"levels", "1e6", "1e5", "--fixed", "3", "--max", "2"}, "--max 2 caps the count: without it the routine gives 3 levels"},
      {{"levels", "1e6", "1e5", "--max", "2"}, "--max 2 caps the count: without it the routine gives 5 levels"},
      {{"levels", "1e6", "1e5", "--max", "5"}, nullptr},
      {{"levels", "1e6", "1e5", "--fixed", "2", "--max", "3"}, nullptr},
      {{"levels", "1e6", "9.4e5", "--max", "2"}, nullptr},  // the spread asks for 2
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome text = run_tool(c.args);
    ASSERT_EQ(text.code, 0) << text.err;
    // The null test comes first because a std::string cannot be joined to a null pointer. The
    // empty string of the other branch is not used afterwards.
    const std::string line = c.note ? std::string("  note: ") + c.note : "";
    // Looks for the wording common to the cap notes, not for the whole note, so a cap note with
    // wrong numbers still fails a case that expects none.
    EXPECT_EQ(text.out.find("caps the count") != std::string::npos, c.note != nullptr) << text.out;
    if (c.note) {
      // The added line feed pins the end of the note as well, so trailing words would be caught;
      // the notes of the test before this one are matched by their beginning only.
      EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << text.out;
    }
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const auto doc = nlohmann::json::parse(run_tool(args).out);
    EXPECT_EQ(doc.contains("capped"), c.note != nullptr);
    if (c.note) {
      EXPECT_EQ(doc["capped"], c.note);
    }
  }
}

// The count stands on the second line of the output. at() throws when the output is shorter, which
// fails the test instead of reading past the end of the vector.
TEST(Levels, OneLevelIsCountedInTheSingular) {
  const Outcome r = run_tool({"levels", "1e6", "1e5", "--fixed", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(lines(r.out).at(1), "1 level, count fixed by the caller");
}

TEST(Levels, OptionsReachTheRoutine) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t count;
    double last;
  };
  // The last level tells which levels were kept. A cap of 2 still ends at P2 = 1e5, so the range
  // is spanned by fewer levels and not cut off at the bottom. A cap of 1 wins over --fixed 5 and
  // leaves the top level, 1e6.
  const Case cases[] = {
      {{"levels", "1e6", "1e5", "--fixed", "3", "--json"}, 3, 1.0e5},
      {{"levels", "1e6", "1e5", "--max", "2", "--json"}, 2, 1.0e5},
      {{"levels", "1e6", "1e5", "--fixed", "5", "--max", "1", "--json"}, 1, 1.0e6},
      {{"levels", "0", "--json"}, 2, 200000.0},  // nothing supplied
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["count"].get<std::int64_t>(), c.count) << r.out;
    // Asserted before back() is called, which needs a list that is not empty; the expected count
    // is at least 1 in each case.
    ASSERT_EQ(doc["levels"].size(), static_cast<std::size_t>(c.count));
    // A tolerance is needed because a level may carry rounding from the steps that lead to it: the
    // five levels from 1e6 to 1e5 end at 99999.99999999999, as the demo test shows.
    EXPECT_NEAR(doc["levels"].back().get<double>(), c.last, 1.0e-6);
  }
}

// The bundled tables were generated on the levels the tool chooses.
TEST(Levels, BundledExamplesLieOnTheChosenLevels) {
  // Each file is paired with the two pressures that span its levels. Changing the pressures of a
  // bundled table means changing them here too.
  const std::pair<const char *, std::vector<std::string>> cases[] = {
      {"water.json", {"levels", "1e6", "1e5", "--json"}},
      {"propane_butane.json", {"levels", "1e6", "2e5", "--json"}},
      {"wet_stream.json", {"levels", "1e6", "5e5", "--json"}},
  };
  for (const auto &[file, args] : cases) {
    const Outcome r = run_tool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto chosen = nlohmann::json::parse(r.out)["levels"];
    const auto table = nlohmann::json::parse(slurp(example(file)))["levels"];
    ASSERT_EQ(chosen.size(), table.size()) << file;
    for (std::size_t k = 0; k < table.size(); ++k) {
      // The doubles are compared exactly and on purpose. A change of the level calculation that
      // moves a pressure by one unit in its last place fails here, because the tables would then
      // no longer lie on the levels the tool chooses. The message counts levels from 1, as the
      // tool does.
      EXPECT_EQ(chosen[k].get<double>(), table[k]["pressure"].get<double>()) << file << " level " << k + 1;
    }
  }
}

// ----------------------------------------------------------------- curve

class Curve : public testing::TestWithParam<const char *> {};

// The stem names the golden files: water.json is compared with curve_water.txt and
// curve_water.json, so a table added to the suite needs both. Stderr must be empty, which also
// rules out warnings: a field the tool does not use would be named there although the run exits
// with 0.
TEST_P(Curve, TextAndJsonMatchGolden) {
  const std::string file = GetParam();
  const std::string stem = fs::path(file).stem().string();
  const Outcome text = run_tool({"curve", example(file)});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  expect_golden(text.out, "curve_" + stem + ".txt");
  const Outcome json = run_tool({"curve", example(file), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  expect_golden(json.out, "curve_" + stem + ".json");
}

// Independent of the golden files: what every refined curve must satisfy.
TEST_P(Curve, PointsRepeatTheirInputRows) {
  const std::string file = GetParam();
  const auto table = nlohmann::json::parse(slurp(example(file)));
  const Outcome r = run_tool({"curve", example(file), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["levels"].size(), table["levels"].size());
  // Counts the input rows of the levels already passed. "position" numbers the rows through all
  // levels while "row" starts again at 1 in each: if the first level has 13 rows, row 4 of the
  // second level has position 13 + 4 = 17.
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < table["levels"].size(); ++k) {
    const auto &in = table["levels"][k];
    const auto &pts = doc["levels"][k]["points"];
    // Two points are the fewest a refined level may have here, and 24 is the most a level can
    // hold, the same bound that the refused inputs below check for the table and for the target.
    ASSERT_GE(pts.size(), 2u);
    ASSERT_LE(pts.size(), 24u);
    // Collects the input rows that no output point repeats. They are found from the output alone
    // and then held against the tool's own "screened" list, so a row can neither vanish unnamed
    // nor be listed while it is still in the curve.
    std::vector<std::int64_t> unrepeated;
    for (std::int64_t row = 1; row <= static_cast<std::int64_t>(in["points"].size()); ++row) {
      // The source is tested first and && stops there, so "row" is read only from input points.
      // The word template is needed because p has a deduced type inside the generic lambda.
      const bool repeated = std::any_of(pts.begin(), pts.end(), [row](const auto &p) {
        return p["source"] == "input" && p["row"].template get<std::int64_t>() == row;
      });
      if (!repeated) unrepeated.push_back(row);
    }
    EXPECT_EQ(doc["levels"][k]["screened"].get<std::vector<std::int64_t>>(), unrepeated) << "level " << k + 1;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const auto &p = pts[i];
      const std::string source = p["source"];
      if (source == "input") {
        const std::int64_t row = p["row"];
        EXPECT_EQ(p["position"].get<std::int64_t>(), offset + row);
        // Rows count from 1 and the JSON list from 0, hence row - 1; column 0 of a point is its
        // temperature. Exact equality is meant: an input point has to come back as it was given,
        // not recomputed.
        EXPECT_EQ(p["temperature"].get<double>(), in["points"][row - 1][0].get<double>());
        // A bubble or dew row of 0 means none and matches no row, since rows start at 1. Both
        // fields are read with get(), so each level of a bundled table has to hold them.
        if (row == in["bubble"].get<std::int64_t>()) {
          EXPECT_EQ(p["class"], "bubble point");
        }
        if (row == in["dew"].get<std::int64_t>()) {
          EXPECT_EQ(p["class"], "dew point");
        }
      } else if (source == "reach") {
        // Reach points extend the curve to an end of its range, so they may stand only as the
        // first or the last point of a level.
        EXPECT_TRUE(i == 0 || i + 1 == pts.size()) << "a reach point inside level " << k + 1;
      } else {
        ASSERT_EQ(source, "new");
        // A new point lies strictly between its neighbours' temperatures.
        const double lo = pts[i - 1]["temperature"], hi = pts[i + 1]["temperature"];
        // Both directions are accepted, as the points may run up or down in temperature. The
        // comparison is strict: between neighbours at 300 and 310 a new point at 305 passes, and
        // one at 300 fails.
        EXPECT_TRUE((lo < p["temperature"] && p["temperature"] < hi) ||
                    (hi < p["temperature"] && p["temperature"] < lo));
      }
    }
    // Advances by the input rows, not by the output points: new, reach and screened points do not
    // change the numbering of the rows in the file.
    offset += static_cast<std::int64_t>(in["points"].size());
  }
}

// The test name is taken from the stem because gtest allows only letters, digits and underscores
// in a parameter name, and the dot of "water.json" would be refused.
INSTANTIATE_TEST_SUITE_P(BundledExamples, Curve, testing::Values("water.json", "propane_butane.json", "wet_stream.json"),
                         [](const auto &info) { return fs::path(info.param).stem().string(); });

// The temperatures 230 and 380 are compared exactly: a reach point has to lie on the limit itself,
// not near it. The classes at the two ends show that the curve runs from liquid to vapour on every
// level of this table.
TEST(CurveOptions, MixtureReachesTheSecondaryWindowAtBothEnds) {
  const Outcome r = run_tool({"curve", example("propane_butane.json"), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  for (const auto &lev : doc["levels"]) {
    const auto &pts = lev["points"];
    EXPECT_EQ(pts.front()["source"], "reach");
    EXPECT_EQ(pts.front()["temperature"].get<double>(), 230.0);
    EXPECT_EQ(pts.front()["class"], "liquid");
    EXPECT_EQ(pts.back()["source"], "reach");
    EXPECT_EQ(pts.back()["temperature"].get<double>(), 380.0);
    EXPECT_EQ(pts.back()["class"], "vapour");
  }
}

TEST(CurveOptions, TargetOptionOverridesTheFile) {
  // With no point wanted beyond the working curve, only input and reach
  // points come back.
  const Outcome r = run_tool({"curve", example("water.json"), "--target", "0", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // The JSON gives the target that was in force, so a 0 here shows that the option was taken; the
  // loop then shows that it had its effect on the points.
  EXPECT_EQ(doc["target"], 0);
  for (const auto &lev : doc["levels"]) {
    for (const auto &p : lev["points"]) EXPECT_NE(p["source"], "new");
  }
}

// Rows the routine drops are named, so that none just vanishes.
TEST(CurveOptions, ScreenedRowsAreListedPerLevel) {
  Scratch s;
  // In the first level row 2 has no temperature and row 4 has 0.05, and both are dropped. The rows
  // keep the numbers they have in the file, so the second one is reported as 4 and not as 3. The
  // second level is left with a single row, which is still no error.
  spit(s / "t.json", R"({"target": 0, "phase_codes": [1, 1], "window": [300, 400], "levels": [
    {"points": [[310, 1000, 0, 0], [null, 1100, 0, 0], [330, 1200, 0, 0], [0.05, 1300, 0, 0], [340, 1400, 0, 0]]},
    {"points": [[320, 1000, 0, 0], [0.05, 1100, 0, 0]]},
    {"points": [[320, 1000, 0, 0], [330, 1100, 0, 0]]},
    {"points": []}]})");
  const Outcome text = run_tool({"curve", (s / "t.json").string()});
  ASSERT_EQ(text.code, 0) << text.err;
  std::vector<std::string> screened;
  // The prefix "  screened out: " is 16 characters long, so substr(16) keeps only the list of rows
  // or the word "none".
  for (const std::string &l : lines(text.out))
    if (l.rfind("  screened out: ", 0) == 0) screened.push_back(l.substr(16));
  // A level without input points has nothing to screen and says nothing.
  EXPECT_EQ(screened, (std::vector<std::string>{"rows 2, 4", "row 2", "none"})) << text.out;
  const Outcome json = run_tool({"curve", (s / "t.json").string(), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  // Four entries against three in the text: the JSON gives the level without points an empty list,
  // where the text prints no line at all.
  const std::vector<std::vector<std::int64_t>> want = {{2, 4}, {2}, {}, {}};
  ASSERT_EQ(doc["levels"].size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(doc["levels"][k]["screened"].get<std::vector<std::int64_t>>(), want[k]) << "level " << k + 1;
  }
}

// ------------------------------------------------------------------- psf

TEST(Psf, SampleToStandardOutputAndToAFileAgree) {
  Scratch s;
  const Outcome out = run_tool({"psf", "sample"});
  ASSERT_EQ(out.code, 0) << out.err;
  const Outcome file = run_tool({"psf", "sample", "-o", (s / "sample.psf").string()});
  ASSERT_EQ(file.code, 0) << file.err;
  // With -o the records go to the file only. The comparison that follows then shows that the bytes
  // are the same by either way.
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(slurp(s / "sample.psf"), out.out);
  const std::vector<std::string> records = lines(out.out);
  ASSERT_EQ(records.size(), 65u);
  // The trailing blanks belong to the record: the stream name is padded to a fixed width, so an
  // editor that strips blanks at line ends would break this line.
  EXPECT_EQ(records[0], "201 My stream name                          ");
  // The skip stands after the other checks on purpose, so that they run even where the reference
  // file is not present.
  if (!fs::exists(VORNEL_PSF_SAMPLE_GOLDEN)) GTEST_SKIP() << "no " << VORNEL_PSF_SAMPLE_GOLDEN;
  EXPECT_EQ(out.out, slurp(VORNEL_PSF_SAMPLE_GOLDEN));
}

TEST(Psf, SampleRowsReachTheSampleWriter) {
  // Kind 32 takes rows 1..N and kind 33 rows 4..N; the first record of
  // group 1 of kind 33 starts at row 4 (340.) whatever N is.
  for (const char *rows : {"4", "24"}) {
    const Outcome r = run_tool({"psf", "sample", "--rows", rows});
    ASSERT_EQ(r.code, 0) << r.err;
    // The leading line feed ties the match to the start of a record, so the same digits in the
    // middle of a line do not count.
    EXPECT_NE(r.out.find("\n331           340."), std::string::npos) << rows;
  }
  const Outcome r24 = run_tool({"psf", "sample", "--rows", "24"});
  // A record holds six values, so 24 rows take 24 / 6 = 4 records a group: the first without a
  // letter, then A, B and C. The C record therefore appears only if all 24 rows have reached the
  // writer; 4 rows fit into one record.
  EXPECT_NE(r24.out.find("\n321C"), std::string::npos);  // 24 rows: four records a group
}

TEST(Psf, WriteListedBlocks) {
  Scratch s;
  const Outcome r = run_tool({"psf", "write", std::string(VORNEL_INPUTS) + "/blocks.json", "-o",
                          (s / "blocks.psf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string psf = slurp(s / "blocks.psf");
  // The golden comparison fixes the whole file with its order. The list below is a second check on
  // single records, which still holds if the golden file is ever made anew from wrong output.
  expect_golden(psf, "blocks.psf");
  // Records the writer's own documentation states for these blocks.
  const char *const documented[] = {
      "201 My stream name                          ",
      "202             4.           10.           60.          100.             *             *",
      "204            40.           80.  0.0300000000 -0.0400000000             *             *",
      "205            20.             *             *             *             *             *",
      "302             4.             *             *             *             *             *",
      "303   123.45600000             *             *             *             *             *",
      "311          1001.         1002.         1003.         1004.         1005.         1006.",
      "311A         1007.         1008.         1009.         1010.         1011.             *",
      "321              *             *             *             *             *             *",
  };
  const std::vector<std::string> records = lines(psf);
  // Each record is sought as a whole line anywhere in the file, blanks included. The pair 311 and
  // 311A shows a group that runs over: eleven values fill one record with six and the next with
  // five, and the free sixth place shows as *.
  for (const char *rec : documented) {
    EXPECT_NE(std::find(records.begin(), records.end(), rec), records.end()) << "missing |" << rec << "|";
  }
}

// "-" is standard input or output wherever a property file, block list or
// flash table is read or written.
TEST(Psf, DashIsStandardInputAndOutput) {
  Scratch s;
  const std::string listed = std::string(VORNEL_INPUTS) + "/blocks.json";
  const std::string sample = run_tool({"psf", "sample"}).out;
  const Outcome sample_dash = run_tool({"psf", "sample", "-o", "-"});
  ASSERT_EQ(sample_dash.code, 0) << sample_dash.err;
  EXPECT_EQ(sample_dash.out, sample);
  EXPECT_FALSE(fs::exists(s / "-"));

  ASSERT_EQ(run_tool({"psf", "write", listed, "-o", (s / "b.psf").string()}).code, 0);
  const std::string blocks = slurp(s / "b.psf");
  // The first field of RunOptions is the working directory. The tool is run inside the scratch
  // directory so that a file wrongly named "-" would land where the check below looks for it.
  const Outcome to_stdout = run_tool({"psf", "write", listed, "-o", "-"}, RunOptions{s.dir()});
  ASSERT_EQ(to_stdout.code, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, blocks);
  EXPECT_FALSE(fs::exists(s / "-")) << "psf write made a file named -";
  const std::string list = slurp(listed);
  RunOptions piped;
  // The options hold a pointer to the text and no copy, so the string must live until run_tool()
  // has returned. This goes for sample, water and damaged below as well.
  piped.stdin_text = &list;
  const Outcome from_stdin = run_tool({"psf", "write", "-", "-o", "-"}, piped);
  ASSERT_EQ(from_stdin.code, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, blocks);

  RunOptions fed;
  fed.stdin_text = &sample;
  spit(s / "sample.psf", sample);
  const Outcome shown = run_tool({"psf", "show", "--json", "-"}, fed);
  ASSERT_EQ(shown.code, 0) << shown.err;
  // The output must be the same by either way, so nothing in it may depend on whether the data
  // came from a named file or from standard input.
  EXPECT_EQ(shown.out, run_tool({"psf", "show", "--json", (s / "sample.psf").string()}).out);
  const Outcome checked = run_tool({"psf", "check", "-"}, fed);
  EXPECT_EQ(checked.code, 0) << checked.err;
  EXPECT_EQ(checked.out, "1 file, 65 records, 6 blocks: no findings\n");
  const std::string water = slurp(example("water.json"));
  RunOptions table;
  table.stdin_text = &water;
  const Outcome curve = run_tool({"curve", "-"}, table);
  ASSERT_EQ(curve.code, 0) << curve.err;
  EXPECT_EQ(curve.out, run_tool({"curve", example("water.json")}).out);
  // Only the final line feed goes; the characters of the last record are all there. The checker
  // still has to report a finding, which makes its exit status 1.
  const std::string damaged = sample.substr(0, sample.size() - 1);  // the last line feed cut
  fed.stdin_text = &damaged;
  EXPECT_EQ(run_tool({"psf", "check", "-"}, fed).code, 1);
}

// ------------------------------------------------------------------ demo

TEST(Demo, RunsOnTheBundledExamples) {
  Scratch s;
  // The demo is given no --out, so it writes to out/ under its working directory. Running it in
  // the scratch directory keeps the source tree free of its files and lets the last check find
  // out/sample.psf.
  const Outcome r = run_tool({"demo", "--examples", VORNEL_EXAMPLES}, RunOptions{s.dir(), nullptr});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The levels as 'vornel levels' gives them: the last one is a running
  // product, not 1e5.
  EXPECT_NE(r.out.find("5 levels: 1000000 562341.325190349 316227.7660168379 177827.94100389225 99999.99999999999\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("temperatures in K"), std::string::npos);
  EXPECT_NE(r.out.find("    level 2, 562341.325190349 Pa: 16 points"), std::string::npos);
  EXPECT_NE(r.out.find("water, 10 bar to 1 bar"), std::string::npos);
  EXPECT_NE(r.out.find("propane/n-butane 50/50"), std::string::npos);
  EXPECT_NE(r.out.find("propane/n-butane/water 48/48/4"), std::string::npos);
  EXPECT_NE(r.out.find("out/sample.psf"), std::string::npos);
  // Free water below each level's water dew point: rows 1 to 9 of the wet
  // stream, none in the two dry tables.
  std::size_t wet = 0, dry = 0;
  for (const std::string &l : lines(r.out)) {
    // A comparison gives 0 or 1, so each sum counts the lines that match as a whole. A change of
    // the indentation or of one digit lowers the count as surely as a missing level does.
    wet += l == "      input rows: second fraction in rows 1-9 of 13, up to 0.014474 kg/kg";
    dry += l == "      input rows: no second fraction";
  }
  EXPECT_EQ(wet, 4u) << r.out;
  EXPECT_EQ(dry, 10u) << r.out;
  // The status in plain sentences, in the words of describe(), the second
  // fraction with its unit.
  EXPECT_NE(r.out.find("    Status: Every level shows a phase change. At least one input row has a second "
                       "fraction above 0.005 kg/kg, and every level has one above 1e-6 kg/kg.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    Status: Every level shows a phase change. No level has a second fraction "
                       "above 1e-6 kg/kg.\n"),
            std::string::npos)
      << r.out;
  // The demo's property file is the sample file.
  const Outcome sample = run_tool({"psf", "sample"});
  EXPECT_EQ(slurp(s / "out" / "sample.psf"), sample.out);
}

// Which input rows carry a second fraction, said per level: runs of rows,
// a single row, and 1e-6 itself not counted (the routine's test is strict).
TEST(Demo, TellsWhichInputRowsCarryASecondFraction) {
  Scratch s;
  // The demo reads its three tables by name from one directory. The two dry ones are copied
  // unchanged, and the test writes its own wet_stream.json beside them.
  for (const char *name : {"water.json", "propane_butane.json"}) fs::copy_file(example(name), s / name);
  // Each pair holds the second fractions of one level, row by row, and the words expected for it.
  // In the first level rows 3 and 6 do not count, 0.0 and 1e-6 being not above 1e-6, so the rest
  // falls into the runs 1-2 and 4-5 and the single row 7, with 0.03 as the largest value.
  const char *levels[][2] = {
      {"[0.01, 0.02, 0.0, 0.03, 0.03, 1e-6, 0.03]", "second fraction in rows 1-2, 4-5, 7 of 7, up to 0.03 kg/kg"},
      {"[0.0, 0.005, 0.0]", "second fraction in row 2 of 3, up to 0.005 kg/kg"},
      {"[1e-6, 0.0]", "no second fraction"},
  };
  std::string table = R"({"name": "wet rows", "target": 8, "phase_codes": [1, 5], "window": [300, 400], "levels": [)";
  for (std::size_t k = 0; k < std::size(levels); ++k) {
    const auto ys = nlohmann::json::parse(levels[k][0]);
    nlohmann::json pts = nlohmann::json::array();
    // Temperature and enthalpy rise steadily with the row, so that no row is dropped for them and
    // the row numbers stay those of the list: row 4 becomes 330, 3000, 0 and its second fraction
    // 0.03.
    for (std::size_t j = 0; j < ys.size(); ++j) pts.push_back({300.0 + 10.0 * j, 1000.0 * j, 0.0, ys[j]});
    table += (k ? "," : "") + nlohmann::json{{"points", pts}}.dump();
  }
  spit(s / "wet_stream.json", table + "]}");
  const Outcome r = run_tool({"demo", "--examples", s.dir().string(), "--out", (s / "out").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> said;
  bool in_wet = false;
  for (const std::string &l : lines(r.out)) {
    // A line indented by exactly two blanks heads a table and switches the flag on or off; deeper
    // lines leave it as it is. In this way only the levels under the "wet rows" heading are
    // collected, and not those of the two copied tables.
    if (l.rfind("  ", 0) == 0 && l.rfind("   ", 0) != 0) in_wet = l.find("wet rows") != std::string::npos;
    // Six blanks and "input rows: " make 18 characters, hence substr(18).
    if (in_wet && l.rfind("      input rows: ", 0) == 0) said.push_back(l.substr(18));
  }
  // The loop that follows indexes levels with k, so a different number of lines has to stop the
  // test here.
  ASSERT_EQ(said.size(), std::size(levels)) << r.out;
  for (std::size_t k = 0; k < said.size(); ++k) EXPECT_EQ(said[k], levels[k][1]) << "level " << k + 1;
  // Not every level has one, and one is above 0.005 (ISTAT(3) = 0).
  EXPECT_NE(r.out.find(". At least one input row has a second fraction above 0.005 kg/kg, but not every "
                       "level has one above 1e-6 kg/kg.\n"),
            std::string::npos)
      << r.out;
  // Every level has one, no row above 0.005 kg/kg (ISTAT(3) = 2).
  spit(s / "wet_stream.json", R"({"name": "damp", "target": 4, "phase_codes": [1, 5], "window": [300, 400],
    "levels": [{"points": [[300, 0, 0, 0.001], [310, 1000, 0, 0.004]]}]})");
  const Outcome damp = run_tool({"demo", "--examples", s.dir().string(), "--out", (s / "out").string()});
  ASSERT_EQ(damp.code, 0) << damp.err;
  EXPECT_NE(damp.out.find(". Every level has a second fraction above 1e-6 kg/kg. No input row has a second "
                          "fraction above 0.005 kg/kg.\n"),
            std::string::npos)
      << damp.out;
}

// No --examples is given and the working directory is a scratch directory without any tables, so
// the tool has to find them by some other way than looking where it was started.
TEST(Demo, FindsTheExamplesWithoutBeingTold) {
  Scratch s;
  const Outcome r = run_tool({"demo", "--out", (s / "elsewhere").string()}, RunOptions{s.dir(), nullptr});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(s / "elsewhere" / "sample.psf"));
}

// ------------------------------------------------------------ bad input

struct BadInput {
  // Has two uses: it is the gtest name of the case, so it takes only letters and digits and must
  // be unique, and it is the key by which content_of() finds a content that is put together from
  // pieces. Renaming a case means renaming it there too.
  const char *name;
  std::vector<std::string> args;  // "@" stands for the input file written below
  // With nullptr the content is looked up by name in content_of(). If nothing is found there
  // either, the content is empty and no file is written at all.
  const char *content;            // written to the input file; nullptr = none
  // With 1 the test also demands that stderr has exactly one line and stdout none. With 2, a usage
  // error, a second line may follow that points at the help.
  int code;
  const char *message;            // expected in the first line of stderr
};

// Gives n equal points as a JSON list; points(0) gives "[]". Repeated rows are harmless to the
// cases that use them, which are about counts and fields and not about the curve.
std::string points(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "[300, 1000, 0, 0]";
  return s + "]";
}

// The extra text goes directly after the opening brace and must end in a comma. It replaces the
// default as a whole, so a caller who adds another field has to repeat the target: "\"target\":
// 12, \"name\": 7," keeps the table valid but for the name.
std::string table_with(const std::string &levels, const std::string &extra = "\"target\": 12,") {
  return "{" + extra + "\"phase_codes\": [1, 5], \"window\": [300, 400], \"levels\": " + levels + "}";
}

const std::string ONE_LEVEL = "[{\"points\": " + points(3) + "}]";
// Six empty levels, one more than the five the routine takes. A lambda that is called on the spot
// builds the text, so the constant needs no named helper.
const std::string SIX_LEVELS = "[" + [] {
  std::string s;
  for (int k = 0; k < 6; ++k) s += std::string(k ? "," : "") + "{\"points\": []}";
  return s;
}() + "]";
// The 25 points, one too many, are put in the second level, so that the message has to name the
// right level and count it from 1.
const std::string TOO_MANY_POINTS = "[{\"points\": []}, {\"points\": " + points(25) + "}]";
// The level has three rows, so 4 is the first row number beyond its end; the constant after it
// tries the other side with -1, since 0 is taken and means none.
const std::string BUBBLE_OUTSIDE = "[{\"bubble\": 4, \"points\": " + points(3) + "}]";
const std::string DEW_NEGATIVE = "[{\"dew\": -1, \"points\": " + points(3) + "}]";
// The first point is whole and the second has three numbers, so the message must count points from
// 1 and name point 2.
const std::string SHORT_POINT = "[{\"points\": [[300, 1000, 0, 0], [310, 1100, 0]]}]";
const std::string TEXT_ENTHALPY = "[{\"points\": [[300, \"1000\", 0, 0]]}]";
const std::string NAME_41 = "{\"name\": \"" + std::string(41, 'x') + "\", \"blocks\": []}";

// The message is sought as a part of the first stderr line, so it may leave out the path or the
// end of the sentence. A case that uses "@" and has nullptr as its content needs an entry in
// content_of(), unless the command line is refused without the file.
const BadInput BAD_INPUTS[] = {
    {"CurveMissingFile", {"curve", "/nonexistent/table.json"}, nullptr, 1,
     "/nonexistent/table.json: cannot open"},
    {"CurveDirectory", {"curve", "/"}, nullptr, 1, "/: is a directory"},
    {"CurveMalformedJson", {"curve", "@"}, "{\"target\": 12,", 1, "not valid JSON"},
    {"CurveNotAnObject", {"curve", "@"}, "[1, 2]", 1, "must hold a JSON object, got a list"},
    {"CurveTargetText", {"curve", "@"}, nullptr, 1, "\"target\" must be a whole number, got a string"},
    {"CurveTargetBoolean", {"curve", "@"}, "{\"target\": true, \"phase_codes\": [1, 5], \"window\": [1, 2], \"levels\": []}",
     1, "\"target\" must be a whole number, got a boolean"},
    {"CurveBooleanDocument", {"curve", "@"}, "false", 1, "must hold a JSON object, got a boolean"},
    {"CurveTargetFraction", {"curve", "@"}, nullptr, 1, "\"target\" must be a whole number, got 12.5"},
    {"CurveTargetAbove24", {"curve", "@"}, nullptr, 1, "\"target\" is 25; the points wanted per level are 0 to 24"},
    // Whole numbers written as reals are whole: beyond a 64-bit count they
    // are out of range, below it compared as they are.
    {"CurveTargetHuge", {"curve", "@"}, nullptr, 1,
     "\"target\" is 1e+300, out of range; the points wanted per level are 0 to 24"},
    {"CurveTargetSixteenDigits", {"curve", "@"}, nullptr, 1,
     "\"target\" is 10000000000000000; the points wanted per level are 0 to 24"},
    {"CurveTargetLowest64Bit", {"curve", "@"}, nullptr, 1,
     "\"target\" is -9223372036854775808; the points wanted per level are 0 to 24"},
    {"CurveTargetBeyondUnsigned", {"curve", "@"}, nullptr, 1,
     "\"target\" is 18446744073709551615, out of range; the points wanted per level are 0 to 24"},
    {"CurveWindowMissing", {"curve", "@"}, "{\"target\": 1, \"phase_codes\": [1, 5], \"levels\": []}", 1,
     "the field \"window\" is missing"},
    {"CurvePhaseCode", {"curve", "@"}, nullptr, 1, "\"phase_codes\"[1] is 0"},
    {"CurveSixLevels", {"curve", "@"}, nullptr, 1, "\"levels\" has 6 levels; the routine takes at most 5 levels"},
    {"CurveTwentyFivePoints", {"curve", "@"}, nullptr, 1,
     "level 2: \"points\" has 25 points; a level holds at most 24 points"},
    {"CurveBubbleOutside", {"curve", "@"}, nullptr, 1, "level 1: \"bubble\" is 4; a row of this level is 1 to 3 (0 = none)"},
    {"CurveDewNegative", {"curve", "@"}, nullptr, 1,
     "level 1: \"dew\" is -1; a row of this level is 1 to 3 (0 = none)"},
    {"CurveDewInEmptyLevel", {"curve", "@"}, nullptr, 1,
     "level 1: \"dew\" is 1; the level has no points (0 = none)"},
    // The parser stops at a NUL byte; what follows it is no JSON either.
    {"CurveNulAndGarbage", {"curve", "@"}, nullptr, 1,
     "not valid JSON: parse error at line 2, column 2: a NUL byte, which JSON text never holds"},
    {"CurveTrailingObject", {"curve", "@"}, nullptr, 1, "expected end of input"},
    // The readers stop at the first byte that shows the input is no
    // document of theirs, and at the byte past their size limit.
    {"CurveDevZero", {"curve", "/dev/zero"}, nullptr, 1,
     "/dev/zero: not valid JSON: parse error at line 1, column 1: a NUL byte, which JSON text never holds"},
    {"WriteDevZero", {"psf", "write", "/dev/zero", "-o", "/dev/null"}, nullptr, 1,
     "/dev/zero: not valid JSON: parse error at line 1, column 1: a NUL byte"},
    {"CurveNulAfterTheDocument", {"curve", "@"}, nullptr, 1,
     "parse error at line 2, column 1: a NUL byte, which JSON text never holds"},
    {"CurveFirstByteNoJson", {"curve", "@"}, "\n  x{}", 1,
     "input.json: not valid JSON: parse error at line 2, column 3: the byte 'x' cannot start JSON text"},
    {"CurveFirstByteBinary", {"curve", "@"}, "\x7f" "ELF", 1,
     "parse error at line 1, column 1: the byte 0x7F cannot start JSON text"},
    {"WriteNotAnObject", {"psf", "write", "@", "-o", "/dev/null"}, " \"blocks\"", 1,
     "input.json: line 1, column 2: must hold a JSON object, got a string"},
    {"CurveNestedTooDeep", {"curve", "@"}, nullptr, 1,
     "input.json: line 1, column 121: a list opened 33 deep; lists and objects nest at most 32 deep here"},
    {"WriteNestedTooDeep", {"psf", "write", "@", "-o", "/dev/null"}, nullptr, 1,
     "input.json: line 1, column 145: an object opened 33 deep; lists and objects nest at most 32 deep"},
    {"CurveOneByteTooLarge", {"curve", "@"}, nullptr, 1,
     "input.json: line 2, column 1048437: byte 1048577; a flash table is at most 1048576 bytes (1 MiB) of JSON"},
    {"CurveSyntaxBeforeTheLimit", {"curve", "@"}, nullptr, 1, "not valid JSON: parse error at line 1, column 12"},
    // The table's name is a stream name, held as a block list's is.
    {"CurveNameNul", {"curve", "@"}, nullptr, 1,
     "input.json: \"name\": character 2 is not printable ASCII; a stream name takes printable "
     "ASCII only"},
    {"CurveNameTooLong", {"curve", "@"}, nullptr, 1,
     "input.json: \"name\" has 41 characters; a stream name holds at most 40 characters"},
    {"CurveNameNumber", {"curve", "@"}, nullptr, 1, "\"name\" must be a string, got a number"},
    {"CurveShortPoint", {"curve", "@"}, nullptr, 1, "level 1, point 2: must be a list of 4 numbers"},
    {"CurveTextEnthalpy", {"curve", "@"}, nullptr, 1,
     "level 1, point 1: enthalpy must be a number or null, got a string"},
    {"CurveHugeNumber", {"curve", "@"}, nullptr, 1, "not valid JSON: number overflow"},
    {"CurveDuplicateTop", {"curve", "@"}, nullptr, 1, "input.json: the field \"target\" is given more than once"},
    {"CurveDuplicateInLevel", {"curve", "@"}, nullptr, 1,
     "input.json: level 2: the field \"bubble\" is given more than once"},
    {"CurveTemperatureText", {"curve", "@"}, nullptr, 1,
     "level 1, point 1: temperature must be a number or null, got a string"},
    {"WriteDuplicateInBlock", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 3, \"n\": 1, \"values\": [], \"n\": 2}]}", 1,
     "input.json: block 1: the field \"n\" is given more than once"},
    {"WriteKindText", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": \"3\", \"n\": 1, \"values\": []}]}", 1,
     "block 1: \"kind\" must be a whole number, got a string"},
    {"WriteCountBeyond64Bits", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 3, \"n\": 18446744073709551615, \"values\": []}]}", 1,
     "block 1: \"n\" is 18446744073709551615, out of range; a whole number here is "
     "-9223372036854775808 to 9223372036854775807"},
    {"WriteCountHuge", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 3, \"n\": -1e300, \"values\": []}]}", 1,
     "block 1: \"n\" is -1e+300, out of range; a whole number here is"},
    {"CurveTargetOption", {"curve", "@", "--target", "30"}, nullptr, 2,
     "--target: 30; the points wanted per level are 0 to 24"},
    {"LevelsNoPressure", {"levels"}, nullptr, 2, "P1"},
    {"LevelsNotANumber", {"levels", "ten"}, nullptr, 2, "P1: 'ten' is not a number"},
    {"LevelsThirdNotANumber", {"levels", "1e6", "1e5", "1e5x"}, nullptr, 2, "P3: '1e5x' is not a number"},
    {"CurveTargetNotANumber", {"curve", "@", "--target", "x"}, nullptr, 2, "--target: 'x' is not a whole number"},
    {"CurveTargetFractionOption", {"curve", "@", "--target", "1.5"}, nullptr, 2,
     "--target: '1.5' is not a whole number"},
    {"CurveTargetMissing", {"curve", "@", "--target"}, nullptr, 2, "--target: the value is missing"},
    {"LevelsFixedMissing", {"levels", "1e6", "--fixed"}, nullptr, 2, "--fixed: the value is missing"},
    {"LevelsFixedBeforeFlag", {"levels", "1e6", "--fixed", "--json"}, nullptr, 2, "--fixed: the value is missing"},
    {"SampleRowsText", {"psf", "sample", "--rows", "four"}, nullptr, 2, "--rows: 'four' is not a whole number"},
    {"CheckMaxFindingsNegative", {"psf", "check", "x.psf", "--max-findings", "-1"}, nullptr, 2,
     "--max-findings: -1; a whole number here is 0 to 9223372036854775807"},
    {"CheckMaxFindingsHuge", {"psf", "check", "x.psf", "--max-findings", "99999999999999999999"}, nullptr, 2,
     "--max-findings: 99999999999999999999 is too large"},
    {"LevelsNaN", {"levels", "nan"}, nullptr, 2, "P1: a pressure must be a finite number"},
    // Levels that no double tells apart are refused, not printed twice.
    {"LevelsRepeat", {"levels", "1e300", "1e-300"}, nullptr, 1,
     "vornel: error: levels: 1e+300 twice; a double cannot hold the step between two levels at this size: they "
     "would repeat one another"},
    {"LevelsRepeatOnlyP3", {"levels", "0", "0", "1e22"}, nullptr, 1, "levels: 1e+22 twice"},
    {"LevelsFixedSix", {"levels", "1e6", "--fixed", "6"}, nullptr, 2, "--fixed: 6; a fixed count is 1 to 5"},
    {"LevelsMaxZero", {"levels", "1e6", "--max", "0"}, nullptr, 2, "--max: 0; an upper limit is 1 to 5"},
    {"SampleRowsThree", {"psf", "sample", "--rows", "3"}, nullptr, 2, "--rows 3: the sample table"},
    {"SampleRowsTwentyFive", {"psf", "sample", "--rows", "25"}, nullptr, 2, "--rows 25: the sample table"},
    {"SampleFullDisk", {"psf", "sample", "-o", "/dev/full"}, nullptr, 1, "/dev/full: "},
    {"SampleEmptyName", {"psf", "sample", "-o", ""}, nullptr, 2, "--output: the file name is empty"},
    {"WriteEmptyName", {"psf", "write", "@", "-o", ""}, "{\"blocks\": []}", 2, "--output: the file name is empty"},
    {"SampleNoDirectory", {"psf", "sample", "-o", "/nonexistent/dir/s.psf"}, nullptr, 1,
     "/nonexistent/dir/s.psf: cannot open for writing"},
    {"WriteNoOutput", {"psf", "write", "@"}, "{\"blocks\": []}", 2, "--output"},
    {"WriteKindSeven", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 7, \"n\": 1, \"values\": []}]}", 1, "block 1: \"kind\" is 7"},
    {"WriteHeaderValues", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 2, \"n\": 4, \"values\": [1,2,3,4,5,6,7,8,9]}]}", 1,
     "block 1: \"values\" has 9 entries; kind 2 takes 10 header values"},
    {"WriteTableValues", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 33, \"n\": 2, \"values\": [1,2,3]}]}", 1,
     "\"values\" has 3 entries; kind 33 takes 5 groups of n = 2, that is 10"},
    {"WriteGroupTooLong", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"blocks\": [{\"kind\": 31, \"n\": 25, \"values\": []}]}", 1,
     "\"n\" is 25; a table group holds 0 to 24 values"},
    {"WriteNameTooLong", {"psf", "write", "@", "-o", "/dev/null"}, nullptr, 1,
     "\"name\" has 41 characters; a stream name holds at most 40 characters"},
    {"WriteNameAccentsWithinForty", {"psf", "write", "@", "-o", "/dev/null"}, nullptr, 1,
     "\"name\": character 1 is not printable ASCII; a stream name takes printable ASCII only"},
    {"WriteNameAccentsBeyondForty", {"psf", "write", "@", "-o", "/dev/null"}, nullptr, 1,
     "\"name\" has 41 characters"},
    {"WriteNameLineFeed", {"psf", "write", "@", "-o", "/dev/null"},
     "{\"name\": \"two\\nlines\", \"blocks\": []}", 1, "\"name\": character 4 is not printable ASCII"},
    {"WriteFullDisk", {"psf", "write", "@", "-o", "/dev/full"},
     "{\"blocks\": [{\"kind\": 3, \"n\": 1, \"values\": [1,2,3,4,5,6,7,8,9,10]}]}", 1,
     "/dev/full: 3 records could not be written"},
    {"DemoNoExamples", {"demo", "--examples", "/nonexistent"}, nullptr, 1, "--examples /nonexistent"},
    {"DemoOutUnmakeable", {"demo", "--out", "/dev/null/out"}, nullptr, 1,
     "/dev/null/out: cannot create the directory"},
    {"NoSubcommand", {}, nullptr, 2, "subcommand"},
    {"UnknownSubcommand", {"plot"}, nullptr, 2, "plot"},
};

// Contents of the cases that build theirs from pieces.
std::string content_of(const BadInput &c) {
  // The cases are tried from top to bottom and the first match returns. A content given in the
  // table wins over any entry here, and the exact CurveTarget names have to come before the rule
  // that takes the rest of them by their prefix.
  const std::string n = c.name;
  if (c.content != nullptr) return c.content;
  if (n == "CurveTargetText") return table_with(ONE_LEVEL, "\"target\": \"12\",");
  if (n == "CurveTargetFraction") return table_with(ONE_LEVEL, "\"target\": 12.5,");
  if (n == "CurveTargetAbove24") return table_with(ONE_LEVEL, "\"target\": 25,");
  // Far beyond 64 bits, so the message says "out of range". The 1e16 of the next line fits into 64
  // bits and is compared as a whole number, so its message shows all the digits and leaves those
  // words out.
  if (n == "CurveTargetHuge") return table_with(ONE_LEVEL, "\"target\": 1e300,");
  if (n == "CurveTargetSixteenDigits") return table_with(ONE_LEVEL, "\"target\": 1e16,");
  // This is -2^63 written as a real, the lowest value a signed 64-bit count can hold. It converts
  // exactly and must be refused for being below 0, not as out of range.
  if (n == "CurveTargetLowest64Bit") return table_with(ONE_LEVEL, "\"target\": -9223372036854775808.0,");
  if (n == "CurveTargetBeyondUnsigned") {
    // This is 2^64 - 1, which fits only an unsigned 64-bit number, so it has to be reported as out
    // of range and not wrapped round to -1.
    return table_with(ONE_LEVEL, "\"target\": 18446744073709551615,");
  }
  if (n == "CurveDewInEmptyLevel") return table_with("[{\"dew\": 1, \"points\": []}]");
  if (n == "CurveNulAndGarbage") return table_with(ONE_LEVEL) + "\n " + std::string(1, '\0') + "garbage";
  if (n == "CurveTrailingObject") return table_with(ONE_LEVEL) + " {}";
  if (n == "CurveNulAfterTheDocument") return table_with(ONE_LEVEL) + "\n" + std::string(1, '\0');
  // A field 31 lists deep inside the table's object is as deep as JSON
  // may go; one list more is refused at its bracket, column 89 + 32.
  if (n == "CurveNestedTooDeep") {
    return table_with(ONE_LEVEL, "\"target\": 12, \"x\": " + std::string(31, '[') + std::string(31, ']') +
                                     ", \"y\": " + std::string(32, '[') + std::string(32, ']') + ",");
  }
  if (n == "WriteNestedTooDeep") {
    std::string deep = "{\"blocks\": [], \"x\": ";  // 21 bytes, the object and a list open
    // Each unit is four bytes long and opens one object. The outer object is the first level, so
    // the 32nd unit makes 33, and its brace lies at byte 20 + 31 * 4 + 1 = 145. The text stops
    // there unfinished, as the depth has to be refused before the missing end is noticed.
    for (int i = 0; i < 32; ++i) deep += "{\"\":";       // the 32nd more is 33 deep, at byte 145
    return deep;
  }
  // A table that fills the limit exactly passes (Limits.ADocumentOfExactlyTheLimitIsRead);
  // one byte more is refused where it lies.
  if (n == "CurveOneByteTooLarge") {
    const std::string t = table_with(ONE_LEVEL) + "\n";
    return t + std::string((std::size_t{1} << 20) + 1 - t.size(), ' ');
  }
  // The colon after "target" is missing, and two MiB of blanks follow. Both the syntax and the
  // size are wrong, and the error that comes first in the text must be reported: column 12, where
  // the number ends.
  if (n == "CurveSyntaxBeforeTheLimit") return "{\"target\" 12" + std::string(std::size_t{2} << 20, ' ');
  // The backslash is doubled, so the file holds the six characters of the escape and no NUL byte.
  // The text is therefore valid JSON, and the NUL appears only in the decoded name, as its second
  // character.
  if (n == "CurveNameNul") return table_with(ONE_LEVEL, "\"target\": 12, \"name\": \"a\\u0000b\",");
  if (n == "CurveNameTooLong") {
    return table_with(ONE_LEVEL, "\"target\": 12, \"name\": \"" + std::string(41, 'x') + "\",");
  }
  if (n == "CurveNameNumber") return table_with(ONE_LEVEL, "\"target\": 12, \"name\": 7,");
  if (n == "CurvePhaseCode") {
    return "{\"target\": 1, \"phase_codes\": [0, 5], \"window\": [300, 400], \"levels\": []}";
  }
  if (n == "CurveSixLevels") return table_with(SIX_LEVELS);
  if (n == "CurveTwentyFivePoints") return table_with(TOO_MANY_POINTS);
  if (n == "CurveBubbleOutside") return table_with(BUBBLE_OUTSIDE);
  if (n == "CurveDewNegative") return table_with(DEW_NEGATIVE);
  if (n == "CurveShortPoint") return table_with(SHORT_POINT);
  if (n == "CurveTextEnthalpy") return table_with(TEXT_ENTHALPY);
  if (n == "CurveHugeNumber") return table_with("[{\"points\": [[1e999, 1000, 0, 0]]}]");
  // Takes the cases whose fault lies in the --target option, such as CurveTargetOption. They get a
  // table without fault, so that nothing but the option can be the reason for the refusal.
  if (n.rfind("CurveTarget", 0) == 0 && n != "CurveTargetText" && n != "CurveTargetFraction" &&
      n != "CurveTargetAbove24")
    return table_with(ONE_LEVEL);
  if (n == "CurveDuplicateTop") return table_with(ONE_LEVEL, "\"target\": 12, \"target\": 13,");
  if (n == "CurveDuplicateInLevel")
    return table_with("[{\"points\": []}, {\"bubble\": 1, \"bubble\": 2, \"points\": " + points(3) + "}]");
  if (n == "CurveTemperatureText") return table_with("[{\"points\": [[\"320\", 1000, 0, 0]]}]");
  if (n == "WriteNameTooLong") return NAME_41;
  // Each accent is one character in two bytes, which tells the two ways of counting apart. With 21
  // of them the name has 42 bytes but only 21 characters, so it must be refused for its first
  // character and not for its length. With 41 the length is reported, and as 41 characters, not 82
  // bytes.
  auto accents = [](int count) {
    std::string name;
    for (int i = 0; i < count; ++i) name += "\xC3\xA9";  // e acute, two bytes in UTF-8
    return "{\"name\": \"" + name + "\", \"blocks\": []}";
  };
  if (n == "WriteNameAccentsWithinForty") return accents(21);
  if (n == "WriteNameAccentsBeyondForty") return accents(41);
  // The cases that end here need no input file, and the empty text tells the test not to write
  // one.
  return "";
}

class Refused : public testing::TestWithParam<BadInput> {};

TEST_P(Refused, WithOneLineNamingTheField) {
  const BadInput &c = GetParam();
  Scratch s;
  const std::string input = (s / "input.json").string();
  const std::string content = content_of(c);
  // Without content no file is made, so a case with "@" that has been forgotten in content_of()
  // would show up as a file that cannot be opened.
  if (!content.empty()) spit(input, content);
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(a == "@" ? input : a);
  const Outcome r = run_tool(args);
  // The signal is checked apart from the exit code, so that a crash is named as one and cannot
  // pass for a refusal.
  EXPECT_EQ(r.signal, 0) << "the tool crashed";
  EXPECT_EQ(r.code, c.code) << r.err;
  const std::vector<std::string> err = lines(r.err);
  // Must stop the test, since the next lines read err[0].
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err[0].rfind("vornel: error: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
  // A refused input gives one line and no partial output. Usage errors are left out here because
  // they add a second line about the help.
  if (c.code == 1) {
    EXPECT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, testing::ValuesIn(BAD_INPUTS),
                         [](const auto &info) { return std::string(info.param.name); });

// The JSON readers hold no more than their limit of any input, endless
// ones included: each is refused at the byte that shows it, within an
// address space far below what the input would take.
TEST(Limits, EndlessInputIsRefusedInBoundedMemory) {
  struct Endless {
    std::vector<std::string> args;
    // Written to the tool's standard input over and over without an end, so the tool can finish
    // only by refusing what it has read so far.
    std::string repeated;
    const char *message;
  };
  // The positions follow from the length of the unit. "{\"a\":" has 5 bytes, so the 33rd object
  // opens at 32 * 5 + 1 = 161. "{\"blocks\":[" has 11 bytes and opens two levels, so level 33 is
  // the object of the 17th unit, at 16 * 11 + 1 = 177. Blanks and line feeds are valid JSON space
  // and go on to the size limit, 2^20 + 1 or 2^24 + 1.
  const Endless cases[] = {
      {{"curve", "-"}, std::string(1, '\0'), "parse error at line 1, column 1: a NUL byte"},
      {{"curve", "-"}, " ", "line 1, column 1048577: byte 1048577; a flash table is at most 1048576 bytes"},
      {{"curve", "-"}, "[", "line 1, column 1: must hold a JSON object, got a list"},
      {{"curve", "-"}, "{\"a\":", "line 1, column 161: an object opened 33 deep"},
      {{"psf", "write", "-", "-o", "/dev/null"}, "\n",
       "line 16777217, column 1: byte 16777217; a block list is at most 16777216 bytes (16 MiB) of JSON"},
      {{"psf", "write", "-", "-o", "/dev/null"}, "{\"blocks\":[", "line 1, column 177: an object opened 33 deep"},
  };
  for (const Endless &c : cases) {
    RunOptions o;
    // The 128 MiB leave room for the tool itself but not for a reader that keeps collecting: it
    // would run out of memory and end with another message or a signal, and both are checked
    // below.
    o.address_space = std::size_t{128} << 20;
    o.stdin_text = &c.repeated;
    o.stdin_endless = true;
    const Outcome r = run_tool(c.args, o);
    EXPECT_EQ(r.signal, 0) << c.message;
    EXPECT_EQ(r.code, 1) << r.err;
    // The error names /dev/stdin where the user wrote "-".
    EXPECT_EQ(r.err.rfind("vornel: error: /dev/stdin: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Limits, ADocumentOfExactlyTheLimitIsRead) {
  Scratch s;
  const std::string table = table_with(ONE_LEVEL) + "\n";
  // The blanks are counted so that the file has exactly 2^20 bytes. CurveOneByteTooLarge adds one
  // more to the same table, and the two cases together fix the limit from both sides.
  spit(s / "full.json", table + std::string((std::size_t{1} << 20) - table.size(), ' '));
  const Outcome curve = run_tool({"curve", (s / "full.json").string()});
  EXPECT_EQ(curve.code, 0) << curve.err;
  const std::string blocks = "{\"blocks\": []}";
  // The list itself takes 14 bytes, and line feeds fill the rest up to 2^24. The file after it has
  // one line feed more, and that byte, 16777217, is the one refused.
  spit(s / "full_blocks.json", blocks + std::string((std::size_t{16} << 20) - blocks.size(), '\n'));
  const Outcome write = run_tool({"psf", "write", (s / "full_blocks.json").string(), "-o", (s / "out.psf").string()});
  EXPECT_EQ(write.code, 0) << write.err;
  spit(s / "over_blocks.json", blocks + std::string((std::size_t{16} << 20) + 1 - blocks.size(), '\n'));
  const Outcome over = run_tool({"psf", "write", (s / "over_blocks.json").string(), "-o", (s / "out.psf").string()});
  EXPECT_EQ(over.code, 1);
  EXPECT_NE(over.err.find("byte 16777217; a block list is at most 16777216 bytes (16 MiB) of JSON"), std::string::npos)
      << over.err;
}

// A block list is read a block at a time and never held whole: the
// document that takes the most memory to hold (16 MiB of empty lists, in a
// field that is not used: about 430 MB as a whole document) is read, and
// one past the limit refused at its byte, within an address space of 64 MB.
TEST(Limits, ABlockListIsReadWithoutHoldingIt) {
  const std::size_t limit = std::size_t{16} << 20;
  // Builds a document of exactly the given size: the head, as many whole units as fit, blanks for
  // the remainder and the tail. For 2^24 bytes and the 3-byte unit, 16777216 - 24 = 16777192 bytes
  // are left for 5592397 units and one blank. The size must be larger than head and tail together,
  // or the subtraction of unsigned numbers wraps round.
  const auto filled = [](const std::string &unit, std::size_t size) {
    // The 0 in the tail is needed because the last unit ends in a comma, and a list that closes
    // right after a comma is not valid JSON.
    const std::string head = "{\"blocks\": [], \"x\": [", tail = "0]}";
    const std::size_t units = (size - head.size() - tail.size()) / unit.size();
    std::string body = unit;
    while (body.size() * 2 <= units * unit.size()) body += body;
    // The loop before this doubles the body while it still fits, so less than one more body is
    // missing. The rest is copied from its own start, and as all lengths are whole units, no unit
    // is cut in two.
    body.append(body, 0, units * unit.size() - body.size());
    const std::string doc = head + body;
    return doc + std::string(size - doc.size() - tail.size(), ' ') + tail;
  };
  struct Case {
    std::string doc;
    int code;
    const char *message;
  };
  // The first document fills the limit and is accepted, with a warning about the field that is not
  // used. The second is 1 MiB longer, yet must be refused at the first byte past the limit and not
  // at its end.
  const Case cases[] = {
      {filled("[],", limit), 0, "the field \"x\" is not used"},
      {filled("[],", limit + (std::size_t{1} << 20)), 1, "byte 16777217; a block list is at most 16777216 bytes"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(c.doc.size() >= limit, true);
    RunOptions o;
    o.address_space = std::size_t{64} << 20;
    o.stdin_text = &c.doc;
    const Outcome r = run_tool({"psf", "write", "-", "-o", "/dev/null"}, o);
    EXPECT_EQ(r.signal, 0) << c.message;
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Help, EverySubcommandExplainsItself) {
  const std::vector<std::string> commands[] = {
      {"--help"}, {"levels", "--help"}, {"curve", "--help"}, {"psf", "--help"},
      {"psf", "sample", "--help"}, {"psf", "write", "--help"}, {"demo", "--help"}};
  for (const auto &args : commands) {
    const Outcome r = run_tool(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
    // The option's own text gives its range; the parser's type words and
    // ranges would only repeat it in its own notation.
    for (const char *noise : {"INT", "FLOAT", "TEXT", " in [", "9223372036854775807"}) {
      EXPECT_EQ(r.out.find(noise), std::string::npos) << noise << " in\n" << r.out;
    }
  }
  // Plots are drawn by the Python package; the tool's help says where.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"curve", "--help"}}) {
    EXPECT_NE(run_tool(args).out.find("python3 -m vornel plot FILE"), std::string::npos) << args[0];
  }
}

// A usage error points at the help of the subcommand it was made in.
TEST(Help, UsageErrorsPointAtTheSubcommandsHelp) {
  // The files named here are not created by this test. A fault in the command line has to be
  // reported without the input being opened, so an empty -o gives status 2 and not a message about
  // b.json.
  const std::pair<std::vector<std::string>, const char *> cases[] = {
      {{}, "vornel --help"},
      {{"plot"}, "vornel --help"},
      {{"levels"}, "vornel levels --help"},
      {{"levels", "1e6", "--fixed", "x"}, "vornel levels --help"},
      {{"curve", "t.json", "--target"}, "vornel curve --help"},
      {{"psf"}, "vornel psf --help"},
      {{"psf", "shwo"}, "vornel psf --help"},
      {{"psf", "check", "--max-findings", "x", "f.psf"}, "vornel psf check --help"},
      {{"psf", "write", "b.json"}, "vornel psf write --help"},
      {{"demo", "--bogus"}, "vornel demo --help"},
      // Found once the line is parsed, and pointed at the help all the same.
      {{"psf", "sample", "--rows", "3"}, "vornel psf sample --help"},
      {{"psf", "sample", "-o", ""}, "vornel psf sample --help"},
      {{"psf", "write", "b.json", "-o", ""}, "vornel psf write --help"},
      {{"levels", "inf"}, "vornel levels --help"},
  };
  for (const auto &[args, help] : cases) {
    const Outcome r = run_tool(args);
    EXPECT_EQ(r.code, 2) << r.err;
    const std::vector<std::string> err = lines(r.err);
    // The error comes first and the pointer to the help second, with nothing else around them.
    // This is asserted because err[1] is read next.
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[1], std::string("run '") + help + "' for the usage");
  }
}

// Output that never reached standard output is a failed run, whatever the
// subcommand: a full device and a closed descriptor alike.
TEST(LostOutput, EverySubcommandFails) {
  Scratch s;
  spit(s / "sample.psf", run_tool({"psf", "sample"}).out);
  const std::string out_dir = (s / "demo").string();
  const std::vector<std::string> commands[] = {
      {"--help"},
      {"--version"},
      {"psf", "write", "--help"},
      {"levels", "1e6", "1e5"},
      {"curve", example("water.json")},
      {"psf", "sample"},
      {"psf", "check", (s / "sample.psf").string()},
      {"psf", "show", (s / "sample.psf").string()},
      {"demo", "--examples", VORNEL_EXAMPLES, "--out", out_dir},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    // The second field of RunOptions is the file that standard output is sent to. Writes to
    // /dev/full fail with ENOSPC, which stands for a full disk without the need to fill one.
    const Outcome full = run_tool(args, RunOptions{{}, "/dev/full"});
    EXPECT_EQ(full.signal, 0);
    EXPECT_EQ(full.code, 1) << full.err;
    // With the reason, as a file's error gives it.
    EXPECT_NE(full.err.find("standard output"), std::string::npos) << full.err;
    // The reason is taken from generic_category(), so the test compares with the system's own
    // wording of the error and does not repeat it here.
    EXPECT_NE(full.err.find("(" + std::generic_category().message(ENOSPC) + ")\n"), std::string::npos) << full.err;
    RunOptions closed;
    // With descriptor 1 closed, the next file a process opens takes the lowest free number and may
    // become descriptor 1 itself. Whatever is then printed would go into that file, which is why
    // the demo's file is compared at the end of this test.
    closed.stdout_closed = true;
    const Outcome gone = run_tool(args, closed);
    EXPECT_EQ(gone.code, 1) << gone.err;
    EXPECT_NE(gone.err.find("standard output"), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("(" + std::generic_category().message(EBADF) + ")\n"), std::string::npos) << gone.err;
  }
  // With its standard output closed, the demo's report must not end up in
  // the property file it writes.
  EXPECT_EQ(slurp(s / "demo" / "sample.psf"), slurp(s / "sample.psf"));
}

// A reader of standard output that goes away, at once or after one line
// (| head -1): a display ends quietly with the status it has come to, 0,
// or 1 for psf check once it has reported a finding; property-file data
// that loses records says how many and fails. The pipe holds one page, so
// that the longer outputs are still being written when the reader goes.
TEST(ReaderGone, DisplaysEndQuietlyAndDataCountsItsLoss) {
  Scratch s;
  spit(s / "sample.psf", run_tool({"psf", "sample"}).out);
  // One line of 8000 characters that is no record, so the checker has findings to report and has
  // come to status 1 by the time its reader leaves.
  spit(s / "garbage.psf", std::string(8000, 'x') + "\n");
  // The output of psf show --json serves below as the block list for psf write, so that command
  // has a real amount of data to lose.
  spit(s / "blocks.json", run_tool({"psf", "show", "--json", (s / "sample.psf").string()}).out);
  const std::string sample = (s / "sample.psf").string();
  // The number is the status expected although the reader has gone. Two cases expect 1: the check
  // puts the garbage file first, so that it has a finding, and the curve of a missing file fails
  // for a reason that has nothing to do with the reader.
  const std::pair<std::vector<std::string>, int> displays[] = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"levels", "1e6", "1e5"}, 0},
      {{"levels", "1e6", "1e5", "--json"}, 0},
      {{"curve", example("wet_stream.json")}, 0},
      {{"curve", example("wet_stream.json"), "--json"}, 0},
      {{"psf", "show", sample}, 0},
      {{"psf", "show", "--json", sample}, 0},
      {{"psf", "check", sample}, 0},
      {{"demo", "--examples", VORNEL_EXAMPLES, "--out", (s / "demo").string()}, 0},
      {{"psf", "check", "--max-findings", "0", (s / "garbage.psf").string(), sample}, 1},
      {{"curve", (s / "missing.json").string()}, 1},
  };
  for (const auto &[args, code] : displays) {
    // With 0 the reader leaves at once and with 1 after the first line, so the loss is met both at
    // the start of the output and in the middle of it.
    for (const int reader : {0, 1}) {
      SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : "") + ", lines read: " + std::to_string(reader));
      RunOptions o;
      o.reader_lines = reader;
      const Outcome r = run_tool(args, o);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.code, code) << r.err;
      // A display that was cut short must not say anything about it. The cases with status 1 are
      // left out, since the missing file has to be reported on stderr.
      if (code == 0) {
        EXPECT_EQ(r.err, "");
      }
    }
  }
  // The demo wrote its file before it printed a line.
  EXPECT_EQ(slurp(s / "demo" / "sample.psf"), slurp(s / "sample.psf"));
  // Both commands send property-file data to standard output. Missing records would leave a
  // damaged file at the other end of the pipe, so here the lost reader is an error with a count,
  // unlike for the displays above.
  const std::vector<std::string> data[] = {
      {"psf", "sample"},
      {"psf", "write", (s / "blocks.json").string(), "-o", "-"},
  };
  for (const auto &args : data) {
    for (const int reader : {0, 1}) {
      SCOPED_TRACE(args[1] + ", lines read: " + std::to_string(reader));
      RunOptions o;
      o.reader_lines = reader;
      const Outcome r = run_tool(args, o);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("vornel: error: standard output: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(" records could not be written (" + std::generic_category().message(EPIPE) + ")"),
                std::string::npos)
          << r.err;
    }
  }
}

// A reader of standard error that goes away ends nothing: the warnings are
// lost, the file is written all the same.
TEST(ReaderGone, OfStandardErrorTheRunGoesOn) {
  Scratch s;
  // The input is made to cause warnings: "x" is a field that is not used, and a kind-2 block never
  // shows its values 5 and 9. Without them nothing would be written to the closed stderr and the
  // test would prove nothing.
  spit(s / "w.json", R"({"blocks": [{"kind": 2, "n": 4, "values": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}], "x": 1})");
  RunOptions o;
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process, hence
  // the check that the signal is 0.
  o.stderr_reader_gone = true;
  const Outcome r = run_tool({"psf", "write", (s / "w.json").string(), "-o", (s / "w.psf").string()}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(lines(slurp(s / "w.psf")).size(), 4u);
}

// A file the tool fails to write leaves nothing behind: no empty or
// partial file where a new one was to be, an existing one as it was. On a
// small tmpfs the test mounts, full before the tool starts.
TEST(LostOutput, AFullFileSystemLeavesNoFileBehind) {
  Scratch s;
  const fs::path small = s / "small";
  fs::create_directory(small);
  // Mounting needs privileges that an ordinary test run does not have, so a refusal skips the test
  // instead of failing it. The 64k keep the file system small enough to be filled at once.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs could be mounted here (" << std::generic_category().message(errno)
                 << "): needs root or CAP_SYS_ADMIN";
  }
  // Unmounts on every way out of the test, an early return from an ASSERT included. Locals are
  // destroyed in reverse order, so the mount is gone before the destructor of s runs. MNT_DETACH
  // takes it off the tree even if something still has it in use.
  struct Unmount {
    const fs::path &dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{small};
  // Has to be written before the file system is filled, as there would be no room for it later.
  spit(small / "keep.psf", "a file the user had\n");
  spit(s / "blocks.json", "{\"blocks\": [{\"kind\": 3, \"n\": 1, \"values\": [1,2,3,4,5,6,7,8,9,10]}]}");
  {
    // The stream lives in a block of its own, so it is closed before the tool starts. Each block
    // of 4096 bytes is flushed at once, so the loop sees the first failure and stops; its limit of
    // 64 blocks, 256 KiB, is four times what the file system holds.
    std::ofstream fill(small / "fill", std::ios::binary);
    const std::string block(4096, '.');
    for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
  }
  // The first three commands would make a new file and must leave none. The last two name
  // keep.psf, which exists and must keep its old content.
  const std::vector<std::string> commands[] = {
      {"psf", "sample", "-o", (small / "s2.psf").string()},
      {"psf", "write", (s / "blocks.json").string(), "-o", (small / "w.psf").string()},
      {"demo", "--examples", VORNEL_EXAMPLES, "--out", (small / "demo").string()},
      {"psf", "sample", "-o", (small / "keep.psf").string()},
      {"psf", "write", (s / "blocks.json").string(), "-o", (small / "keep.psf").string()},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Outcome r = run_tool(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("records could not be written (" + std::generic_category().message(ENOSPC) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  std::vector<std::string> left;
  for (const auto &e : fs::recursive_directory_iterator(small)) left.push_back(e.path().lexically_relative(small).string());
  // Sorted because a directory iterator gives its entries in no fixed order.
  std::sort(left.begin(), left.end());
  // The directory "demo" may stay, as the demo makes it before it writes, but it holds no file. A
  // temporary file left behind by any of the commands would show up as an extra name.
  EXPECT_EQ(left, (std::vector<std::string>{"demo", "fill", "keep.psf"}));
  EXPECT_EQ(slurp(small / "keep.psf"), "a file the user had\n");
}

// A device is written as it stands, never replaced or removed.
TEST(LostOutput, ADeviceIsWrittenInPlace) {
  const Outcome r = run_tool({"psf", "sample", "-o", "/dev/full"});
  EXPECT_EQ(r.code, 1) << r.err;
  // The whole message is compared, so the count must cover all 65 records of the sample and not
  // just those of the write that failed.
  EXPECT_EQ(r.err, "vornel: error: /dev/full: 65 records could not be written (" +
                       std::generic_category().message(ENOSPC) + ")\n");
  // A tool that wrote a new file and moved it over the name would have put an ordinary file in the
  // place of the device, or removed it after the failure.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A file that is written in full replaces the one the user named, through
// a link to it too, with the permissions it had.
TEST(Psf, AFileWrittenInFullTakesThePlaceOfTheOld) {
  Scratch s;
  spit(s / "old.psf", "old\n");
  // Owner read and write and group read, an unusual set, so that it is not mistaken for the
  // permissions a newly made file would get.
  fs::permissions(s / "old.psf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The target is relative and is resolved from the directory of the link, not from the working
  // directory of the tool, which is a different one here.
  fs::create_symlink("old.psf", s / "link.psf");
  const Outcome r = run_tool({"psf", "sample", "-o", (s / "link.psf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The link must still be a link, with the new content behind it in old.psf. Replacing the name
  // that was given would have turned the link into a file and left the old content where it was.
  EXPECT_TRUE(fs::is_symlink(s / "link.psf"));
  EXPECT_EQ(slurp(s / "old.psf"), run_tool({"psf", "sample"}).out);
  EXPECT_EQ(fs::status(s / "old.psf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only old.psf and link.psf may be there, so no temporary file is left beside them after a
  // successful write either.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.dir()), fs::directory_iterator()), 2);
}

// A file-size limit (as batch systems and quotas set it) is a failed run
// like a full disk: exit 1 with the count of lost records, not the end of
// the tool by SIGXFSZ. The limit is the test's own, inherited by the tool.
TEST(LostOutput, FileSizeLimitIsAFailedRun) {
  Scratch s;
  std::string blocks = "{\"blocks\": [";
  // A kind-3 block gives three records, so the 40 blocks make well over the 1000 bytes that the
  // limit allows.
  for (int i = 0; i < 40; ++i)
    blocks += std::string(i ? ", " : "") + "{\"kind\": 3, \"n\": 1, \"values\": [1,2,3,4,5,6,7,8,9,10]}";
  spit(s / "blocks.json", blocks + "]}");
  const std::vector<std::string> commands[] = {
      {"psf", "sample", "-o", (s / "sample.psf").string()},
      {"psf", "write", (s / "blocks.json").string(), "-o", (s / "blocks.psf").string()},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[1]);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered and the hard one is kept. An unprivileged process could not
    // raise the hard limit again, and the old value could not be restored.
    const rlimit small{1000, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome r = run_tool(args);
    // Restored before the result is looked at, as the limit holds for the whole test process: a
    // failed ASSERT in between would return with it in place and disturb the tests that follow.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("records could not be written (" + std::generic_category().message(EFBIG) + ")"),
              std::string::npos)
        << r.err;
  }
}

// A count may be written as an integral real, as JSON writers often do.
TEST(Numbers, IntegralRealsCountAsWholeNumbers) {
  Scratch s;
  spit(s / "t.json", table_with(ONE_LEVEL, "\"target\": 16.0,"));
  const Outcome curve = run_tool({"curve", (s / "t.json").string(), "--json"});
  ASSERT_EQ(curve.code, 0) << curve.err;
  EXPECT_EQ(nlohmann::json::parse(curve.out)["target"], 16);
  spit(s / "b.json", "{\"blocks\": [{\"kind\": 3.0, \"n\": 4.0, \"values\": [1,2,3,4,5,6,7,8,9,10]}]}");
  const Outcome write = run_tool({"psf", "write", (s / "b.json").string(), "-o", (s / "b.psf").string()});
  EXPECT_EQ(write.code, 0) << write.err;
  // The n of the block stands in the second record. It has to appear as "4.", the same as for a
  // plain 4, so the way the number was written in the JSON leaves no trace in the file.
  EXPECT_EQ(lines(slurp(s / "b.psf")).at(1).substr(0, 18), "302             4.");
}

// psf write writes what it is given, and names each value a reader of the
// file would not see as given.
TEST(Warnings, PsfWriteNamesWhatTheFileDoesNotShow) {
  Scratch s;
  // Values count from 1 within a block, and n of them make a group. In block 3 with n = 2, values
  // 3 and 4 are group 2, null and 1e-20, which leaves that group without a defined value. Value 5
  // is group 3, value 1: 1.5e-17 * 0.001 = 1.5e-20. Value 12 is group 6, value 2. A null is itself
  // undefined and needs no warning, so value 9 of block 1 goes unmentioned.
  spit(s / "w.json", R"({"name": "x", "blocks": [
    {"kind": 2, "n": 4, "values": [1, 2, 3, 4, 5, 6, 7, 8, null, 2e15]},
    {"kind": 3, "n": 4, "values": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]},
    {"kind": 31, "n": 2, "values": [1, 2, null, 1e-20, 1.5e-17, 3, 4, 5, 6, 7, 8, 5e-20]},
    {"kind": 32, "n": 1, "values": [1, 2e-17, 3, 4, 5, 6, 7, 8, 9, 10]},
    {"kind": 31, "n": 0, "values": []}
  ]})");
  const Outcome r = run_tool({"psf", "write", (s / "w.json").string(), "-o", (s / "w.psf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string at = "vornel: warning: " + (s / "w.json").string() + ": ";
  // The full list is compared in its order, so a warning too many fails as well. Block 2, which is
  // written as given, and block 5, which has no values, must not be mentioned.
  EXPECT_EQ(lines(r.err), (std::vector<std::string>{
      at + "block 1: value 5 is never written: a kind-2 header block shows no value 5 or 9",
      at + "block 1: value 10 is 2e+15, which the file shows as undefined",
      at + "block 3: group 2 has no defined value, so the writer shifts every group by one position "
           "(position 1 of a group then holds the last value of the group before)",
      at + "block 3: value 5 (group 3, value 1) is 1.5e-17, which the file shows as undefined once scaled by 0.001",
      at + "block 3: value 12 (group 6, value 2) is 5e-20, which the file shows as undefined",
      at + "block 4: value 2 (group 2, value 1) is 2e-17, which the file shows as undefined once scaled by 0.001",
  }));
  // Written as given all the same.
  EXPECT_EQ(lines(slurp(s / "w.psf")).size(), 4u + 3u + 7u + 11u + 7u);
  // The bundled block list fills every header slot, as hosts often do.
  const std::string listed = std::string(VORNEL_INPUTS) + "/blocks.json";
  const Outcome bundled = run_tool({"psf", "write", listed, "-o", (s / "b.psf").string()});
  EXPECT_EQ(bundled.code, 0);
  // Here value 9 is a number, not null as in the list above, so it earns the same warning as value
  // 5.
  EXPECT_EQ(lines(bundled.err), (std::vector<std::string>{
      "vornel: warning: " + listed + ": block 1: value 5 is never written: a kind-2 header block shows no value 5 or 9",
      "vornel: warning: " + listed + ": block 1: value 9 is never written: a kind-2 header block shows no value 5 or 9",
  }));
}

// An empty list writes the empty file it asks for, and says what the
// checker will make of it.
TEST(Warnings, AnEmptyBlockListSaysItsFileIsEmpty) {
  Scratch s;
  spit(s / "e.json", "{\"blocks\": []}");
  const Outcome r = run_tool({"psf", "write", (s / "e.json").string(), "-o", (s / "e.psf").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  // The part in quotes is the checker's own message, which the check further down looks for in its
  // output. The two texts have to be changed together.
  EXPECT_EQ(r.err, "vornel: warning: " + (s / "e.json").string() +
                       ": \"blocks\" is empty, so the file written is empty: 'vornel psf check' reports that "
                       "(\"the file is empty: a property file holds at least one block\")\n");
  EXPECT_EQ(slurp(s / "e.psf"), "");
  const Outcome check = run_tool({"psf", "check", (s / "e.psf").string()});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find(":1:1: the file is empty: a property file holds at least one block"), std::string::npos)
      << check.out;
}

TEST(Warnings, UnusedFieldIsNamedButNotFatal) {
  Scratch s;
  const std::string input = (s / "t.json").string();
  // The misspelt "bubbel" is the point of this case: the tool goes on without a bubble row, and
  // the warning is the user's only hint that the field was not taken.
  spit(input, table_with("[{\"bubbel\": 2, \"points\": " + points(3) + "}]"));
  const Outcome r = run_tool({"curve", input});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("level 1: the field \"bubbel\" is not used"), std::string::npos) << r.err;
}

}  // namespace
