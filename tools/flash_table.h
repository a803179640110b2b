// The flash table of a stream as the bundled examples and hosts write it in
// JSON, checked against the limits of QQPTHXCURVE before any call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornel::tool {

struct FlashLevel {
  bool has_pressure = false;
  double pressure = 0.0;  // informational, Pa
  std::int64_t bubble = 0;  // local row of the bubble point, 0 = none
  std::int64_t dew = 0;     // local row of the dew point, 0 = none
  // temperature, enthalpy, vapour fraction, second fraction
  std::vector<std::array<double, 4>> points;
};

struct FlashTable {
  std::string file;
  std::string name;
  std::int64_t target = 0;                  // ICTL(2), NTARGET
  std::array<std::int64_t, 2> phase_codes{};  // ICTL(3), ICTL(4)
  std::array<double, 2> window{};           // TWIN(1), TWIN(2)
  std::array<double, 2> secondary{};        // TWIN(3), TWIN(5)
  std::vector<FlashLevel> levels;
};

// Reads FILE and refuses, with a message naming the field, anything that
// the routine's storage cannot hold: more than 5 levels, more than 24
// points in a level, a target above 24, a bubble or dew row outside the
// level, a value of the wrong type.
FlashTable load_flash_table(const std::string &path);
FlashTable parse_flash_table(const nlohmann::json &doc, const std::string &file);

}  // namespace vornel::tool
