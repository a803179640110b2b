#include "tools/psf.h"

#include <cstring>
#include <fstream>

#include "psf/uusamplepsf.h"
#include "tools/json_fields.h"
#include "tools/tool.h"
#include "vornel/vornel.hpp"

namespace vornel::tool {
namespace {

std::int64_t count_records(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::int64_t n = 0;
  for (char c; in.get(c);) n += c == '\n';
  return n;
}

}  // namespace

std::int64_t write_sample(const std::string &path, std::int64_t rows) {
  if (rows < SAMPLE_ROWS_MIN || rows > SAMPLE_ROWS_MAX) {
    throw Failure("--rows " + std::to_string(rows) +
                      ": the sample table has rows 1 to 24 and the kind-33 block starts at "
                      "row 4, so the last row must be 4 to 24",
                  EXIT_USAGE);
  }
  if (path.empty()) {
    vornel::psf_writer out(vornel::standard_output);
    vornel::UUSAMPLEPSF(out.unit(), rows);
    out.close();
    return -1;  // not counted on a stream
  }
  vornel::psf_writer out(FILE_UNIT, path);
  vornel::UUSAMPLEPSF(out.unit(), rows);
  out.close();
  return count_records(path);
}

std::int64_t table_groups(std::int64_t kind) { return vornel::table_groups(kind); }

PsfDocument parse_psf_document(const nlohmann::json &doc, const std::string &file) {
  const Where top{file, ""};
  if (!doc.is_object()) top.fail(std::string("must hold a JSON object, got ") + type_word(doc));
  warn_unknown(doc, top, {"name", "blocks"});
  PsfDocument out;
  out.name.fill(' ');
  if (const nlohmann::json *n = field(doc, "name", top, false); n && !n->is_null()) {
    if (!n->is_string()) top.fail(std::string("\"name\" must be a string, got ") + type_word(*n));
    const std::string name = n->get<std::string>();
    if (name.size() > limits::name_length) {
      top.fail("\"name\" has " + std::to_string(name.size()) +
               " characters; the stream name field holds 40");
    }
    if (first_unprintable(name) != std::string_view::npos) {
      top.fail("\"name\" must be printable ASCII characters only");
    }
    std::memcpy(out.name.data(), name.data(), name.size());
  }
  const nlohmann::json &blocks = *field(doc, "blocks", top, true);
  if (!blocks.is_array()) top.fail(std::string("\"blocks\" must be a list, got ") + type_word(blocks));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Where w = top.at("block " + std::to_string(i + 1));
    const nlohmann::json &b = blocks[i];
    if (!b.is_object()) w.fail(std::string("must be an object, got ") + type_word(b));
    warn_unknown(b, w, {"kind", "n", "values"});
    PsfBlock blk;
    blk.kind = whole(*field(b, "kind", w, true), w, "\"kind\"", 2, 34,
                     "a block kind is 2 or 3 (headers) or 31 to 34 (tables)");
    const std::int64_t groups = table_groups(blk.kind);
    if (blk.kind != 2 && blk.kind != 3 && groups == 0) {
      w.fail("\"kind\" is " + std::to_string(blk.kind) +
             "; a block kind is 2 or 3 (headers) or 31 to 34 (tables)");
    }
    if (groups == 0) {
      blk.n = whole(*field(b, "n", w, true), w, "\"n\"", INT64_MIN, INT64_MAX, "");
    } else {
      blk.n = whole(*field(b, "n", w, true), w, "\"n\"", 0, limits::max_group_values,
                    "a table group holds 0 to 24 values");
    }
    const std::size_t want =
        groups == 0 ? limits::header_values : static_cast<std::size_t>(groups * blk.n);
    const nlohmann::json &vals = *field(b, "values", w, true);
    if (!vals.is_array()) w.fail(std::string("\"values\" must be a list, got ") + type_word(vals));
    if (vals.size() != want) {
      w.fail("\"values\" has " + std::to_string(vals.size()) + " entries; kind " +
             std::to_string(blk.kind) + " takes " +
             (groups == 0 ? std::string("10 header values")
                          : std::to_string(groups) + " groups of n = " + std::to_string(blk.n) +
                                ", that is " + std::to_string(want)));
    }
    for (std::size_t j = 0; j < vals.size(); ++j) {
      blk.values.push_back(real_or_null(vals[j], w, "value " + std::to_string(j + 1)));
    }
    out.blocks.push_back(blk);
  }
  return out;
}

std::int64_t write_blocks(const PsfDocument &doc, const std::string &path) {
  vornel::psf_writer out(FILE_UNIT, path);
  const std::string_view name(doc.name.data(), doc.name.size());
  for (const PsfBlock &b : doc.blocks) {
    // Every block a file holds must come back as it stands, so the tool
    // writes as the routine does.
    out.write(static_cast<vornel::block_kind>(b.kind), b.n, b.values, name,
              vornel::psf_writer::allow_undefined);
  }
  out.close();
  return count_records(path);
}

}  // namespace vornel::tool
