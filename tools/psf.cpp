#include "tools/psf.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "psf/uusamplepsf.h"
#include "tools/json_fields.h"
#include "tools/tool.h"
#include "vornel/psf_layout.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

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
  if (path.empty() || path == "-") {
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

namespace {

// The "name" of the list or of one header block, blank padded.
StreamName stream_name(const nlohmann::json &n, const Where &w) {
  const std::string name = name_field(n, w);
  StreamName out;
  out.fill(' ');
  std::memcpy(out.data(), name.data(), name.size());
  return out;
}

// What the writer takes, yet a reader of the file would not see as given:
// each gets a warning naming its place, and the block is written as asked,
// so that every file the writer makes still comes back from its list.
void warn_unseen(const PsfBlock &b, const std::vector<bool> &given, const Where &w) {
  namespace layout = vornel::psf_layout;
  const auto shows_undefined = [](double v) { return !layout::is_defined(v) && v != layout::undefined; };
  const int groups = layout::groups_of(b.kind);
  if (groups == 0) {
    for (std::size_t i = 0; i < b.values.size(); ++i) {
      if (!given[i]) continue;
      const int slot = static_cast<int>(i) + 1;
      bool read = b.kind == 2 || slot == layout::header3::r303_f1.slot;
      if (b.kind == 2)
        for (int unshown : layout::header2::unshown_slots) read = read && slot != unshown;
      if (!read) {
        if (b.kind == 2)
          w.warn("value " + std::to_string(slot) + " is never written: a kind-2 header block shows no value 5 or 9");
      } else if (shows_undefined(b.values[i])) {
        w.warn("value " + std::to_string(slot) + " is " + exact(b.values[i]) + ", which the file shows as undefined");
      }
    }
    return;
  }
  if (b.n <= 0) return;
  const auto n = static_cast<std::size_t>(b.n);
  bool group2 = false;
  for (std::size_t i = n; i < 2 * n; ++i) group2 = group2 || layout::is_defined(b.values[i]);
  if (!group2)
    w.warn("group 2 has no defined value, so the writer shifts every group by one position (position 1 of a "
           "group then holds the last value of the group before)");
  for (std::size_t i = 0; i < b.values.size(); ++i) {
    if (!given[i]) continue;
    const int g = static_cast<int>(i / n) + 1;
    const double v = b.values[i];
    const bool scaled = layout::is_scaled(b.kind, g) && layout::is_defined(v);
    if (!shows_undefined(v) && !(scaled && shows_undefined(v * layout::scale))) continue;
    w.warn("value " + std::to_string(i + 1) + " (group " + std::to_string(g) + ", value " +
           std::to_string(i % n + 1) + ") is " + exact(v) + ", which the file shows as undefined" +
           (scaled ? " once scaled by 0.001" : ""));
  }
}

}  // namespace

PsfDocument parse_psf_document(const nlohmann::json &doc, const std::string &file) {
  const Where top{file, ""};
  if (!doc.is_object()) top.fail(std::string("must hold a JSON object, got ") + type_word(doc));
  warn_unknown(doc, top, {"name", "blocks"});
  PsfDocument out;
  out.name.fill(' ');
  if (const nlohmann::json *n = field(doc, "name", top, false); n && !n->is_null()) out.name = stream_name(*n, top);
  const nlohmann::json &blocks = *field(doc, "blocks", top, true);
  if (!blocks.is_array()) top.fail(std::string("\"blocks\" must be a list, got ") + type_word(blocks));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Where w = top.at("block " + std::to_string(i + 1));
    const nlohmann::json &b = blocks[i];
    if (!b.is_object()) w.fail(std::string("must be an object, got ") + type_word(b));
    PsfBlock blk;
    blk.kind = whole(*field(b, "kind", w, true), w, "\"kind\"", 2, 34, std::string(words::kind));
    const std::int64_t groups = table_groups(blk.kind);
    // Only a header record carries a name.
    if (groups == 0) {
      warn_unknown(b, w, {"kind", "n", "values", "name"});
      if (const nlohmann::json *n = field(b, "name", w, false); n && !n->is_null()) blk.name = stream_name(*n, w);
    } else {
      warn_unknown(b, w, {"kind", "n", "values"});
    }
    if (blk.kind != 2 && blk.kind != 3 && groups == 0) {
      w.fail("\"kind\" is " + std::to_string(blk.kind) + "; " + std::string(words::kind));
    }
    if (groups == 0) {
      blk.n = whole(*field(b, "n", w, true), w, "\"n\"", INT64_MIN, INT64_MAX, "");
    } else {
      blk.n = whole(*field(b, "n", w, true), w, "\"n\"", 0, limits::max_group_values,
                    std::string(words::group));
    }
    const std::size_t want =
        groups == 0 ? limits::header_values : static_cast<std::size_t>(groups * blk.n);
    const nlohmann::json &vals = *field(b, "values", w, true);
    if (!vals.is_array()) w.fail(std::string("\"values\" must be a list, got ") + type_word(vals));
    if (vals.size() != want) {
      w.fail("\"values\" has " + std::to_string(vals.size()) + " entries; " +
             (groups == 0 ? "kind " + std::to_string(blk.kind) + " takes 10 header values"
                          : words::table_values_of(blk.kind, groups, blk.n)));
    }
    std::vector<bool> given;
    for (std::size_t j = 0; j < vals.size(); ++j) {
      blk.values.push_back(real_or_null(vals[j], w, "value " + std::to_string(j + 1)));
      given.push_back(!vals[j].is_null());
    }
    warn_unseen(blk, given, w);
    out.blocks.push_back(blk);
  }
  return out;
}

std::int64_t write_blocks(const PsfDocument &doc, const std::string &path) {
  const bool to_stdout = path == "-";
  vornel::psf_writer out = to_stdout ? vornel::psf_writer(vornel::standard_output) : vornel::psf_writer(FILE_UNIT, path);
  for (const PsfBlock &b : doc.blocks) {
    const StreamName &name = b.name ? *b.name : doc.name;
    // Every block a file holds must come back as it stands, so the tool
    // writes as the routine does.
    out.write(static_cast<vornel::block_kind>(b.kind), b.n, b.values,
              std::string_view(name.data(), name.size()), vornel::psf_writer::allow_undefined);
  }
  out.close();
  return to_stdout ? -1 : count_records(path);
}

}  // namespace vornel::tool
