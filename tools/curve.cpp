/*
 * Runs the curve refinement on a flash table and renders the result either as a text report or as
 * ordered JSON. Both renderings take the table together with its refinement and pair their levels
 * by index, so the two arguments must belong together. Input rows that no refined point refers to
 * are worked out here by comparing the two, since the screened list is derived rather than read
 * from the result. Status words and screened rows come from shared helpers, which keeps the two
 * outputs in agreement.
 */
#include "tools/curve.h"

#include <array>
#include <string>
#include <vector>

#include "tools/tool.h"
#include "vornel/vornel.hpp"

namespace vornel::tool {

// A negative target keeps the table's own; zero counts as a replacement. The override goes into a
// copy, so the caller's table stays unchanged.
vornel::refinement refine(const FlashTable &table, std::int64_t target) {
  if (target < 0) return vornel::refine(table);
  vornel::flash_table with_target = table;
  with_target.target = target;
  return vornel::refine(with_target);
}

namespace {

std::string source_text(const refined_point &p) {
  if (p.source == origin::input_point) {
    return "input row " + std::to_string(p.row) + " (#" + std::to_string(p.position) + ")";
  }
  return describe(p.source);
}

// The level's rows, from 1, that no refined point repeats: the routine
// screened them out (outside the window, no usable temperature, repeating
// a neighbour, a wet point of a narrow phase change, ...).
std::vector<std::int64_t> screened_rows(const FlashLevel &in, const refined_level &out) {
  // One flag per input row, at index row - 1. With four input points and refined points from rows
  // 1 and 4, flags 0 and 3 are set and the result is {2, 3}. A row outside 1..size is ignored
  // instead of indexing past the flags, and a repeated row just sets its flag again.
  std::vector<bool> kept(in.points.size(), false);
  for (const refined_point &p : out) {
    if (p.source == origin::input_point && p.row >= 1 && static_cast<std::size_t>(p.row) <= kept.size()) {
      kept[static_cast<std::size_t>(p.row - 1)] = true;
    }
  }
  std::vector<std::int64_t> rows;
  for (std::size_t j = 0; j < kept.size(); ++j) {
    if (!kept[j]) rows.push_back(static_cast<std::int64_t>(j + 1));
  }
  return rows;
}

std::string rows_text(const std::vector<std::int64_t> &rows) {
  if (rows.empty()) return "none";
  std::string s = rows.size() == 1 ? "row " : "rows ";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ", " : "") + std::to_string(rows[i]);
  return s;
}

// Both arrays are indexed in step with status.codes and status_meanings, so a reordering must
// touch all of them. The keys become member names in the JSON.
const char *const STATUS_LABEL[3] = {"phase change", "second fraction", "its size"};
const char *const STATUS_KEY[3] = {"phase_change", "second_fraction", "second_fraction_size"};

// The three decoded codes in ISTAT order, as words.
std::array<const char *, 3> status_meanings(const curve_status &s) {
  return {describe(s.phase_change), describe(s.second_fraction), describe(s.size)};
}

}  // namespace

void print_refinement(std::FILE *out, const FlashTable &t, const refinement &r) {
  std::fprintf(out, "%s\n", t.name.empty() ? t.file.c_str() : t.name.c_str());
  std::fprintf(out, "  %s, target %lld points per level, window %s .. %s K\n",
               counted(static_cast<std::int64_t>(t.levels.size()), "level", "levels").c_str(),
               static_cast<long long>(r.target), exact(t.window[0]).c_str(),
               exact(t.window[1]).c_str());
  const std::array<const char *, 3> meaning = status_meanings(r.status);
  for (std::size_t s = 0; s < 3; ++s) {
    // The colon joins the label before padding, so the codes line up: "second fraction:" fills the
    // 16 columns exactly.
    std::fprintf(out, "  %-16s %lld  %s\n", (std::string(STATUS_LABEL[s]) + ":").c_str(),
                 static_cast<long long>(r.status.codes[s]), meaning[s]);
  }
  // The notes of the whole table under the status, each level's under its
  // screened rows.
  const auto notes_on = [&](std::size_t level) {
    // Level 0 marks a note on the whole table; levels count from 1, hence k + 1 below.
    for (const refinement_note &n : r.notes)
      if (n.level == level) std::fprintf(out, "  note: %s\n", n.text.c_str());
  };
  notes_on(0);
  // Indexes t.levels without a check: the table needs at least as many levels as the refinement.
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    const FlashLevel &lev = t.levels[k];
    std::fprintf(out, "\nlevel %zu", k + 1);
    if (lev.pressure) std::fprintf(out, ", %s Pa", exact(*lev.pressure).c_str());
    std::fprintf(out, ": %zu input point%s", lev.points.size(), lev.points.size() == 1 ? "" : "s");
    if (lev.bubble > 0) std::fprintf(out, ", bubble at row %lld", static_cast<long long>(lev.bubble));
    if (lev.dew > 0) std::fprintf(out, ", dew at row %lld", static_cast<long long>(lev.dew));
    std::fprintf(out, "; %zu refined point%s\n", r.levels[k].size(), r.levels[k].size() == 1 ? "" : "s");
    if (!lev.points.empty()) {
      std::fprintf(out, "  screened out: %s\n", rows_text(screened_rows(lev, r.levels[k])).c_str());
    }
    // Comes before the empty-level skip, so a level with no refined points still shows its notes.
    notes_on(k + 1);
    if (r.levels[k].empty()) continue;
    std::fprintf(out, "     #  temperature [K]  source               class\n");
    for (std::size_t i = 0; i < r.levels[k].size(); ++i) {
      const refined_point &p = r.levels[k][i];
      std::fprintf(out, "  %4zu  %15.6f  %-20s %s\n", i + 1, p.temperature,
                   source_text(p).c_str(), describe(p.phase));
    }
  }
}

nlohmann::ordered_json refinement_json(const FlashTable &t, const refinement &r) {
  nlohmann::ordered_json doc;
  doc["name"] = t.name;
  doc["target"] = r.target;
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  const std::array<const char *, 3> meaning = status_meanings(r.status);
  for (std::size_t s = 0; s < 3; ++s) {
    status[STATUS_KEY[s]] = {{"code", r.status.codes[s]}, {"meaning", meaning[s]}};
  }
  status["codes"] = std::vector<std::int64_t>(r.status.codes.begin(), r.status.codes.end());
  doc["status"] = status;
  // The key is absent, not an empty array, when there are no notes.
  if (!r.notes.empty()) {
    std::vector<std::string> notes;
    for (const refinement_note &n : r.notes) notes.push_back(to_string(n));
    doc["notes"] = notes;
  }
  // Set explicitly so that a result without levels gives [] and not null; pts below does the same
  // for points.
  doc["levels"] = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    nlohmann::ordered_json lev;
    lev["level"] = k + 1;
    if (t.levels[k].pressure) lev["pressure"] = *t.levels[k].pressure;
    lev["inputs"] = t.levels[k].points.size();
    lev["screened"] = screened_rows(t.levels[k], r.levels[k]);
    nlohmann::ordered_json pts = nlohmann::ordered_json::array();
    for (const refined_point &p : r.levels[k]) {
      nlohmann::ordered_json q = {{"temperature", p.temperature}, {"source", describe(p.source)}};
      // Only points taken from the input carry row and position, so readers must treat both as
      // optional.
      if (p.source == origin::input_point) {
        q["row"] = p.row;
        q["position"] = p.position;
      }
      q["class"] = describe(p.phase);
      q["class_code"] = static_cast<std::int64_t>(p.phase);
      pts.push_back(q);
    }
    lev["points"] = pts;
    doc["levels"].push_back(lev);
  }
  return doc;
}

}  // namespace vornel::tool
