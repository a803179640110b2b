// Curve refinement of a flash table through QQPTHXCURVE, and the two ways
// the tool shows it: a table per level and JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/flash_table.h"

namespace vornel::tool {

enum class Source { INPUT, NEW, REACH };

struct RefinedPoint {
  double temperature = 0.0;
  Source source = Source::NEW;
  std::int64_t global = 0;  // IOUT: position in the packed input, 0 = none
  std::int64_t row = 0;     // the same point's row within its level
  std::int64_t cls = 0;     // KOUT
};

struct Refinement {
  std::int64_t target = 0;
  std::int64_t istat[10] = {};
  std::vector<std::vector<RefinedPoint>> levels;
};

// Runs QQPTHXCURVE on the table; target replaces the table's own when >= 0.
Refinement refine(const FlashTable &table, std::int64_t target);

const char *class_word(std::int64_t cls);
// which: 1 phase change, 2 second fraction, 3 its size.
const char *status_word(int which, std::int64_t code);

void print_refinement(std::FILE *out, const FlashTable &table, const Refinement &r);
nlohmann::ordered_json refinement_json(const FlashTable &table, const Refinement &r);

}  // namespace vornel::tool
