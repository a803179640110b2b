#include "tools/curve.h"

#include <string>

#include "tools/tool.h"
#include "vornel/vornel.h"

namespace vornel::tool {

Refinement refine(const FlashTable &table, std::int64_t target) {
  const auto nlev = static_cast<std::int64_t>(table.levels.size());
  const std::int64_t ICTL[4] = {nlev, target >= 0 ? target : table.target,
                                table.phase_codes[0], table.phase_codes[1]};
  double TWIN[10] = {table.window[0], table.window[1], table.secondary[0], 0.0,
                     table.secondary[1], 0.0, 0.0, 0.0, 0.0, 0.0};
  std::int64_t NPTS[VORNEL_MAX_LEVELS] = {}, IBUB[VORNEL_MAX_LEVELS] = {},
               IDEW[VORNEL_MAX_LEVELS] = {};
  // At most 5 levels of 24 points: the packed input never exceeds 120.
  double TIN[VORNEL_MAX_OUTPUT] = {}, HIN[VORNEL_MAX_OUTPUT] = {},
         XIN[VORNEL_MAX_OUTPUT] = {}, YIN[VORNEL_MAX_OUTPUT] = {};
  std::int64_t g = 0;
  for (std::int64_t k = 0; k < nlev; ++k) {
    const FlashLevel &lev = table.levels[k];
    NPTS[k] = static_cast<std::int64_t>(lev.points.size());
    IBUB[k] = lev.bubble;
    IDEW[k] = lev.dew;
    for (const auto &p : lev.points) {
      TIN[g] = p[0];
      HIN[g] = p[1];
      XIN[g] = p[2];
      YIN[g] = p[3];
      ++g;
    }
  }
  double TOUT[VORNEL_MAX_OUTPUT];
  std::int64_t NOUT[VORNEL_MAX_LEVELS], IOUT[VORNEL_MAX_OUTPUT], KOUT[VORNEL_MAX_OUTPUT];
  Refinement r;
  r.target = ICTL[1];
  QQPTHXCURVE(ICTL, TWIN, NPTS, IBUB, IDEW, nullptr, TIN, HIN, XIN, YIN, TOUT, NOUT,
              IOUT, KOUT, r.istat);

  std::int64_t pos = 0, off = 0;
  for (std::int64_t k = 0; k < nlev; ++k) {
    std::vector<RefinedPoint> level;
    const std::int64_t n = NOUT[k];
    for (std::int64_t i = 0; i < n && pos < VORNEL_MAX_OUTPUT; ++i, ++pos) {
      RefinedPoint p;
      p.temperature = TOUT[pos];
      p.cls = KOUT[pos];
      p.global = IOUT[pos];
      if (p.global > 0) {
        p.source = Source::INPUT;
        p.row = p.global - off;
      } else {
        // Reach points are the working curve's ends; new points always lie
        // between two working points.
        p.source = (i == 0 || i == n - 1) ? Source::REACH : Source::NEW;
      }
      level.push_back(p);
    }
    r.levels.push_back(level);
    off += NPTS[k];
  }
  return r;
}

const char *class_word(std::int64_t cls) {
  switch (cls) {
    case VORNEL_LIQUID: return "liquid";
    case VORNEL_BUBBLE: return "bubble point";
    case VORNEL_TWO_PHASE: return "two-phase";
    case VORNEL_DEW: return "dew point";
    case VORNEL_VAPOUR: return "vapour";
    default: return "unclassified";
  }
}

const char *status_word(int which, std::int64_t code) {
  static const char *const words[3][3] = {
      {"no level shows a phase change", "every level shows a phase change",
       "some levels show a phase change"},
      {"no level has a second fraction", "every level has a second fraction",
       "some levels have a second fraction"},
      {"above 0.005 somewhere, not in every level",
       "in every level and above 0.005 somewhere", "never above 0.005 (or absent)"}};
  if (which < 1 || which > 3 || code < 0 || code > 2) return "unknown code";
  return words[which - 1][code];
}

namespace {

std::string source_text(const RefinedPoint &p) {
  switch (p.source) {
    case Source::INPUT:
      return "input row " + std::to_string(p.row) + " (#" + std::to_string(p.global) + ")";
    case Source::REACH: return "reach";
    case Source::NEW: break;
  }
  return "new";
}

const char *source_key(Source s) {
  return s == Source::INPUT ? "input" : s == Source::REACH ? "reach" : "new";
}

const char *const STATUS_LABEL[3] = {"phase change", "second fraction", "its size"};
const char *const STATUS_KEY[3] = {"phase_change", "second_fraction", "second_fraction_size"};

}  // namespace

void print_refinement(std::FILE *out, const FlashTable &t, const Refinement &r) {
  std::fprintf(out, "%s\n", t.name.empty() ? t.file.c_str() : t.name.c_str());
  std::fprintf(out, "  %zu levels, target %lld points per level, window %s .. %s K\n",
               t.levels.size(), static_cast<long long>(r.target), exact(t.window[0]).c_str(),
               exact(t.window[1]).c_str());
  for (int s = 0; s < 3; ++s) {
    std::fprintf(out, "  %-16s %lld  %s\n", (std::string(STATUS_LABEL[s]) + ":").c_str(),
                 static_cast<long long>(r.istat[s]), status_word(s + 1, r.istat[s]));
  }
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    const FlashLevel &lev = t.levels[k];
    std::fprintf(out, "\nlevel %zu", k + 1);
    if (lev.has_pressure) std::fprintf(out, ", %s Pa", exact(lev.pressure).c_str());
    std::fprintf(out, ": %zu input point%s", lev.points.size(), lev.points.size() == 1 ? "" : "s");
    if (lev.bubble > 0) std::fprintf(out, ", bubble at row %lld", static_cast<long long>(lev.bubble));
    if (lev.dew > 0) std::fprintf(out, ", dew at row %lld", static_cast<long long>(lev.dew));
    std::fprintf(out, "; %zu refined point%s\n", r.levels[k].size(), r.levels[k].size() == 1 ? "" : "s");
    if (r.levels[k].empty()) continue;
    std::fprintf(out, "     #  temperature [K]  source               class\n");
    for (std::size_t i = 0; i < r.levels[k].size(); ++i) {
      const RefinedPoint &p = r.levels[k][i];
      std::fprintf(out, "  %4zu  %15.6f  %-20s %s\n", i + 1, p.temperature,
                   source_text(p).c_str(), class_word(p.cls));
    }
  }
}

nlohmann::ordered_json refinement_json(const FlashTable &t, const Refinement &r) {
  nlohmann::ordered_json doc;
  doc["name"] = t.name;
  doc["target"] = r.target;
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  for (int s = 0; s < 3; ++s) {
    status[STATUS_KEY[s]] = {{"code", r.istat[s]}, {"meaning", status_word(s + 1, r.istat[s])}};
  }
  status["codes"] = std::vector<std::int64_t>(r.istat, r.istat + 10);
  doc["status"] = status;
  doc["levels"] = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    nlohmann::ordered_json lev;
    lev["level"] = k + 1;
    if (t.levels[k].has_pressure) lev["pressure"] = t.levels[k].pressure;
    lev["inputs"] = t.levels[k].points.size();
    nlohmann::ordered_json pts = nlohmann::ordered_json::array();
    for (const RefinedPoint &p : r.levels[k]) {
      nlohmann::ordered_json q = {{"temperature", p.temperature}, {"source", source_key(p.source)}};
      if (p.source == Source::INPUT) {
        q["row"] = p.row;
        q["position"] = p.global;
      }
      q["class"] = class_word(p.cls);
      q["class_code"] = p.cls;
      pts.push_back(q);
    }
    lev["points"] = pts;
    doc["levels"].push_back(lev);
  }
  return doc;
}

}  // namespace vornel::tool
