#include "tools/psf_show.h"

#include <cmath>
#include <cstdio>

#include "frame/isdef.h"
#include "tools/psf_field.h"
#include "tools/psf_read.h"
#include "tools/tool.h"

namespace vornel::tool {
namespace {

constexpr double SCALE = 0.001;  // the writer's factor for the scaled groups
constexpr int SHOWN_FINDINGS = 10;
constexpr std::int64_t MAX_GROUP_VALUES = 24;

// The block's values as shown: the writer's input, or with --unscaled the
// scaled table groups as the writer stored them (0.001 x value).
std::vector<double> shown_values(const psf::DecodedBlock &b, bool unscaled) {
  std::vector<double> v = b.values;
  const int G = psf::groups_of(b.kind);
  if (!unscaled || G == 0) return v;
  for (int g = 1; g <= G; ++g) {
    if (!psf::scaled_group(b.kind, g)) continue;
    for (std::int64_t i = 0; i < b.n; ++i) {
      double &x = v[static_cast<std::size_t>((g - 1) * b.n + i)];
      if (vornel::ISDEF(x) != 0) x = x * SCALE;
    }
  }
  return v;
}

std::string trimmed(const std::string &name) {
  const std::size_t end = name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string json_value(double x) {
  return vornel::ISDEF(x) == 0 ? "null" : psf::json_number(x);
}

std::string text_value(double x) { return vornel::ISDEF(x) == 0 ? "null" : exact(x); }

void refuse_unreadable(const std::string &file, const psf::Reading &r) {
  int shown = 0;
  for (const psf::Finding &f : r.findings) {
    if (shown++ == SHOWN_FINDINGS) break;
    std::fprintf(stderr, "%s:%lld:%lld: %s\n", f.file.c_str(), static_cast<long long>(f.line),
                 static_cast<long long>(f.column), f.message.c_str());
  }
  throw Failure(file + ": " + (r.stopped ? "more than " + std::to_string(r.findings.size() - 1)
                                         : std::to_string(r.findings.size())) +
                (r.findings.size() == 1 ? " finding" : " findings") +
                "; show decodes only a file that 'vornel psf check' passes");
}

// The one name of a block list: all header records must carry the same.
std::string file_name(const std::string &file, const psf::Reading &r) {
  const psf::DecodedBlock *first = nullptr;
  for (const psf::DecodedBlock &b : r.blocks) {
    if (b.name.empty()) continue;
    if (first == nullptr) {
      first = &b;
    } else if (trimmed(b.name) != trimmed(first->name)) {
      throw Failure(file + ": the header records of lines " + std::to_string(first->line) + " and " +
                    std::to_string(b.line) + " carry different names; a block list holds one");
    }
  }
  return first ? trimmed(first->name) : std::string();
}

void print_json(const std::string &file, const psf::Reading &r, bool unscaled) {
  const std::string name = file_name(file, r);
  for (const psf::DecodedBlock &b : r.blocks)
    for (std::size_t i = 0; i < b.values.size(); ++i)
      if (std::isnan(b.values[i]) || std::isinf(b.values[i]))
        throw Failure(file + ": the block of line " + std::to_string(b.line) + ": value " + std::to_string(i + 1) +
                      " is " + exact(b.values[i]) + ", which a JSON block list cannot hold");
  std::string out = "{\n  \"name\": " + psf::json_string(name) + ",\n  \"blocks\": [";
  for (std::size_t k = 0; k < r.blocks.size(); ++k) {
    const psf::DecodedBlock &b = r.blocks[k];
    out += k == 0 ? "\n" : ",\n";
    out += "    {\"kind\": " + std::to_string(b.kind) + ", \"n\": " + std::to_string(b.n) + ", \"values\": [";
    const std::vector<double> v = shown_values(b, unscaled);
    for (std::size_t i = 0; i < v.size(); ++i) out += (i == 0 ? "" : ", ") + json_value(v[i]);
    out += "]}";
  }
  out += r.blocks.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fputs(out.c_str(), stdout);
}

void print_text(const std::string &file, const psf::Reading &r, bool unscaled) {
  std::printf("%s: %s, %s\n", file.c_str(), counted(r.records, "record", "records").c_str(),
              counted(static_cast<std::int64_t>(r.blocks.size()), "block", "blocks").c_str());
  for (std::size_t k = 0; k < r.blocks.size(); ++k) {
    const psf::DecodedBlock &b = r.blocks[k];
    const std::vector<double> v = shown_values(b, unscaled);
    const int G = psf::groups_of(b.kind);
    if (G == 0) {
      std::printf("block %zu, line %lld: kind %lld header, name \"%s\", n = %lld\n", k + 1,
                  static_cast<long long>(b.line), static_cast<long long>(b.kind),
                  psf::printable(trimmed(b.name)).c_str(), static_cast<long long>(b.n));
      std::printf("  values");
      for (double x : v) std::printf(" %s", text_value(x).c_str());
      std::printf("\n");
      continue;
    }
    std::printf("block %zu, line %lld: kind %lld table, n = %lld\n", k + 1, static_cast<long long>(b.line),
                static_cast<long long>(b.kind), static_cast<long long>(b.n));
    for (int g = 1; g <= G; ++g) {
      const bool scaled = psf::scaled_group(b.kind, g);
      std::printf("  %lld%s", static_cast<long long>(10 * b.kind + g),
                  scaled ? (unscaled ? " (x 0.001)" : " (x 0.001 in the file)") : "");
      for (std::int64_t i = 0; i < b.n; ++i)
        std::printf(" %s", text_value(v[static_cast<std::size_t>((g - 1) * b.n + i)]).c_str());
      std::printf("\n");
    }
  }
}

}  // namespace

void run_show(const ShowOptions &o) {
  const std::string bytes = psf::read_file_bytes(o.file, EXIT_INPUT);
  const psf::Reading r = psf::read_psf(o.file, bytes, psf::DEFAULT_FINDING_LIMIT);
  if (!r.findings.empty()) refuse_unreadable(o.file, r);
  // Such a block came from more than 24 values a group, of which the file
  // holds 24: the rest cannot be shown, and a block list holds at most 24.
  for (const psf::DecodedBlock &b : r.blocks)
    if (psf::groups_of(b.kind) != 0 && b.n > MAX_GROUP_VALUES)
      throw Failure(o.file + ": the block of line " + std::to_string(b.line) + " was written with " +
                    "more than 24 values a group; the file holds only the first 24 of each");
  if (o.json)
    print_json(o.file, r, o.unscaled);
  else
    print_text(o.file, r, o.unscaled);
}

}  // namespace vornel::tool
