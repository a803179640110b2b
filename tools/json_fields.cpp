#include "tools/json_fields.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <set>
#include <streambuf>
#include <utility>
#include <vector>

#include "tools/tool.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace vornel::tool {

namespace {

// The file as the parser reads it: a piece at a time through a fixed
// buffer, each piece looked at before the parser gets it. A byte that shows
// the input is no document of the kind read (a NUL, a first byte other than
// "{", the first byte past the size limit) ends the piece in front of it;
// the refusal is thrown, with the byte's place, when the parser asks for
// that byte. Nothing of the file is kept but the buffer.
class JsonSource : public std::streambuf {
 public:
  JsonSource(std::FILE *in, const std::string &path, const JsonLimits &limits)
      : in_(in), path_(path), limits_(limits) {}

  // "line L, column C" of the byte the parser read last (never a line feed
  // where this is asked: an opening bracket).
  std::string last_place() {
    settle();
    return place(line_, column_);
  }

 protected:
  int_type underflow() override {
    settle();
    if (pending_ != Pending::none) refuse();
    std::size_t want = sizeof buffer_;
    // One byte past the limit is read to learn that there is one.
    if (limits_.bytes + 1 - read_ < want) want = limits_.bytes + 1 - read_;
    std::size_t n = std::fread(buffer_, 1, want, in_);
    if (n == 0 && std::ferror(in_) != 0) throw Failure(path_ + ": cannot read: " + std::strerror(errno));
    std::size_t i = read_ == 0 && n >= 3 && std::memcmp(buffer_, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    read_ += n;
    if (read_ > limits_.bytes) {
      n -= read_ - limits_.bytes;
      pending_ = Pending::too_large;
    }
    for (; i < n; ++i) {
      const char c = buffer_[i];
      if (c == '\0') {
        pending_ = Pending::nul;
      } else if (!started_ && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        started_ = true;
        if (c != '{') {
          pending_ = Pending::not_object;
          first_ = c;
        }
      }
      if (pending_ != Pending::none && pending_ != Pending::too_large) {
        n = i;
        break;
      }
    }
    if (n == 0) {
      if (pending_ != Pending::none) refuse();
      return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  enum class Pending { none, nul, not_object, too_large };

  static std::string place(std::size_t line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  // Counts the bytes the parser has taken into the place, and drops them.
  void settle() {
    for (const char *p = eback(); p < gptr(); ++p) {
      ++consumed_;
      if (*p == '\n') {
        ++line_;
        column_ = 0;
      } else {
        ++column_;
      }
    }
    setg(gptr(), gptr(), egptr());
  }

  [[noreturn]] void refuse() const {
    const std::string at = place(line_, column_ + 1);
    switch (pending_) {
      case Pending::nul:
        throw Failure(path_ + ": not valid JSON: parse error at " + at + ": " + std::string(words::json_nul));
      case Pending::too_large:
        throw Failure(path_ + ": " + at + ": byte " + std::to_string(consumed_ + 1) + "; " +
                      std::string(limits_.size_words));
      case Pending::not_object:
      case Pending::none:
        break;
    }
    const char *what = nullptr;
    switch (first_) {
      case '[': what = "a list"; break;
      case '"': what = "a string"; break;
      case 't': case 'f': what = "a boolean"; break;
      case 'n': what = "null"; break;
      case '-': what = "a number"; break;
      default: if (first_ >= '0' && first_ <= '9') what = "a number";
    }
    if (what != nullptr) throw Failure(path_ + ": " + at + ": must hold a JSON object, got " + what);
    char shown[8];
    const auto b = static_cast<unsigned char>(first_);
    if (b > 0x20 && b < 0x7f) {
      std::snprintf(shown, sizeof shown, "'%c'", first_);
    } else {
      std::snprintf(shown, sizeof shown, "0x%02X", b);
    }
    throw Failure(path_ + ": not valid JSON: parse error at " + at + ": the byte " + shown + " " +
                  std::string(words::json_start));
  }

  std::FILE *in_;
  const std::string &path_;
  const JsonLimits &limits_;
  char buffer_[1 << 16];
  std::size_t read_ = 0;      // bytes read from the file
  std::size_t consumed_ = 0;  // bytes the parser has taken
  std::size_t line_ = 1, column_ = 0;
  bool started_ = false;
  Pending pending_ = Pending::none;
  char first_ = 0;
};

// Follows the parser through the document so that a key given twice in one
// object, which the parser would settle silently by keeping the last, is
// refused with its place named as the other messages name it; and so that
// nesting deeper than any document read here has is refused where it goes
// past the limit.
class Nesting {
 public:
  Nesting(const std::string &file, JsonSource &source) : file_(file), source_(&source) {}

  void open(bool array) {
    if (frames_.size() >= json_depth) {
      throw Failure(file_ + ": " + source_->last_place() + ": " + (array ? "a list" : "an object") +
                    " opened " + std::to_string(frames_.size() + 1) + " deep; " +
                    std::string(words::json_depth));
    }
    frames_.emplace_back();
    frames_.back().array = array;
  }

  void key(const std::string &k) {
    Frame &top = frames_.back();
    top.key = k;
    if (!top.keys.insert(k)) {
      frames_.pop_back();  // the place is that of the object itself
      Where{file_, place()}.fail("the field \"" + k + "\" is given more than once");
    }
  }

  // The keys of the object or list that closes.
  KeySet close() {
    KeySet keys = std::move(frames_.back().keys);
    frames_.pop_back();
    element_done();
    return keys;
  }

  // Moves the index on after a whole element, scalar or container. Inside an object, or once the
  // root has closed, there is nothing to count.
  void element_done() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }

 private:
  struct Frame {
    bool array = false;
    std::size_t index = 0;  // of the element being read
    std::string key;        // being read
    KeySet keys;
  };

  // The tool's words for the place: "level 2, point 3", "block 4".
  std::string place() const {
    // These words must match those that the table parser passes to Where::at(), or the same spot
    // would be named in two ways.
    static const std::pair<const char *, const char *> NAMED[] = {
        {"levels", "level"}, {"points", "point"}, {"blocks", "block"}};
    std::string out;
    auto part = [&out](const char *before, const std::string &p, const char *after) {
      if (!out.empty()) out += ", ";
      out += before;
      out += p;
      out += after;
    };
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame &f = frames_[i];
      if (f.array) {
        part("[", std::to_string(f.index + 1), "]");
        continue;
      }
      // A known key directly followed by its array is merged into one part: "levels" with index 1
      // gives "level 2", and the extra ++i skips the array's frame. Other paths keep the quoted
      // key and a bracketed number, such as "notes", [2].
      const bool into_array = i + 1 < frames_.size() && frames_[i + 1].array;
      const char *word = nullptr;
      for (const auto &[key, w] : NAMED)
        if (f.key == key) word = w;
      if (into_array && word != nullptr) {
        std::string named = word;
        named += ' ';
        named += std::to_string(frames_[i + 1].index + 1);
        part("", named, "");
        ++i;
      } else {
        part("\"", f.key, "\"");
      }
    }
    return out;
  }

  std::string file_;
  JsonSource *source_;
  std::vector<Frame> frames_;
};

// Nesting as the parser's callback, for a document kept whole.
class DuplicateKeys {
 public:
  explicit DuplicateKeys(Nesting &nesting) : nesting_(&nesting) {}

  bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start: nesting_->open(false); break;
      case E::array_start: nesting_->open(true); break;
      case E::key: nesting_->key(parsed.get<std::string>()); break;
      case E::object_end:
      case E::array_end: nesting_->close(); break;
      case E::value: nesting_->element_done(); break;
    }
    return true;
  }

 private:
  Nesting *nesting_;
};

// Nesting as a SAX handler that hands each value on and keeps none.
class Streamed {
 public:
  using json = nlohmann::json;
  Streamed(const std::string &file, Nesting &nesting, JsonEvents &events)
      : file_(file), nesting_(&nesting), events_(&events) {}

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool b) { return scalar(json(b)); }
  bool number_integer(json::number_integer_t n) { return scalar(json(n)); }
  bool number_unsigned(json::number_unsigned_t n) { return scalar(json(n)); }
  bool number_float(json::number_float_t x, const json::string_t &text) {
    events_->scalar(json(x), text);
    nesting_->element_done();
    return true;
  }
  bool string(json::string_t &s) {
    events_->string(s);
    nesting_->element_done();
    return true;
  }
  bool binary(json::binary_t &) { return scalar(json(nullptr)); }  // JSON text has none
  bool start_object(std::size_t) {
    nesting_->open(false);
    events_->open(false);
    return true;
  }
  bool key(json::string_t &k) {
    nesting_->key(k);
    events_->key(k);
    return true;
  }
  bool end_object() {
    KeySet keys = nesting_->close();
    events_->close(&keys);
    return true;
  }
  bool start_array(std::size_t) {
    nesting_->open(true);
    events_->open(true);
    return true;
  }
  bool end_array() {
    nesting_->close();
    events_->close(nullptr);
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const json::exception &e) {
    throw Failure(not_json(file_, e));
  }

  static std::string not_json(const std::string &file, const json::exception &e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string m = e.what();
    const auto cut = m.find("] ");
    if (cut != std::string::npos) m = m.substr(cut + 2);
    return file + ": not valid JSON: " + m;
  }

 private:
  bool scalar(const json &v) {
    events_->scalar(v, {});
    nesting_->element_done();
    return true;
  }

  const std::string &file_;
  Nesting *nesting_;
  JsonEvents *events_;
};

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

const JsonLimits flash_table_json{std::size_t{1} << 20, words::flash_table_size};
const JsonLimits block_list_json{std::size_t{16} << 20, words::block_list_size};

namespace {

using Closed = std::unique_ptr<std::FILE, FileCloser>;

Closed open_json(const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Failure(path + ": is a directory, not a JSON file");
  Closed in(std::fopen(path.c_str(), "rb"));
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  return in;
}

}  // namespace

nlohmann::json read_json_file(const std::string &path, const JsonLimits &limits) {
  const Closed in = open_json(path);
  // The source's buffer is large for a stack frame: it lives on the heap.
  const auto source = std::make_unique<JsonSource>(in.get(), path, limits);
  std::istream stream(source.get());
  try {
    Nesting nesting(path, *source);
    return nlohmann::json::parse(stream, DuplicateKeys(nesting));
  } catch (const nlohmann::json::exception &e) {
    throw Failure(Streamed::not_json(path, e));
  } catch (const std::bad_alloc &) {
    throw Failure(path + ": not enough memory to read it");
  }
}

void stream_json_file(const std::string &path, const JsonLimits &limits, JsonEvents &events) {
  const Closed in = open_json(path);
  const auto source = std::make_unique<JsonSource>(in.get(), path, limits);
  std::istream stream(source.get());
  try {
    Nesting nesting(path, *source);
    Streamed handler(path, nesting, events);
    nlohmann::json::sax_parse(stream, &handler);
  } catch (const nlohmann::json::exception &e) {
    throw Failure(Streamed::not_json(path, e));
  } catch (const std::bad_alloc &) {
    throw Failure(path + ": not enough memory to read it");
  }
}

// The keys are stored in chunks, so that a set that grows never copies
// what it holds; the chunks grow from small (most objects hold few keys) to
// 1 MiB, and a key longer than that gets one of its own.
namespace {

constexpr std::size_t FIRST_KEY_CHUNK = 256, LAST_KEY_CHUNK = std::size_t{1} << 20;

std::size_t key_hash(std::string_view k) { return std::hash<std::string_view>{}(k); }

std::size_t slot_of(std::size_t h, std::size_t n) { return h % n; }

}  // namespace

std::uint32_t KeySet::store(std::string_view key) {
  char length[10];
  std::size_t used = 0;
  for (std::size_t n = key.size();; n >>= 7) {
    const auto b = static_cast<unsigned char>(n & 0x7F);
    if (n < 0x80) {
      length[used++] = static_cast<char>(b);
      break;
    }
    length[used++] = static_cast<char>(b | 0x80);
  }
  const std::size_t need = used + key.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < need) {
    const std::size_t size = std::min(LAST_KEY_CHUNK, FIRST_KEY_CHUNK << std::min<std::size_t>(chunks_.size(), 12));
    starts_.push_back(stored_);
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(size, need));
  }
  std::string &c = chunks_.back();
  const auto at = static_cast<std::uint32_t>(starts_.back() + c.size());
  c.append(length, used);
  c.append(key);
  stored_ = starts_.back() + static_cast<std::uint32_t>(c.size());
  return at;
}

std::string_view KeySet::at(std::uint32_t slot) const {
  const std::uint32_t where = slot - 1;
  const auto chunk = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), where) - starts_.begin()) - 1;
  const std::string &c = chunks_[chunk];
  std::size_t i = where - starts_[chunk];
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(c[i++]);
    n |= static_cast<std::size_t>(b & 0x7F) << shift;
    if (b < 0x80) break;
  }
  return std::string_view(c.data() + i, n);
}

// By half again each time, so that the old table and the new one together
// take little more than the new one would at twice the size.
void KeySet::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 8 : old.size() + old.size() / 2, 0);
  const std::size_t n = slots_.size();
  for (const std::uint32_t s : old) {
    if (s == 0) continue;
    std::size_t i = slot_of(key_hash(at(s)), n);
    while (slots_[i] != 0) i = i + 1 == n ? 0 : i + 1;
    slots_[i] = s;
  }
}

bool KeySet::insert(std::string_view key) {
  // At most seven eighths full.
  if ((count_ + 1) * 8 > slots_.size() * 7) grow();
  const std::size_t n = slots_.size();
  std::size_t i = slot_of(key_hash(key), n);
  for (; slots_[i] != 0; i = i + 1 == n ? 0 : i + 1)
    if (at(slots_[i]) == key) return false;
  slots_[i] = store(key) + 1;
  ++count_;
  return true;
}

void KeySet::sort() {
  if (sorted_) return;
  sorted_ = true;
  std::size_t kept = 0;
  for (const std::uint32_t s : slots_)
    if (s != 0) slots_[kept++] = s;
  slots_.resize(kept);
  std::sort(slots_.begin(), slots_.end(), [this](std::uint32_t a, std::uint32_t b) { return at(a) < at(b); });
}

// Does not return. Callers use the value right after a failed check's branch without an else, so
// this must keep throwing.
void Where::fail(const std::string &what) const {
  throw Failure(file + ": " + (place.empty() ? "" : place + ": ") + what);
}

void Where::warn(const std::string &what) const {
  std::fprintf(stderr, "vornel: warning: %s: %s%s\n", file.c_str(), place.empty() ? "" : (place + ": ").c_str(),
               what.c_str());
}

// Makes a new, deeper place and leaves this one unchanged, so one parent can serve every element
// of a loop: "level 2" with "point 3" gives "level 2, point 3".
Where Where::at(const std::string &sub) const {
  return Where{file, place.empty() ? sub : place + ", " + sub};
}

const char *type_word(const nlohmann::json &v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "a list";
  return "an object";
}

// The pointer leads into obj and lasts no longer than it. A member that is present but null gives
// a valid pointer to a null value, so callers for whom null means "absent" test for both.
const nlohmann::json *field(const nlohmann::json &obj, const char *key,
                            const Where &w, bool required) {
  const auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) w.fail(std::string("the field \"") + key + "\" is missing");
    return nullptr;
  }
  return &*it;
}

std::int64_t whole(const nlohmann::json &v, const Where &w,
                   const std::string &label, std::int64_t lo, std::int64_t hi,
                   const std::string &why) {
  // Every "is VALUE" has its reason after it: the field's own sentence, or
  // the range it takes.
  const std::string reason =
      why.empty() ? words::fill(words::fill(words::whole_range, lo, "{lo}"), hi, "{hi}") : why;
  const std::string beyond = ", " + std::string(words::out_of_range) + "; " + reason;
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) w.fail(label + " is " + std::to_string(u) + beyond);
    n = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    const double x = v.get<double>();
    if (std::floor(x) != x) {
      w.fail(label + " " + std::string(words::whole_number) + ", got " + exact(x));
    }
    // Every double from 2^53 on is whole; those from 2^63 on are beyond
    // any 64-bit count.
    if (!(x >= -0x1p63 && x < 0x1p63)) w.fail(label + " is " + exact(x) + beyond);
    n = static_cast<std::int64_t>(x);
  } else {
    w.fail(label + " " + std::string(words::whole_number) + ", got " + type_word(v));
  }
  if (n < lo || n > hi) w.fail(label + " is " + std::to_string(n) + "; " + reason);
  return n;
}

std::string name_fault(const std::string &name) {
  // JSON text is UTF-8: a character is a byte that does not continue one.
  const auto lead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  const auto characters = std::count_if(name.begin(), name.end(), lead);
  if (characters > static_cast<std::ptrdiff_t>(limits::name_length)) {
    return "\"name\" has " + std::to_string(characters) + " characters; " + std::string(words::name_length);
  }
  if (const std::size_t at = first_unprintable(name); at != std::string_view::npos) {
    const auto before = std::count_if(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(at), lead);
    return "\"name\": character " + std::to_string(before + 1) + " is not printable ASCII; " +
           std::string(words::name_ascii);
  }
  return {};
}

std::string name_field(const nlohmann::json &v, const Where &w) {
  if (!v.is_string()) w.fail(std::string("\"name\" must be a string, got ") + type_word(v));
  const std::string name = v.get<std::string>();
  if (const std::string fault = name_fault(name); !fault.empty()) w.fail(fault);
  return name;
}

double real_or_null(const nlohmann::json &v, const Where &w,
                    const std::string &label) {
  if (v.is_null()) return vornel::undefined;
  if (!v.is_number()) {
    w.fail(label + " " + std::string(words::number_or_null) + ", got " + type_word(v));
  }
  // Finite: JSON has no infinities or NaNs, and the parser refuses a
  // literal beyond every double (1e999, or a whole number of 400 digits).
  return v.get<double>();
}

// Only warns, so a file with extra fields still loads and a misspelt optional field does not go
// unnoticed.
void warn_unknown(const nlohmann::json &obj, const Where &w,
                  std::initializer_list<const char *> known) {
  for (const auto &item : obj.items()) {
    bool used = false;
    for (const char *k : known) used = used || item.key() == k;
    if (!used) {
      std::fprintf(stderr, "vornel: warning: %s: %sthe field \"%s\" is not used\n",
                   w.file.c_str(), w.place.empty() ? "" : (w.place + ": ").c_str(),
                   item.key().c_str());
    }
  }
}

}  // namespace vornel::tool
