#include "tools/psf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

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

// A record is counted by its newline, so a last line without one would not count, and a file that
// cannot be opened gives 0. Binary mode keeps the bytes as they are.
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

// The qualified name is needed: a plain table_groups here would find this function and call itself
// without end.
std::int64_t table_groups(std::int64_t kind) { return vornel::table_groups(kind); }

namespace {

// What the writer takes, yet a reader of the file would not see as given:
// each gets a warning naming its place, and the block is written as asked,
// so that every file the writer makes still comes back from its list.
void warn_unseen(const PsfBlock &b, const std::vector<bool> &given, const Where &w) {
  namespace layout = vornel::psf_layout;
  // The marker itself is excluded: whoever gives exactly that value gets what was asked for.
  const auto shows_undefined = [](double v) { return !layout::is_defined(v) && v != layout::undefined; };
  const int groups = layout::groups_of(b.kind);
  if (groups == 0) {
    for (std::size_t i = 0; i < b.values.size(); ++i) {
      // A null was meant to be undefined, so it needs no warning.
      if (!given[i]) continue;
      const int slot = static_cast<int>(i) + 1;
      // For kind 2 every slot counts as read except the unshown ones; for kind 3 only the r303_f1
      // slot does, and the others are passed over without a warning.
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
  // Without values there is nothing to report, and the divisions by n below need it to be
  // positive.
  if (b.n <= 0) return;
  const auto n = static_cast<std::size_t>(b.n);
  bool group2 = false;
  // Values are stored group after group, so group 2 fills indexes n to 2n - 1.
  for (std::size_t i = n; i < 2 * n; ++i) group2 = group2 || layout::is_defined(b.values[i]);
  if (!group2)
    w.warn("group 2 has no defined value, so the writer shifts every group by one position (position 1 of a "
           "group then holds the last value of the group before)");
  for (std::size_t i = 0; i < b.values.size(); ++i) {
    if (!given[i]) continue;
    // With n = 4, index 9 is reported as value 10: group 9 / 4 + 1 = 3, value 9 % 4 + 1 = 2 in
    // that group.
    const int g = static_cast<int>(i / n) + 1;
    const double v = b.values[i];
    const bool scaled = layout::is_scaled(b.kind, g) && layout::is_defined(v);
    // A scaled value is tested twice, as given and after the factor 0.001, because a defined
    // number can stop being one once multiplied.
    if (!shows_undefined(v) && !(scaled && shows_undefined(v * layout::scale))) continue;
    w.warn("value " + std::to_string(i + 1) + " (group " + std::to_string(g) + ", value " +
           std::to_string(i % n + 1) + ") is " + exact(v) + ", which the file shows as undefined" +
           (scaled ? " once scaled by 0.001" : ""));
  }
}

}  // namespace

namespace {

// A "name" as its checks need it: not given, null, a value of another type,
// or a string with what is wrong with it (nothing, for a name to take).
struct NameGiven {
  enum class Is { absent, null, other, text } is = Is::absent;
  const char *type = nullptr;  // other
  std::string fault;           // text
  std::string name;            // text without a fault
};

NameGiven name_of(const std::string &text) {
  NameGiven g;
  g.is = NameGiven::Is::text;
  g.fault = name_fault(text);
  if (g.fault.empty()) g.name = text;
  return g;
}

NameGiven name_of(const nlohmann::json *v) {
  NameGiven g;
  if (v == nullptr) return g;
  if (v->is_null()) {
    g.is = NameGiven::Is::null;
  } else if (v->is_string()) {
    g = name_of(v->get<std::string>());
  } else {
    g.is = NameGiven::Is::other;
    g.type = type_word(*v);
  }
  return g;
}

// As stream_name of the value itself.
StreamName stream_name(const NameGiven &g, const Where &w) {
  if (g.is == NameGiven::Is::other) w.fail(std::string("\"name\" must be a string, got ") + g.type);
  if (!g.fault.empty()) w.fail(g.fault);
  StreamName out;
  out.fill(' ');
  std::memcpy(out.data(), g.name.data(), g.name.size());
  return out;
}

// A value as far as the checks look at it: itself when it is null, a
// boolean or a number, else an empty value of its type.
nlohmann::json checked(const nlohmann::json &v) {
  if (v.is_string()) return "";
  if (v.is_array()) return nlohmann::json::array();
  if (v.is_object()) return nlohmann::json::object();
  return v;
}

// No block takes more values than a kind-32 block of full groups.
constexpr std::size_t MOST_VALUES = std::size_t{10} * limits::max_group_values;

// What one entry of "blocks" gives, as far as its checks need it.
struct BlockFields {
  const char *not_object = nullptr;  // the type word of an entry that is no object
  std::optional<nlohmann::json> kind, n;
  NameGiven name;
  bool has_values = false;
  const char *values_type = nullptr;  // "values" that is no list
  std::size_t count = 0;              // of the list's entries
  std::vector<nlohmann::json> values;  // the first MOST_VALUES, as checked()
  std::vector<std::string> digits;     // of each held real (empty for the others)
};

// What the top object gives.
struct TopFields {
  NameGiven name;
  bool has_blocks = false;
  const char *blocks_type = nullptr;  // "blocks" that is no list
  std::size_t count = 0;
};

using KeyVisit = std::function<void(const std::function<void(std::string_view)> &)>;

void warn_unused(const Where &w, std::string_view key) {
  const std::string k(key);
  std::fprintf(stderr, "vornel: warning: %s: %sthe field \"%s\" is not used\n", w.file.c_str(),
               w.place.empty() ? "" : (w.place + ": ").c_str(), k.c_str());
}

// Hands `unused` each key that is not one of `known`, in the order of
// `keys`.
void unknown_keys(const KeyVisit &keys, std::initializer_list<const char *> known,
                  const std::function<void(std::string_view)> &unused) {
  keys([&](std::string_view k) {
    bool used = false;
    for (const char *name : known) used = used || k == name;
    if (!used) unused(k);
  });
}

// The checks of one block, in the order their messages come; a field that
// is not used goes to `unused`. `given` says which values were not null.
PsfBlock check_block(const BlockFields &f, const Where &w, const KeyVisit &keys,
                     const std::function<void(std::string_view)> &unused, std::vector<bool> &given) {
  if (f.not_object != nullptr) w.fail(std::string("must be an object, got ") + f.not_object);
  PsfBlock blk;
  if (!f.kind) w.fail("the field \"kind\" is missing");
  blk.kind = whole(*f.kind, w, "\"kind\"", 2, 34, std::string(words::kind));
  const std::int64_t groups = table_groups(blk.kind);
  // Only a header record carries a name.
  if (groups == 0) {
    unknown_keys(keys, {"kind", "n", "values", "name"}, unused);
    if (f.name.is != NameGiven::Is::absent && f.name.is != NameGiven::Is::null) blk.name = stream_name(f.name, w);
  } else {
    unknown_keys(keys, {"kind", "n", "values"}, unused);
  }
  if (blk.kind != 2 && blk.kind != 3 && groups == 0) {
    w.fail("\"kind\" is " + std::to_string(blk.kind) + "; " + std::string(words::kind));
  }
  if (!f.n) w.fail("the field \"n\" is missing");
  if (groups == 0) {
    blk.n = whole(*f.n, w, "\"n\"", INT64_MIN, INT64_MAX, "");
  } else {
    blk.n = whole(*f.n, w, "\"n\"", 0, limits::max_group_values, std::string(words::group));
  }
  const std::size_t want =
      groups == 0 ? limits::header_values : static_cast<std::size_t>(groups * blk.n);
  if (!f.has_values) w.fail("the field \"values\" is missing");
  if (f.values_type != nullptr) w.fail(std::string("\"values\" must be a list, got ") + f.values_type);
  if (f.count != want) {
    w.fail("\"values\" has " + std::to_string(f.count) + " entries; " +
           (groups == 0 ? "kind " + std::to_string(blk.kind) + " takes 10 header values"
                        : words::table_values_of(blk.kind, groups, blk.n)));
  }
  given.clear();
  for (std::size_t j = 0; j < f.count; ++j) {
    blk.values.push_back(real_or_null(f.values[j], w, "value " + std::to_string(j + 1)));
    given.push_back(!f.values[j].is_null());
  }
  return blk;
}

// The checks of the top object before its blocks; returns the list's name.
StreamName check_top(const TopFields &f, const Where &top, const KeyVisit &keys) {
  unknown_keys(keys, {"name", "blocks"}, [&top](std::string_view k) { warn_unused(top, k); });
  StreamName name;
  name.fill(' ');
  if (f.name.is != NameGiven::Is::absent && f.name.is != NameGiven::Is::null) name = stream_name(f.name, top);
  if (!f.has_blocks) top.fail("the field \"blocks\" is missing");
  if (f.blocks_type != nullptr) top.fail(std::string("\"blocks\" must be a list, got ") + f.blocks_type);
  // Written as asked, as every list is, with what the file will be.
  if (f.count == 0)
    top.warn("\"blocks\" is empty, so the file written is empty: 'vornel psf check' reports that "
             "(\"the file is empty: a property file holds at least one block\")");
  return name;
}

KeyVisit keys_of(const nlohmann::json &obj) {
  return [&obj](const std::function<void(std::string_view)> &each) {
    for (const auto &item : obj.items()) each(item.key());
  };
}

void write_block(vornel::psf_writer &out, const PsfBlock &b, const StreamName &list_name) {
  const StreamName &name = b.name ? *b.name : list_name;
  // Every block a file holds must come back as it stands, so the tool
  // writes as the routine does.
  out.write(static_cast<vornel::block_kind>(b.kind), b.n, b.values,
            std::string_view(name.data(), name.size()), vornel::psf_writer::allow_undefined);
}

std::int64_t write_through(const std::string &path, const std::function<void(vornel::psf_writer &)> &blocks) {
  if (path != "-") return write_whole(path, blocks);
  vornel::psf_writer out(vornel::standard_output);
  blocks(out);
  out.close();
  return -1;
}

}  // namespace

PsfDocument parse_psf_document(const nlohmann::json &doc, const std::string &file) {
  const Where top{file, ""};
  if (!doc.is_object()) top.fail(std::string("must hold a JSON object, got ") + type_word(doc));
  TopFields tf;
  tf.name = name_of(field(doc, "name", top, false));
  const nlohmann::json *blocks = field(doc, "blocks", top, false);
  tf.has_blocks = blocks != nullptr;
  if (blocks != nullptr && !blocks->is_array()) tf.blocks_type = type_word(*blocks);
  if (blocks != nullptr && blocks->is_array()) tf.count = blocks->size();
  PsfDocument out;
  out.name = check_top(tf, top, keys_of(doc));
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    const Where w = top.at("block " + std::to_string(i + 1));
    const nlohmann::json &b = (*blocks)[i];
    BlockFields f;
    if (!b.is_object()) {
      f.not_object = type_word(b);
    } else {
      if (const nlohmann::json *k = field(b, "kind", w, false)) f.kind = checked(*k);
      if (const nlohmann::json *n = field(b, "n", w, false)) f.n = checked(*n);
      f.name = name_of(field(b, "name", w, false));
      if (const nlohmann::json *vals = field(b, "values", w, false)) {
        f.has_values = true;
        if (!vals->is_array()) {
          f.values_type = type_word(*vals);
        } else {
          f.count = vals->size();
          for (std::size_t j = 0; j < f.count && j < MOST_VALUES; ++j) f.values.push_back(checked((*vals)[j]));
        }
      }
    }
    std::vector<bool> given;
    const PsfBlock blk = check_block(f, w, keys_of(b), [&w](std::string_view k) { warn_unused(w, k); }, given);
    warn_unseen(blk, given, w);
    out.blocks.push_back(blk);
  }
  return out;
}

std::int64_t write_blocks(const PsfDocument &doc, const std::string &path) {
  return write_through(path, [&doc](vornel::psf_writer &out) {
    for (const PsfBlock &b : doc.blocks) write_block(out, b, doc.name);
  });
}

namespace {

// Bytes appended in chunks and read back in order: the blocks of a list
// held between its checks and their writing, in about the bytes they take
// in the list.
class Spool {
 public:
  void put(const void *p, std::size_t n) {
    const char *c = static_cast<const char *>(p);
    while (n > 0) {
      if (chunks_.empty() || chunks_.back().size() == CHUNK) {
        chunks_.emplace_back();
        chunks_.back().reserve(CHUNK);
      }
      std::string &last = chunks_.back();
      const std::size_t take = std::min(n, CHUNK - last.size());
      last.append(c, take);
      c += take;
      n -= take;
    }
  }
  void byte(unsigned char b) { put(&b, 1); }
  void count(std::uint64_t n) {
    for (; n >= 0x80; n >>= 7) byte(static_cast<unsigned char>((n & 0x7F) | 0x80));
    byte(static_cast<unsigned char>(n));
  }
  void text(std::string_view t) {
    count(t.size());
    put(t.data(), t.size());
  }

  class Reader {
   public:
    explicit Reader(const Spool &s) : s_(&s) {}
    bool done() const { return chunk_ >= s_->chunks_.size() || (chunk_ + 1 == s_->chunks_.size() && at_ == s_->chunks_[chunk_].size()); }
    void get(void *p, std::size_t n) {
      char *c = static_cast<char *>(p);
      while (n > 0) {
        if (at_ == s_->chunks_[chunk_].size()) {
          ++chunk_;
          at_ = 0;
        }
        const std::string &cur = s_->chunks_[chunk_];
        const std::size_t take = std::min(n, cur.size() - at_);
        std::memcpy(c, cur.data() + at_, take);
        at_ += take;
        c += take;
        n -= take;
      }
    }
    unsigned char byte() {
      unsigned char b = 0;
      get(&b, 1);
      return b;
    }
    std::uint64_t count() {
      std::uint64_t n = 0;
      for (int shift = 0;; shift += 7) {
        const unsigned char b = byte();
        n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return n;
      }
    }
    std::string text() {
      std::string t(static_cast<std::size_t>(count()), '\0');
      get(t.data(), t.size());
      return t;
    }

   private:
    const Spool *s_;
    std::size_t chunk_ = 0, at_ = 0;
  };

 private:
  static constexpr std::size_t CHUNK = std::size_t{1} << 16;
  std::vector<std::string> chunks_;
};

std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0);
}
std::int64_t unzigzag(std::uint64_t u) {
  return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

// A value in the spool: null, a whole number, a real as its digits (when
// they read back to its bits; the tag holds their count), else its eight
// bytes. So no value takes more bytes than it did in the list.
enum ValueTag : unsigned char { NULL_VALUE, WHOLE_VALUE, BITS_VALUE, DIGITS_VALUE };
constexpr std::size_t MOST_DIGITS = 64;

void put_value(Spool &s, double v, bool given, const std::string &digits) {
  if (!given) {
    s.byte(NULL_VALUE);
    return;
  }
  if (std::floor(v) == v && v > -0x1p62 && v < 0x1p62 && !(v == 0 && std::signbit(v))) {
    s.byte(WHOLE_VALUE);
    s.count(zigzag(static_cast<std::int64_t>(v)));
    return;
  }
  if (!digits.empty() && digits.size() <= MOST_DIGITS) {
    const double back = std::strtod(digits.c_str(), nullptr);
    if (std::memcmp(&back, &v, sizeof v) == 0) {
      s.byte(static_cast<unsigned char>(DIGITS_VALUE + digits.size()));
      s.put(digits.data(), digits.size());
      return;
    }
  }
  s.byte(BITS_VALUE);
  s.put(&v, sizeof v);
}

double get_value(Spool::Reader &r, bool &given) {
  const unsigned char tag = r.byte();
  given = tag != NULL_VALUE;
  switch (tag) {
    case NULL_VALUE: return vornel::undefined;
    case WHOLE_VALUE: return static_cast<double>(unzigzag(r.count()));
    case BITS_VALUE: {
      double v = 0;
      r.get(&v, sizeof v);
      return v;
    }
    default: {
      char digits[MOST_DIGITS + 1] = {};
      r.get(digits, tag - DIGITS_VALUE);
      return std::strtod(digits, nullptr);
    }
  }
}

// A record of the spool: the fields of a block that are not used, then the
// block, or the refusal of the first block that fails (no record follows
// it).
enum RecordTag : unsigned char { BLOCK_RECORD, REFUSED_RECORD };

// Reads a block list's values as they come, one block at a time: each
// block is checked when it closes and kept, in the spool, as the writer
// takes it. Nothing is said or written before the whole list has been read:
// a list that is no JSON is refused as such, whatever its blocks.
class BlockList : public JsonEvents {
 public:
  explicit BlockList(const std::string &file) : file_(file) {}

  void open(bool list) override {
    const Ctx at = in();
    Ctx next = Ctx::skip;
    switch (at) {
      case Ctx::none: next = Ctx::top; break;
      case Ctx::top:
        if (key_ == "blocks") {
          top_.has_blocks = true;
          if (list) {
            next = Ctx::blocks;
          } else {
            top_.blocks_type = "an object";
          }
        } else if (key_ == "name") {
          top_.name = other(list);
        }
        break;
      case Ctx::blocks:
        ++top_.count;
        if (!list) {
          block_ = BlockFields();
          next = Ctx::block;
        } else {
          block_ = BlockFields();
          block_.not_object = "a list";
          next = Ctx::entry;
        }
        break;
      case Ctx::block:
        if (key_ == "kind" || key_ == "n") {
          (key_ == "kind" ? block_.kind : block_.n) = list ? nlohmann::json::array() : nlohmann::json::object();
        } else if (key_ == "name") {
          block_.name = other(list);
        } else if (key_ == "values") {
          block_.has_values = true;
          if (list) {
            block_.count = 0;
            block_.values.clear();
            block_.digits.clear();
            next = Ctx::values;
          } else {
            block_.values_type = "an object";
          }
        }
        break;
      case Ctx::values:
        hold(list ? nlohmann::json::array() : nlohmann::json::object(), {});
        break;
      case Ctx::entry:
      case Ctx::skip: break;
    }
    stack_.push_back(next);
  }

  void key(const std::string &k) override {
    const Ctx at = in();
    if (at == Ctx::top || at == Ctx::block) key_ = k;
  }

  void scalar(const nlohmann::json &v, std::string_view digits) override {
    switch (in()) {
      case Ctx::top:
        if (key_ == "blocks") {
          top_.has_blocks = true;
          top_.blocks_type = type_word(v);
        } else if (key_ == "name") {
          top_.name = name_of(&v);
        }
        break;
      case Ctx::blocks:
        ++top_.count;
        block_ = BlockFields();
        block_.not_object = type_word(v);
        entry_done(nullptr);
        break;
      case Ctx::block: field(v); break;
      case Ctx::values: hold(v, digits); break;
      default: break;
    }
  }

  void string(const std::string &s) override {
    switch (in()) {
      case Ctx::top:
        if (key_ == "blocks") {
          top_.has_blocks = true;
          top_.blocks_type = "a string";
        } else if (key_ == "name") {
          top_.name = name_of(s);
        }
        break;
      case Ctx::blocks:
        ++top_.count;
        block_ = BlockFields();
        block_.not_object = "a string";
        entry_done(nullptr);
        break;
      case Ctx::block:
        if (key_ == "name") {
          block_.name = name_of(s);
        } else {
          field(nlohmann::json(""));
        }
        break;
      case Ctx::values: hold(nlohmann::json(""), {}); break;
      default: break;
    }
  }

  void close(KeySet *keys) override {
    const Ctx was = stack_.back();
    stack_.pop_back();
    if (was == Ctx::top && keys != nullptr) {
      top_keys_ = std::move(*keys);
    } else if (was == Ctx::block) {
      entry_done(keys);
    } else if (was == Ctx::entry) {
      entry_done(nullptr);
    }
  }

  // Once the whole list has been read: its warnings and its first refusal,
  // in the order of the checks of a list read whole, then the blocks
  // written.
  std::int64_t finish(const std::string &out_path) {
    const Where top{file_, ""};
    const StreamName list_name = check_top(top_, top, [this](const std::function<void(std::string_view)> &each) {
      top_keys_.sorted(each);
    });
    {
      Spool::Reader r(spool_);
      for (std::size_t i = 1; !r.done(); ++i) {
        const Where w = top.at("block " + std::to_string(i));
        for (bool more = true;;) {
          const std::string k = next_unused(r, more);
          if (!more) break;
          warn_unused(w, k);
        }
        if (r.byte() == REFUSED_RECORD) throw Failure(r.text());
        std::vector<bool> given;
        const PsfBlock b = get_block(r, given);
        warn_unseen(b, given, w);
      }
    }
    return write_through(out_path, [this, &list_name](vornel::psf_writer &out) {
      Spool::Reader r(spool_);
      std::vector<bool> given;
      while (!r.done()) {
        for (bool more = true; more;) next_unused(r, more);
        r.byte();
        write_block(out, get_block(r, given), list_name);
      }
    });
  }

 private:
  enum class Ctx { none, top, blocks, block, values, entry, skip };

  Ctx in() const { return stack_.empty() ? Ctx::none : stack_.back(); }

  static NameGiven other(bool list) {
    NameGiven g;
    g.is = NameGiven::Is::other;
    g.type = list ? "a list" : "an object";
    return g;
  }

  void field(const nlohmann::json &v) {
    if (key_ == "kind") {
      block_.kind = v;
    } else if (key_ == "n") {
      block_.n = v;
    } else if (key_ == "name") {
      block_.name = name_of(&v);
    } else if (key_ == "values") {
      block_.has_values = true;
      block_.values_type = type_word(v);
    }
  }

  void hold(const nlohmann::json &v, std::string_view digits) {
    if (block_.count++ >= MOST_VALUES) return;
    block_.values.push_back(v);
    block_.digits.emplace_back(digits);
  }

  // An entry of "blocks" has been read: checked now, kept for later.
  void entry_done(KeySet *keys) {
    if (refused_) return;
    const Where w = Where{file_, ""}.at("block " + std::to_string(top_.count));
    const KeyVisit visit = [keys](const std::function<void(std::string_view)> &each) {
      if (keys != nullptr) keys->sorted(each);
    };
    // The fields not used go to the spool as they are found, each as its
    // length and one, then its bytes; a 0 ends them.
    std::vector<bool> given;
    try {
      const PsfBlock b = check_block(block_, w, visit, [this](std::string_view k) { unused(k); }, given);
      spool_.count(0);
      spool_.byte(BLOCK_RECORD);
      put_block(b, given);
    } catch (const Failure &e) {
      spool_.count(0);
      spool_.byte(REFUSED_RECORD);
      spool_.text(e.what());
      refused_ = true;
    }
    block_ = BlockFields();
  }

  void unused(std::string_view k) {
    spool_.count(k.size() + 1);
    spool_.put(k.data(), k.size());
  }

  static std::string next_unused(Spool::Reader &r, bool &more) {
    const std::uint64_t n = r.count();
    more = n != 0;
    std::string k(more ? static_cast<std::size_t>(n - 1) : 0, '\0');
    r.get(k.data(), k.size());
    return k;
  }

  void put_block(const PsfBlock &b, const std::vector<bool> &given) {
    spool_.byte(static_cast<unsigned char>(b.kind));
    spool_.count(zigzag(b.n));
    if (b.name) {
      spool_.byte(1);
      spool_.put(b.name->data(), b.name->size());
    } else {
      spool_.byte(0);
    }
    for (std::size_t j = 0; j < b.values.size(); ++j) put_value(spool_, b.values[j], given[j], block_.digits[j]);
  }

  static PsfBlock get_block(Spool::Reader &r, std::vector<bool> &given) {
    PsfBlock b;
    b.kind = r.byte();
    b.n = unzigzag(r.count());
    if (r.byte() == 1) {
      StreamName name;
      r.get(name.data(), name.size());
      b.name = name;
    }
    const std::int64_t groups = table_groups(b.kind);
    const std::size_t want = groups == 0 ? limits::header_values : static_cast<std::size_t>(groups * b.n);
    given.assign(want, false);
    for (std::size_t j = 0; j < want; ++j) {
      bool g = false;
      b.values.push_back(get_value(r, g));
      given[j] = g;
    }
    return b;
  }

  const std::string &file_;
  std::vector<Ctx> stack_;
  std::string key_;
  TopFields top_;
  KeySet top_keys_;
  BlockFields block_;
  Spool spool_;
  bool refused_ = false;
};

}  // namespace

std::int64_t write_block_list(const std::string &read_path, const std::string &file, const std::string &out_path) {
  BlockList list(file);
  stream_json_file(read_path, block_list_json, list);
  return list.finish(out_path);
}

}  // namespace vornel::tool
