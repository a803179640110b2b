// The property file: the library's sample file, and blocks listed in a JSON
// file, written through the C++ layer's property-file writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornel::tool {

inline constexpr std::int64_t SAMPLE_ROWS_MIN = 4;
inline constexpr std::int64_t SAMPLE_ROWS_MAX = 24;

// UUSAMPLEPSF with NROW = rows, to the file at path (or standard output,
// unit 6, when path is empty or "-"). Returns the number of records written; a
// failed open or write is a Failure.
std::int64_t write_sample(const std::string &path, std::int64_t rows);

using StreamName = std::array<char, 40>;  // blank padded, no terminator

struct PsfBlock {
  std::int64_t kind = 0;
  std::int64_t n = 0;
  std::vector<double> values;  // null in the file = the undefined marker
  std::optional<StreamName> name;  // a header block's own name, else the list's
};

struct PsfDocument {
  StreamName name{};
  std::vector<PsfBlock> blocks;
};

// Groups of a table kind (6, 10, 5, 6 for kinds 31..34); 0 for the header
// kinds and for anything that is not a block kind.
std::int64_t table_groups(std::int64_t kind);

PsfDocument parse_psf_document(const nlohmann::json &doc, const std::string &file);

// Writes every block in order to the file at path, or to standard output
// (unit 6) when path is "-"; returns the records written to a file, -1 on
// standard output.
std::int64_t write_blocks(const PsfDocument &doc, const std::string &path);

// Reads the block list at read_path (named `file` in the checks' messages),
// checks it as parse_psf_document does, with the same messages in the same
// order, and writes its blocks as write_blocks does; the list is never held
// whole, only its blocks in about the bytes they take in it. Returns as
// write_blocks.
std::int64_t write_block_list(const std::string &read_path, const std::string &file, const std::string &out_path);

}  // namespace vornel::tool
