// Pressure levels through the C++ layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornel/vornel.hpp"

namespace vornel::tool {

struct LevelChoice {
  double P[3] = {0.0, 0.0, 0.0};
  vornel::level_options options;
  std::vector<double> levels;  // highest first, 1 to 5
  // Levels the routine gives without the cap options.max, when the cap
  // took some away; 0 when it took none.
  std::size_t uncapped = 0;
};

// fixed: 0 = the routine chooses the count, else exactly that many; max:
// 0 = no limit.
LevelChoice choose_levels(double p1, double p2, double p3, std::int64_t fixed,
                          std::int64_t max);

// What the routine took on its own because a pressure was not supplied: the
// top or the bottom level, each said in one line; empty when the supplied
// pressures set both.
std::vector<std::string> assumed(const LevelChoice &c);

// The cap in one line when it took levels away, else empty.
std::string capped(const LevelChoice &c);

void print_levels(std::FILE *out, const LevelChoice &c);
nlohmann::ordered_json levels_json(const LevelChoice &c);

}  // namespace vornel::tool
