/*
 * Turns a parsed JSON document into a FlashTable, stopping at the first value that breaks a type,
 * range or size rule. Control runs from the whole document down to each level and each point row,
 * and a Where passed along gathers the place for messages. Where::fail throws, so code after a
 * check can rely on it. Unknown fields only draw a warning, and no partly filled table is
 * returned.
 */
#include "tools/flash_table.h"

#include <array>
#include <string>

#include "tools/json_fields.h"
#include "tools/tool.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace vornel::tool {
namespace {

// Labels for error messages, in the order of the four numbers in a point row.
const char *const POINT_COLUMN[4] = {"temperature", "enthalpy",
                                     "vapour fraction", "second fraction"};

std::array<double, 2> pair_of_reals(const nlohmann::json &v, const Where &w,
                                    const std::string &label) {
  if (!v.is_array() || v.size() != 2) {
    w.fail(label + " " + std::string(words::two_numbers) + ", got " +
           (v.is_array() ? "a list of " + std::to_string(v.size()) : std::string(type_word(v))));
  }
  // Labels count from 1, so a bad v[0] of the window is reported as "window"[1]. A null element
  // becomes the undefined marker.
  return {real_or_null(v[0], w, label + "[1]"), real_or_null(v[1], w, label + "[2]")};
}

// Rows count from 1, and 0 stands for no marked row, which is also the result for a missing or
// null field. With npts = 3, the values 0 to 3 pass and 4 is refused.
std::int64_t marked_row(const nlohmann::json &lev, const char *key,
                        const Where &w, std::int64_t npts) {
  const nlohmann::json *v = field(lev, key, w, false);
  if (v == nullptr || v->is_null()) return 0;
  return whole(*v, w, std::string("\"") + key + "\"", 0, npts, words::row_of(npts));
}

FlashLevel parse_level(const nlohmann::json &lev, const Where &w) {
  if (!lev.is_object()) w.fail(std::string("must be an object, got ") + type_word(lev));
  warn_unknown(lev, w, {"pressure", "bubble", "dew", "points"});
  FlashLevel out;
  if (const nlohmann::json *p = field(lev, "pressure", w, false); p && !p->is_null()) {
    out.pressure = real_or_null(*p, w, "\"pressure\"");
  }
  // With required set, field() throws instead of returning null, so its result can be dereferenced
  // at once.
  const nlohmann::json &pts = *field(lev, "points", w, true);
  if (!pts.is_array()) w.fail(std::string("\"points\" must be a list, got ") + type_word(pts));
  // Checked before the loop, so an oversized list is refused without converting any row.
  if (pts.size() > static_cast<std::size_t>(limits::max_points)) {
    w.fail("\"points\" has " + std::to_string(pts.size()) + " points; " + std::string(words::points));
  }
  for (std::size_t j = 0; j < pts.size(); ++j) {
    const Where wp = w.at("point " + std::to_string(j + 1));
    const nlohmann::json &row = pts[j];
    if (!row.is_array() || row.size() != 4) {
      wp.fail(std::string(words::point_row) + ", got " +
              (row.is_array() ? "a list of " + std::to_string(row.size()) : std::string(type_word(row))));
    }
    out.points.push_back({real_or_null(row[0], wp, POINT_COLUMN[0]),
                          real_or_null(row[1], wp, POINT_COLUMN[1]),
                          real_or_null(row[2], wp, POINT_COLUMN[2]),
                          real_or_null(row[3], wp, POINT_COLUMN[3])});
  }
  // The marked rows are read after the points because the number of points is their upper bound.
  const auto npts = static_cast<std::int64_t>(out.points.size());
  out.bubble = marked_row(lev, "bubble", w, npts);
  out.dew = marked_row(lev, "dew", w, npts);
  return out;
}

}  // namespace

FlashTable parse_flash_table(const nlohmann::json &doc, const std::string &file) {
  const Where top{file, ""};
  if (!doc.is_object()) top.fail(std::string("must hold a JSON object, got ") + type_word(doc));
  warn_unknown(doc, top, {"name", "target", "phase_codes", "window", "secondary", "levels"});
  FlashTable t;
  t.file = file;
  if (const nlohmann::json *n = field(doc, "name", top, false); n && !n->is_null()) {
    t.name = name_field(*n, top);
  }
  t.target = whole(*field(doc, "target", top, true), top, "\"target\"", 0, limits::max_target,
                   std::string(words::target));
  const nlohmann::json &codes = *field(doc, "phase_codes", top, true);
  if (!codes.is_array() || codes.size() != 2) {
    top.fail("\"phase_codes\" " + std::string(words::two_phase_classes));
  }
  // whole() checks the range before the cast, so only values within the phase class limits reach
  // the enum.
  for (int i = 0; i < 2; ++i) {
    t.phase_codes[i] = static_cast<phase_class>(
        whole(codes[i], top, "\"phase_codes\"[" + std::to_string(i + 1) + "]",
              limits::min_phase_class, limits::max_phase_class,
              std::string(words::phase_class)));
  }
  t.window = pair_of_reals(*field(doc, "window", top, true), top, "\"window\"");
  if (const nlohmann::json *s = field(doc, "secondary", top, false); s && !s->is_null()) {
    t.secondary = pair_of_reals(*s, top, "\"secondary\"");
  }
  const nlohmann::json &levels = *field(doc, "levels", top, true);
  if (!levels.is_array()) top.fail(std::string("\"levels\" must be a list, got ") + type_word(levels));
  if (levels.size() > static_cast<std::size_t>(limits::max_levels)) {
    top.fail("\"levels\" has " + std::to_string(levels.size()) + " levels; " +
             std::string(words::levels));
  }
  // Places nest through Where::at: k = 1 here and j = 2 in parse_level give "level 2, point 3".
  for (std::size_t k = 0; k < levels.size(); ++k) {
    t.levels.push_back(parse_level(levels[k], top.at("level " + std::to_string(k + 1))));
  }
  return t;
}

// The path serves both to open the file and as the name in messages, and it is kept in the table's
// file field.
FlashTable load_flash_table(const std::string &path) {
  return parse_flash_table(read_json_file(path, flash_table_json), path);
}

}  // namespace vornel::tool
