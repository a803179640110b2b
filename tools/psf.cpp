#include "tools/psf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "psf/uusamplepsf.h"
#include "tools/json_fields.h"
#include "tools/tool.h"
#include "vornel/psf_layout.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace fs = std::filesystem;

namespace vornel::tool {
namespace {

std::int64_t count_records(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::int64_t n = 0;
  for (char c; in.get(c);) n += c == '\n';
  return n;
}

// A new file beside `target`, hidden, with a name no other run takes;
// empty on failure.
std::string scratch_beside(const fs::path &target) {
  const std::string stem = (target.parent_path() / ("." + target.filename().string())).string();
#ifdef _WIN32
  return stem + "." + std::to_string(_getpid()) + ".part";
#else
  std::string name = stem + ".XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  close(fd);
  return name;
#endif
}

// The permissions a file made now would get: those of the file it
// replaces, else 0666 less the umask.
void give_permissions(const std::string &made, const fs::path &target, bool replaces) {
  std::error_code ec;
  fs::perms p = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  if (replaces) {
    p = fs::status(target, ec).permissions();
  } else {
#ifndef _WIN32
    const mode_t mask = umask(0);
    umask(mask);
    p &= ~static_cast<fs::perms>(mask);
#endif
  }
  fs::permissions(made, p, ec);
}

// Writes a property file through `body` so that a failure leaves nothing
// half made: a regular file (or none yet) is written beside, under a hidden
// name, and put in the place of `path` when every record is there, or
// removed; an existing file is then as it was. A device or a FIFO is
// written as it stands. Messages name `path`. Returns the records written
// (-1: not counted, for what is not a regular file).
std::int64_t write_whole(const std::string &path, const std::function<void(vornel::psf_writer &)> &body) {
  fs::path target = path;
  std::error_code ec;
  // A link is followed: the file it names is the one replaced.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  const fs::file_status st = fs::status(target, ec);
  const bool replaces = fs::exists(st);
  const std::string scratch = !replaces || fs::is_regular_file(st) ? scratch_beside(target) : std::string();
  if (scratch.empty()) {
    // Not a regular file, or a folder that takes no new file (an existing
    // file there may still be written in place).
    try {
      vornel::psf_writer out(FILE_UNIT, path);
      body(out);
      out.close();
    } catch (...) {
      if (!replaces && fs::is_regular_file(path, ec)) fs::remove(path, ec);
      throw;
    }
    return fs::is_regular_file(path, ec) ? count_records(path) : -1;
  }
  const auto in_place_of = [&](const std::string &message) {
    return message.rfind(scratch, 0) == 0 ? path + message.substr(scratch.size()) : message;
  };
  try {
    vornel::psf_writer out(FILE_UNIT, scratch);
    body(out);
    out.close();
  } catch (const vornel::write_error &e) {
    fs::remove(scratch, ec);
    throw Failure(in_place_of(e.what()));
  } catch (...) {
    fs::remove(scratch, ec);
    throw;
  }
  const std::int64_t records = count_records(scratch);
  give_permissions(scratch, target, replaces);
  fs::rename(scratch, target, ec);
#ifdef _WIN32
  if (ec && replaces) {
    fs::remove(target, ec);
    fs::rename(scratch, target, ec);
  }
#endif
  if (ec) {
    fs::remove(scratch, ec);
    throw Failure(path + ": cannot be replaced: " + ec.message());
  }
  return records;
}

}  // namespace

std::int64_t write_sample(const std::string &path, std::int64_t rows) {
  if (rows < SAMPLE_ROWS_MIN || rows > SAMPLE_ROWS_MAX) {
    throw UsageFailure("--rows " + std::to_string(rows) +
                       ": the sample table has rows 1 to 24 and the kind-33 block starts at "
                       "row 4, so the last row must be 4 to 24");
  }
  if (path.empty() || path == "-") {
    vornel::psf_writer out(vornel::standard_output);
    vornel::UUSAMPLEPSF(out.unit(), rows);
    out.close();
    return -1;  // not counted on a stream
  }
  return write_whole(path, [rows](vornel::psf_writer &out) { vornel::UUSAMPLEPSF(out.unit(), rows); });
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
  // Written as asked, as every list is, with what the file will be.
  if (blocks.empty())
    top.warn("\"blocks\" is empty, so the file written is empty: 'vornel psf check' reports that "
             "(\"the file is empty: a property file holds at least one block\")");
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
  const auto blocks = [&doc](vornel::psf_writer &out) {
    for (const PsfBlock &b : doc.blocks) {
      const StreamName &name = b.name ? *b.name : doc.name;
      // Every block a file holds must come back as it stands, so the tool
      // writes as the routine does.
      out.write(static_cast<vornel::block_kind>(b.kind), b.n, b.values,
                std::string_view(name.data(), name.size()), vornel::psf_writer::allow_undefined);
    }
  };
  if (path != "-") return write_whole(path, blocks);
  vornel::psf_writer out(vornel::standard_output);
  blocks(out);
  out.close();
  return -1;
}

}  // namespace vornel::tool
