#include "tools/levels.h"

#include "tools/tool.h"
#include "vornel/vornel.h"

namespace vornel::tool {

LevelChoice choose_levels(double p1, double p2, double p3, std::int64_t fixed,
                          std::int64_t max) {
  LevelChoice c;
  c.OPT[0] = fixed > 0 ? 1 : 0;
  c.OPT[1] = max;
  c.P[0] = p1;
  c.P[1] = p2;
  c.P[2] = p3;
  c.NLEV = fixed;
  QQPTHXCURVEPP(c.OPT, &c.P[0], &c.P[1], &c.P[2], &c.NLEV, c.PLEV);
  return c;
}

namespace {
std::int64_t shown(const LevelChoice &c) {
  // The count comes back within 1..5 for the options the tool passes;
  // never index past the five slots whatever it is.
  return c.NLEV < 1 ? 1 : c.NLEV > VORNEL_MAX_LEVELS ? VORNEL_MAX_LEVELS : c.NLEV;
}
}  // namespace

void print_levels(std::FILE *out, const LevelChoice &c) {
  std::fprintf(out, "supplied pressures: P1 = %s, P2 = %s, P3 = %s Pa (below 0.1 = not supplied)\n",
               exact(c.P[0]).c_str(), exact(c.P[1]).c_str(), exact(c.P[2]).c_str());
  std::fprintf(out, "%lld levels, %s", static_cast<long long>(c.NLEV),
               c.OPT[0] == 1 ? "count fixed by the caller" : "count chosen by the spread");
  if (c.OPT[1] > 0) std::fprintf(out, ", at most %lld", static_cast<long long>(c.OPT[1]));
  std::fprintf(out, "\n  level  pressure [Pa]\n");
  for (std::int64_t k = 0; k < shown(c); ++k) {
    std::fprintf(out, "  %5lld  %s\n", static_cast<long long>(k + 1), exact(c.PLEV[k]).c_str());
  }
}

nlohmann::ordered_json levels_json(const LevelChoice &c) {
  nlohmann::ordered_json doc;
  doc["supplied"] = {c.P[0], c.P[1], c.P[2]};
  doc["mode"] = c.OPT[0] == 1 ? "fixed" : "chosen";
  doc["max"] = c.OPT[1];
  doc["count"] = c.NLEV;
  doc["levels"] = std::vector<double>(c.PLEV, c.PLEV + shown(c));
  return doc;
}

}  // namespace vornel::tool
