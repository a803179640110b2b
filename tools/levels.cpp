#include "tools/levels.h"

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
  return c;
}

void print_levels(std::FILE *out, const LevelChoice &c) {
  std::fprintf(out, "supplied pressures: P1 = %s, P2 = %s, P3 = %s Pa (below 0.1 = not supplied)\n",
               exact(c.P[0]).c_str(), exact(c.P[1]).c_str(), exact(c.P[2]).c_str());
  std::fprintf(out, "%s, %s", counted(static_cast<std::int64_t>(c.levels.size()), "level", "levels").c_str(),
               c.options.fixed > 0 ? "count fixed by the caller" : "count chosen by the spread");
  if (c.options.max > 0) std::fprintf(out, ", at most %lld", static_cast<long long>(c.options.max));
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
  return doc;
}

}  // namespace vornel::tool
