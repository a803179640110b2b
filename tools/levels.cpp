/*
 * Runs the level routine on three pressures and explains the result as text or JSON. choose_levels
 * gathers the inputs, the levels and the uncapped count into one LevelChoice, which the other
 * functions only read. Both outputs take their notes from assumed and capped, so the wording stays
 * the same in each.
 */
#include "tools/levels.h"

#include <algorithm>

#include "tools/tool.h"

namespace vornel::tool {

LevelChoice choose_levels(double p1, double p2, double p3, std::int64_t fixed,
                          std::int64_t max) {
  LevelChoice c;
  c.P[0] = p1;
  c.P[1] = p2;
  c.P[2] = p3;
  c.options = {.fixed = fixed, .max = max};
  c.levels = vornel::pressure_levels(p1, p2, p3, c.options);
  if (max > 0) {
    // Without the cap the levels may repeat one another: the count is
    // what matters here.
    std::int64_t OPT[2] = {fixed > 0 ? 1 : 0, 0}, NLEV = fixed;
    double PLEV[VORNEL_MAX_LEVELS];
    // A second run with the same pressures and fixed count, but no cap; PLEV is discarded and only
    // NLEV is used.
    QQPTHXCURVEPP(OPT, &p1, &p2, &p3, &NLEV, PLEV);
    // Clamped before the comparison, since a negative count cast to size_t would become huge.
    const auto free = static_cast<std::size_t>(NLEV < 1 ? 1 : NLEV);
    // With max 3, a free count of 5 sets uncapped to 5, while a free count of 3 leaves it at 0.
    if (free > c.levels.size()) c.uncapped = free;
  }
  return c;
}

std::vector<std::string> assumed(const LevelChoice &c) {
  // A pressure below 0.1 counts as not supplied; exactly 0.1 counts for the
  // top level but never becomes the bottom.
  constexpr double SUPPLIED = 0.1;
  // Needs at least one level, as front() on an empty vector is undefined.
  const double top = c.levels.front();
  std::vector<std::string> out;
  const bool any = c.P[0] >= SUPPLIED || c.P[1] >= SUPPLIED || c.P[2] >= SUPPLIED;
  if (!any) {
    out.push_back("no pressure supplied: the routine takes its default levels, top " + exact(top) +
                  " Pa (1000000 + 50000) and bottom 200000 Pa");
    // Going on would add both notes below as well, contradicting the defaults just named.
    return out;
  }
  if (c.P[0] < SUPPLIED && c.P[1] < SUPPLIED)
    out.push_back("neither P1 nor P2 supplied: the routine puts the top level 50000 Pa above the highest pressure, at " +
                  exact(top) + " Pa");
  // The bottom level is the routine's own unless a supplied pressure lies
  // below the default bottom, the larger of 0.95 x top and top - 50000.
  const double bottom = std::max(0.95 * top, top - 50000.0);
  bool pulled = false;
  // The lower limit keeps a pressure left at 0 from passing as one below the bottom.
  for (double p : c.P) pulled = pulled || (p > SUPPLIED && p < bottom);
  if (!pulled)
    out.push_back("no supplied pressure lies below the top: the routine takes the bottom level as the larger of "
                  "0.95 x top and top - 50000 Pa");
  return out;
}

std::string capped(const LevelChoice &c) {
  if (c.uncapped == 0) return "";
  return "--max " + std::to_string(c.options.max) + " caps the count: without it the routine gives " +
         std::to_string(c.uncapped) + " levels";
}

void print_levels(std::FILE *out, const LevelChoice &c) {
  std::fprintf(out, "supplied pressures: P1 = %s, P2 = %s, P3 = %s Pa (below 0.1 = not supplied)\n",
               exact(c.P[0]).c_str(), exact(c.P[1]).c_str(), exact(c.P[2]).c_str());
  std::fprintf(out, "%s, %s", counted(static_cast<std::int64_t>(c.levels.size()), "level", "levels").c_str(),
               c.options.fixed > 0 ? "count fixed by the caller" : "count chosen by the spread");
  if (c.options.max > 0) std::fprintf(out, ", at most %lld", static_cast<long long>(c.options.max));
  // The count line is still open here, so each note starts with its own newline and the table
  // heading ends the last one.
  for (const std::string &note : assumed(c)) std::fprintf(out, "\n  note: %s", note.c_str());
  if (const std::string cap = capped(c); !cap.empty()) std::fprintf(out, "\n  note: %s", cap.c_str());
  std::fprintf(out, "\n  level  pressure [Pa]\n");
  for (std::size_t k = 0; k < c.levels.size(); ++k) {
    std::fprintf(out, "  %5zu  %s\n", k + 1, exact(c.levels[k]).c_str());
  }
}

nlohmann::ordered_json levels_json(const LevelChoice &c) {
  nlohmann::ordered_json doc;
  doc["supplied"] = {c.P[0], c.P[1], c.P[2]};
  doc["mode"] = c.options.fixed > 0 ? "fixed" : "chosen";
  doc["max"] = c.options.max;
  doc["count"] = c.levels.size();
  doc["levels"] = c.levels;
  // "assumed" and "capped" are left out when there is nothing to say, so a reader must test for
  // the key.
  if (const std::vector<std::string> notes = assumed(c); !notes.empty()) doc["assumed"] = notes;
  if (const std::string cap = capped(c); !cap.empty()) doc["capped"] = cap;
  return doc;
}

}  // namespace vornel::tool
