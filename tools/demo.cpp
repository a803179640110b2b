#include "tools/demo.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/curve.h"
#include "tools/executable_path.h"
#include "tools/flash_table.h"
#include "tools/levels.h"
#include "tools/psf.h"
#include "tools/tool.h"

namespace fs = std::filesystem;

namespace vornel::tool {
namespace {

const char *const EXAMPLES[] = {"water.json", "propane_butane.json", "wet_stream.json"};

bool holds_examples(const fs::path &dir) {
  std::error_code ec;
  for (const char *name : EXAMPLES) {
    // The error code is not looked at: a path that cannot be examined counts as not holding the
    // file, and the search moves on.
    if (!fs::is_regular_file(dir / name, ec)) return false;
  }
  return true;
}

// One letter per class and a mark for points the routine made itself.
const char *class_letter(phase_class cls) {
  switch (cls) {
    case phase_class::liquid: return "L";
    case phase_class::bubble_point: return "B";
    case phase_class::two_phase: return "2";
    case phase_class::dew_point: return "D";
    case phase_class::vapour: return "V";
  }
  // Reached only by a value outside the five classes, as the switch has no default.
  return "?";
}

// The input rows that carry a second fraction, as the status counts them
// (above 1e-6): "rows 1-9 of 13, up to 0.014474 kg/kg", or "no second
// fraction". The bundled tables give both fractions by mass.
std::string second_fraction_rows(const FlashLevel &lev) {
  constexpr double floor = 1.0e-6;
  std::string rows;
  double largest = 0.0;
  std::size_t count = 0;
  const std::size_t n = lev.points.size();
  for (std::size_t j = 0; j < n; ++j) {
    const double y = lev.points[j].second_fraction;
    if (!(y > floor)) continue;
    largest = y > largest ? y : largest;
    ++count;
    const bool opens = j == 0 || !(lev.points[j - 1].second_fraction > floor);
    const bool closes = j + 1 == n || !(lev.points[j + 1].second_fraction > floor);
    if (opens) rows += (rows.empty() ? "" : ", ") + std::to_string(j + 1);
    if (closes && !opens) rows += "-" + std::to_string(j + 1);
  }
  if (count == 0) return "no second fraction";
  char tail[64];
  std::snprintf(tail, sizeof tail, " of %zu, up to %.6g kg/kg", n, largest);
  return "second fraction in row" + std::string(count == 1 ? " " : "s ") + rows + tail;
}

// The three status codes as sentences in the words of describe(): the
// phase change, then the second fraction's size where its words say which
// levels have one too, else which levels have one and, where some do, their
// size: "Every level shows a phase change. At least one input row has a
// second fraction above 0.005 kg/kg, and every level has one above 1e-6
// kg/kg."
std::string status_sentences(const curve_status &s) {
  const auto sentence = [](const char *words) {
    std::string out = words;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
  };
  std::string text = sentence(describe(s.phase_change));
  if (s.size != second_fraction_size::negligible) return text + " " + sentence(describe(s.size));
  text += " " + sentence(describe(s.second_fraction));
  if (s.second_fraction != second_fraction_status::none) text += " " + sentence(describe(s.size));
  return text;
}

void print_curve_summary(const FlashTable &t, const refinement &r) {
  std::printf("  %s, target %lld points per level\n", t.name.c_str(),
              static_cast<long long>(r.target));
  std::printf("    Status: %s\n", status_sentences(r.status).c_str());
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    int input = 0, added = 0, reach = 0;
    for (const refined_point &p : r.levels[k]) {
      input += p.source == origin::input_point;
      added += p.source == origin::new_point;
      reach += p.source == origin::reach_point;
    }
    std::printf("    level %zu", k + 1);
    if (t.levels[k].pressure) std::printf(", %s Pa", exact(*t.levels[k].pressure).c_str());
    std::printf(": %zu points (%d input, %d new, %d reach)\n", r.levels[k].size(), input, added, reach);
    std::string line;
    std::printf("      input rows: %s\n", second_fraction_rows(t.levels[k]).c_str());
    for (std::size_t i = 0; i < r.levels[k].size(); ++i) {
      const refined_point &p = r.levels[k][i];
      const char *mark = p.source == origin::new_point ? "+" : p.source == origin::reach_point ? "^" : " ";
      char item[40];
      std::snprintf(item, sizeof item, "%s%8.2f %s%s", i % 8 == 0 ? "      " : " ",
                    p.temperature, class_letter(p.phase), mark);
      line += item;
      if (i % 8 == 7 || i + 1 == r.levels[k].size()) {
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
        line.clear();
      }
    }
  }
}

}  // namespace

std::string find_examples(const std::string &dir) {
  if (!dir.empty()) {
    if (!holds_examples(dir)) {
      throw Failure("--examples " + dir + ": no water.json, propane_butane.json and wet_stream.json there");
    }
    return dir;
  }
  std::error_code ec;
  const fs::path exe = executable_path(ec);
  if (!ec) {
    const fs::path installed = (exe.parent_path() / VORNEL_RELATIVE_EXAMPLES).lexically_normal();
    if (holds_examples(installed)) return installed.string();
  }
  for (const char *candidate : {VORNEL_SOURCE_EXAMPLES, VORNEL_INSTALL_EXAMPLES}) {
    if (holds_examples(candidate)) return candidate;
  }
  throw Failure("cannot find the bundled examples (looked next to the tool, in " +
                std::string(VORNEL_SOURCE_EXAMPLES) + " and " VORNEL_INSTALL_EXAMPLES
                "); pass --examples DIR");
}

int run_demo(const std::string &examples_dir, const std::string &out_dir) {
  const std::string dir = find_examples(examples_dir);
  // The file first, before anything is printed: a demo that cannot write it
  // stops with that alone, and one whose reader stops early (| head) has
  // written it all the same.
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) throw Failure(out_dir + ": cannot create the directory: " + ec.message());
  const std::string psf = (fs::path(out_dir) / "sample.psf").string();
  const std::int64_t records = write_sample(psf, 11);

  // The levels as 'vornel levels' prints them: rounded, the last would read
  // 1e5 and hide that it is a product of steps.
  std::printf("Pressure levels for a stream from 10 bar to 1 bar (QQPTHXCURVEPP), in Pa\n");
  const LevelChoice c = choose_levels(1.0e6, 1.0e5, 0.0, 0, 0);
  std::printf("  %s:", counted(static_cast<std::int64_t>(c.levels.size()), "level", "levels").c_str());
  for (const double p : c.levels) std::printf(" %s", exact(p).c_str());
  std::printf("\n  (each level is the one above times one step factor, so the last is 1e5 to within rounding)\n\n");

  std::printf("Refined curves (QQPTHXCURVE) of the examples in %s\n", dir.c_str());
  std::printf("  temperatures in K; classes: L liquid, B bubble point, 2 two-phase, D dew point, V vapour;\n"
              "  + a new point, ^ a reach point, unmarked an input point\n");
  for (const char *name : EXAMPLES) {
    const FlashTable t = load_flash_table((fs::path(dir) / name).string());
    std::printf("\n");
    print_curve_summary(t, refine(t, -1));
  }

  std::printf("\nSample property file (UUSAMPLEPSF, 11 rows): %lld records in %s\n",
              static_cast<long long>(records), psf.c_str());
  return 0;
}

}  // namespace vornel::tool
