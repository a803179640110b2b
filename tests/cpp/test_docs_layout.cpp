// docs/routines.md tabulates where each VALS slot of a block lands; the
// tables must say what the layout header says, so that neither can change
// alone.
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "vornel/psf_layout.h"

namespace {

namespace L = vornel::psf_layout;

std::vector<std::string> doc_lines() {
  // VORNEL_SOURCE_DIR must be a string literal, since it is joined to the path at compile time. A
  // file that cannot be opened gives no lines, which the check for empty rows in
  // TableKindsAreTheLayouts reports.
  std::ifstream in(VORNEL_SOURCE_DIR "/docs/routines.md");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The table rows under the heading that starts with `heading`.
std::vector<std::vector<std::string>> rows_under(const std::string &heading) {
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  for (const std::string &line : doc_lines()) {
    // Each line starting with # decides afresh, so a subheading without the text ends the section
    // too.
    if (line.rfind("#", 0) == 0) inside = line.find(heading) != std::string::npos;
    if (!inside || line.rfind("|", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar keeps an empty first cell out: "| a | b |" gives the two cells "a"
    // and "b", as nothing follows the last bar.
    std::stringstream s(line.substr(1));
    for (std::string cell; std::getline(s, cell, '|');) {
      const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    rows.push_back(cells);
  }
  // Only the first table loses its column names here; those of a later table in the section stay
  // in as a row.
  if (!rows.empty()) rows.erase(rows.begin());  // the column names
  return rows;
}

// Slots come in the order written, which matters for a difference: the first is the value, the
// second what is taken from it.
std::vector<int> slots_in(const std::string &cell) {
  std::vector<int> slots;
  const std::regex vals("VALS\\((\\d+)\\)");
  for (std::sregex_iterator i(cell.begin(), cell.end(), vals), end; i != end; ++i) {
    slots.push_back(std::stoi((*i)[1]));
  }
  return slots;
}

// (record code, field, source, slot, less) of every filled header field.
using Field = std::tuple<int, int, L::header_source, int, int>;

std::set<Field> documented_fields(const std::string &heading, std::set<int> &dropped) {
  std::set<Field> fields;
  for (const auto &row : rows_under(heading)) {
    EXPECT_EQ(row.size(), 4u) << heading;
    // The columns are read by index below, so a row of another width is reported and passed over.
    if (row.size() != 4) continue;
    const std::vector<int> slots = slots_in(row[0]);
    if (row[1] == "—") {
      // A range names only its ends: "VALS(4) to VALS(7)" drops 4, 5, 6 and 7. Without " to " just
      // the slots named are dropped.
      if (row[0].find(" to ") != std::string::npos && slots.size() == 2) {
        for (int v = slots[0]; v <= slots[1]; ++v) dropped.insert(v);
      } else {
        dropped.insert(slots.begin(), slots.end());
      }
      continue;
    }
    const int code = std::stoi(row[1]), field = std::stoi(row[2]);
    if (row[0] == "`N`") {
      // Two slots are tested before the wording of the last column, so a difference is known by
      // its slots alone. In the branches after it, at(0) throws when the cell names no slot.
      fields.insert({code, field, L::header_source::count, 0, 0});
    } else if (slots.size() == 2) {
      fields.insert({code, field, L::header_source::difference, slots[0], slots[1]});
    } else if (row[3].rfind("scaled", 0) == 0) {
      fields.insert({code, field, L::header_source::thousandth, slots.at(0), 0});
    } else {
      EXPECT_EQ(row[3], "as given");
      fields.insert({code, field, L::header_source::copy, slots.at(0), 0});
    }
  }
  return fields;
}

std::set<Field> layout_fields(std::int64_t kind) {
  std::set<Field> fields;
  const L::header_kind *h = L::find_header(kind);
  for (const L::header_field &f : L::header_fields) {
    // The kind must be one that find_header knows, as h is used unchecked; records count from 1,
    // codes from 0.
    if (f.kind == kind) fields.insert({h->codes[f.record - 1], f.field, f.source, f.slot, f.less});
  }
  return fields;
}

TEST(DocsLayout, HeaderTablesAreTheLayoutsFields) {
  std::set<int> dropped2, dropped3;
  EXPECT_EQ(documented_fields("Kind 2:", dropped2), layout_fields(2));
  EXPECT_EQ(documented_fields("Kind 3:", dropped3), layout_fields(3));
  EXPECT_EQ(dropped2, std::set<int>(std::begin(L::header2::unshown_slots), std::end(L::header2::unshown_slots)));
  std::set<int> read3;
  for (const L::header_field &f : L::header_fields) {
    if (f.kind == 3 && f.slot > 0) read3.insert(f.slot);
  }
  // Both counts are 0 or 1, so they differ only when a slot is either read or listed as dropped; a
  // slot in both or in neither fails.
  for (int v = 1; v <= L::header_values; ++v) EXPECT_NE(read3.count(v), dropped3.count(v)) << "VALS(" << v << ")";
}

TEST(DocsLayout, TableKindsAreTheLayouts) {
  const auto rows = rows_under("Kinds 31 to 34");
  ASSERT_FALSE(rows.empty());
  // The first table of the section: kind, groups, codes, scaled groups.
  std::size_t checked = 0;
  for (const auto &row : rows) {
    // Passes over rows of other tables and their column names. The cast is needed because isdigit
    // is undefined for negative char values, which bytes of non-ASCII text can be.
    if (row.size() != 4 || row[0].empty() || !std::isdigit(static_cast<unsigned char>(row[0][0]))) continue;
    const std::int64_t kind = std::stoll(row[0]);
    const L::table_kind *t = L::find_table(kind);
    ASSERT_NE(t, nullptr) << row[0];
    EXPECT_EQ(std::stoi(row[1]), t->groups) << kind;
    std::set<int> scaled;
    for (int g = 1; g <= t->groups; ++g) {
      if (L::is_scaled(kind, g)) scaled.insert(g);
    }
    std::set<int> documented;
    std::stringstream s(row[3]);
    for (std::string g; std::getline(s, g, ',');) documented.insert(std::stoi(g));
    EXPECT_EQ(documented, scaled) << kind;
    // The cell must open with the code of group 1: kind 31 gives 311.
    EXPECT_EQ(row[2].substr(0, 3), std::to_string(10 * kind + 1)) << kind;
    ++checked;
  }
  // Without this count, a kind left out of the document would go unnoticed, since the loop checks
  // only the rows it finds.
  EXPECT_EQ(checked, std::size(L::table_kinds));
}

}  // namespace
