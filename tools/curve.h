// Curve refinement of a flash table through the C++ layer, and the two ways
// the tool shows it: a table per level and JSON.
#pragma once

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/flash_table.h"
#include "vornel/vornel.hpp"

namespace vornel::tool {

using Refinement = vornel::refinement;

// Refines the table; target replaces the table's own when >= 0.
vornel::refinement refine(const FlashTable &table, std::int64_t target);

void print_refinement(std::FILE *out, const FlashTable &table, const vornel::refinement &r);
nlohmann::ordered_json refinement_json(const FlashTable &table, const vornel::refinement &r);

}  // namespace vornel::tool
