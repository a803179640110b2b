/*
 * Shows a property file by reading it twice. The first reading prints nothing: Survey gathers the
 * findings, the name of the first header block and a reason for refusal, and run_show ends with a
 * Failure if there is a finding or a refusal. Only then does Printer print each block as the
 * second reading delivers it, as JSON or as text. Input that cannot be reread is kept in memory
 * during the first reading and fed from there to the second.
 */
#include "tools/psf_show.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/isdef.h"
#include "psfread/psf_field.h"
#include "psfread/psf_input.h"
#include "psfread/psf_read.h"
#include "tools/tool.h"
#include "vornel/psf_layout.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace vornel::tool {
namespace {

namespace layout = vornel::psf_layout;

constexpr double SCALE = layout::scale;
constexpr std::size_t SHOWN_FINDINGS = 10;
constexpr std::int64_t MAX_GROUP_VALUES = layout::values_per_group;

// The block's values as shown: the writer's input, or with --unscaled the
// scaled table groups as the writer stored them (0.001 x value).
std::vector<double> shown_values(const psf::DecodedBlock &b, bool unscaled) {
  // A copy, because scaling below changes the values in place and the block is const.
  std::vector<double> v = b.values;
  const int G = layout::groups_of(b.kind);
  if (!unscaled || G == 0) return v;
  for (int g = 1; g <= G; ++g) {
    if (!layout::is_scaled(b.kind, g)) continue;
    for (std::int64_t i = 0; i < b.n; ++i) {
      // Values lie group after group, n to a group: with n = 5, the second value (i = 1) of group
      // 3 is at 2 * 5 + 1 = 11.
      double &x = v[static_cast<std::size_t>((g - 1) * b.n + i)];
      // An undefined value stays untouched, so that the ISDEF tests at printing still see it as
      // undefined and show null.
      if (vornel::ISDEF(x) != 0) x = x * SCALE;
    }
  }
  return v;
}

std::string trimmed(const std::string &name) {
  // Only blanks at the end go: "AB  " gives end = 1 and the first two characters. A name of blanks
  // alone gives npos and becomes empty.
  const std::size_t end = name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

nlohmann::ordered_json json_value(double x) {
  return vornel::ISDEF(x) == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(x);
}

std::string text_value(double x) { return vornel::ISDEF(x) == 0 ? "null" : exact(x); }

// Input that cannot be read twice is kept for the second reading, up to
// this much; a larger stream is refused rather than held without bound.
constexpr std::size_t KEPT_STREAM_LIMIT = std::size_t{64} << 20;

[[noreturn]] void refuse_unreadable(const std::string &file, const std::vector<psf::Finding> &shown,
                                    std::int64_t count, bool limit_reached) {
  // Set before the first line goes out, so that a run cut short by a reader that goes away ends
  // with 1 and not 0.
  status_if_reader_goes = EXIT_INPUT;
  for (const psf::Finding &f : shown)
    std::fprintf(stderr, "%s:%lld:%lld: %s\n", f.file.c_str(), static_cast<long long>(f.line),
                 static_cast<long long>(f.column), f.message.c_str());
  // When the limit was reached, the count includes the finding beyond it: 101 is reported as "more
  // than 100 findings".
  throw Failure(file + ": " +
                (limit_reached ? "more than " + counted(count - 1, "finding", "findings")
                               : counted(count, "finding", "findings")) +
                "; show decodes only a file that 'vornel psf check' passes");
}

// The first reading: every finding of `psf check`, and whatever a block
// list (or show itself) cannot hold, before anything is printed.
struct Survey : psf::ReadEvents {
  Survey(const std::string &f, bool j) : file(f), json(j) {}
  std::string file;
  bool json;
  std::vector<psf::Finding> shown;
  std::string name;  // of the first header block
  bool named = false;
  std::string refusal;

  void finding(const psf::Finding &f) override {
    // Findings past the tenth are not listed; the total in the final message comes from the
    // reader's own count.
    if (shown.size() < SHOWN_FINDINGS) shown.push_back(f);
  }

  void block(const psf::DecodedBlock &b) override {
    // The first refusal stands; later blocks are not looked at.
    if (!refusal.empty()) return;
    const std::string at = file + ": the block of line " + std::to_string(b.line);
    // Such a block came from more than 24 values a group, of which the file
    // holds 24: the rest cannot be shown, and a block list holds at most 24.
    if (layout::groups_of(b.kind) != 0 && b.n > MAX_GROUP_VALUES) {
      refusal = at + " was written with more than 24 values a group; the file holds only the first 24 of each";
      return;
    }
    // A flag of its own marks the name as taken, since a header name of blanks trims to an empty
    // string.
    if (layout::groups_of(b.kind) == 0 && !named) {
      name = trimmed(b.name);
      named = true;
    }
    // The checks below concern JSON only: text can show NaN and infinity, while the JSON library
    // would write them as null, just like an undefined value.
    if (!json) return;
    for (std::size_t i = 0; i < b.values.size(); ++i)
      if (std::isnan(b.values[i]) || std::isinf(b.values[i])) {
        refusal = at + ": value " + std::to_string(i + 1) + " is " + exact(b.values[i]) +
                  ", which a JSON block list cannot hold";
        return;
      }
    // A table's name is never printed, so only header names are checked.
    if (layout::groups_of(b.kind) != 0) return;
    if (const std::size_t i = vornel::first_unprintable(b.name); i != std::string_view::npos) {
      refusal = at + ": the name holds " + psf::printable(b.name.substr(i, 1)) + " at column " +
                std::to_string(i + 1 + layout::label_width) + "; " + std::string(vornel::words::name_ascii);
    }
  }
};

// The second reading prints each block as it comes.
struct Printer : psf::ReadEvents {
  Printer(std::string n, bool j, bool u) : name(std::move(n)), json(j), unscaled(u) {}
  std::string name;  // the block list's own name
  bool json, unscaled;
  // Raised after a block is printed, so during printing it is the block's index from 0.
  std::int64_t printed = 0;

  // Ignored here; run_show tests the reader's count of findings after the second reading.
  void finding(const psf::Finding &) override {}
  void block(const psf::DecodedBlock &b) override {
    if (json)
      print_json(b);
    else
      print_text(b);
    ++printed;
  }
  void print_json(const psf::DecodedBlock &b) const;
  void print_text(const psf::DecodedBlock &b) const;
};

void Printer::print_json(const psf::DecodedBlock &b) const {
  nlohmann::ordered_json item = {{"kind", b.kind}, {"n", b.n}};
  // A header under another name than the list's carries its own.
  if (layout::groups_of(b.kind) == 0 && trimmed(b.name) != name) item["name"] = trimmed(b.name);
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const double x : shown_values(b, unscaled)) values.push_back(json_value(x));
  item["values"] = std::move(values);
  // The comma goes before each block but the first, as a block cannot tell whether another
  // follows.
  std::printf("%s\n    %s", printed == 0 ? "" : ",", item.dump().c_str());
}

void Printer::print_text(const psf::DecodedBlock &b) const {
  const std::int64_t k = printed;
  const std::vector<double> v = shown_values(b, unscaled);
  const int G = layout::groups_of(b.kind);
  if (G == 0) {
    std::printf("block %lld, line %lld: kind %lld header, name \"%s\", n = %lld\n", static_cast<long long>(k + 1),
                static_cast<long long>(b.line), static_cast<long long>(b.kind),
                psf::printable(trimmed(b.name)).c_str(), static_cast<long long>(b.n));
    std::printf("  values");
    for (double x : v) std::printf(" %s", text_value(x).c_str());
    std::printf("\n");
    return;
  }
  std::printf("block %lld, line %lld: kind %lld table, n = %lld\n", static_cast<long long>(k + 1),
              static_cast<long long>(b.line), static_cast<long long>(b.kind), static_cast<long long>(b.n));
  for (int g = 1; g <= G; ++g) {
    const bool scaled = layout::is_scaled(b.kind, g);
    // A stored 0.002 shows as 2 "(x 0.001 in the file)", or as 0.002 "(x 0.001)" with --unscaled.
    std::printf("  %lld%s", static_cast<long long>(layout::group_code(b.kind, g)),
                scaled ? (unscaled ? " (x 0.001)" : " (x 0.001 in the file)") : "");
    for (std::int64_t i = 0; i < b.n; ++i)
      std::printf(" %s", text_value(v[static_cast<std::size_t>((g - 1) * b.n + i)]).c_str());
    std::printf("\n");
  }
}

}  // namespace

void run_show(const ShowOptions &o) {
  psf::InputFile in(o.file);
  std::string kept;
  std::function<void(const char *, std::size_t)> keep;
  if (!in.rereadable()) {
    // The size is tested before the append, so kept never grows past the limit; exactly 64 MiB is
    // still accepted.
    keep = [&](const char *data, std::size_t size) {
      if (kept.size() + size > KEPT_STREAM_LIMIT)
        throw Failure(o.file + ": more than 64 MiB that cannot be read twice; show takes a pipe or device only "
                               "up to 64 MiB (save it to a file first)",
                      EXIT_USAGE);
      kept.append(data, size);
    };
  }
  Survey survey(o.file, o.json);
  psf::StreamReader first(o.file, psf::DEFAULT_FINDING_LIMIT, survey);
  psf::feed_file(in, first, keep);
  if (first.findings() != 0) refuse_unreadable(o.file, survey.shown, first.findings(), first.limit_reached());
  if (!survey.refusal.empty()) throw Failure(survey.refusal);

  // The list's name is printed ahead of the blocks, yet the header that gives it may follow
  // tables, so it must come from the finished first reading.
  Printer printer(survey.name, o.json, o.unscaled);
  if (o.json) {
    std::printf("{\n  \"name\": %s,\n  \"blocks\": [", nlohmann::json(survey.name).dump().c_str());
  } else {
    std::printf("%s: %s, %s\n", o.file.c_str(), counted(first.records(), "record", "records").c_str(),
                counted(first.blocks(), "block", "blocks").c_str());
  }
  psf::StreamReader second(o.file, psf::DEFAULT_FINDING_LIMIT, printer);
  if (in.rereadable()) {
    in.rewind();
    psf::feed_file(in, second);
  } else {
    second.feed(kept.data(), kept.size());
    second.finish();
  }
  // By now the blocks are already printed; a mismatch still ends in failure, and JSON is left
  // without its closing brackets.
  if (second.findings() != 0 || second.records() != first.records() || second.blocks() != first.blocks())
    throw Failure(o.file + ": the file changed while it was read");
  // With no blocks the list closes on the same line, as "blocks": [].
  if (o.json) std::printf("%s", printer.printed == 0 ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace vornel::tool
