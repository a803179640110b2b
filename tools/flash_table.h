// The flash table of a stream as the bundled examples and hosts write it in
// JSON, checked against the limits of QQPTHXCURVE before any call.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "vornel/vornel.hpp"

namespace vornel::tool {

using FlashLevel = vornel::flash_level;

// The table as the C++ layer takes it, and the file it came from.
struct FlashTable : vornel::flash_table {
  std::string file;
};

// Reads FILE and refuses, with a message naming the field, anything that
// the routine's storage cannot hold: more than 5 levels, more than 24
// points in a level, a target above 24, a bubble or dew row outside the
// level, a value of the wrong type.
FlashTable load_flash_table(const std::string &path);
FlashTable parse_flash_table(const nlohmann::json &doc, const std::string &file);

}  // namespace vornel::tool
