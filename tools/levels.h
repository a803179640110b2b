// Pressure levels through QQPTHXCURVEPP.
#pragma once

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace vornel::tool {

struct LevelChoice {
  std::int64_t OPT[2] = {0, 0};
  double P[3] = {0.0, 0.0, 0.0};
  std::int64_t NLEV = 0;
  double PLEV[5] = {};
};

// fixed: 0 = the routine chooses the count, else OPT(1) = 1 with NLEV =
// fixed; max: OPT(2), 0 = no limit.
LevelChoice choose_levels(double p1, double p2, double p3, std::int64_t fixed,
                          std::int64_t max);

void print_levels(std::FILE *out, const LevelChoice &c);
nlohmann::ordered_json levels_json(const LevelChoice &c);

}  // namespace vornel::tool
