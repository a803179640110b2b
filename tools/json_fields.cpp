#include "tools/json_fields.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
class DuplicateKeys {
 public:
  DuplicateKeys(const std::string &file, JsonSource &source) : file_(file), source_(&source) {}

  bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start: open(false); break;
      case E::array_start: open(true); break;
      case E::key: {
        Frame &top = frames_.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second) {
          frames_.pop_back();  // the place is that of the object itself
          Where{file_, place()}.fail("the field \"" + top_key(parsed) + "\" is given more than once");
        }
        break;
      }
      case E::object_end:
      case E::array_end:
        frames_.pop_back();
        element_done();
        break;
      case E::value: element_done(); break;
    }
    return true;
  }

 private:
  struct Frame {
    bool array = false;
    std::size_t index = 0;  // of the element being read
    std::string key;        // being read
    std::set<std::string> keys;
  };

  static std::string top_key(const nlohmann::json &k) { return k.get<std::string>(); }

  void open(bool array) {
    if (frames_.size() >= json_depth) {
      throw Failure(file_ + ": " + source_->last_place() + ": " + (array ? "a list" : "an object") +
                    " opened " + std::to_string(frames_.size() + 1) + " deep; " +
                    std::string(words::json_depth));
    }
    frames_.emplace_back();
    frames_.back().array = array;
  }

  void element_done() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }

  // The tool's words for the place: "level 2, point 3", "block 4".
  std::string place() const {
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

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

const JsonLimits flash_table_json{std::size_t{1} << 20, words::flash_table_size};
const JsonLimits block_list_json{std::size_t{16} << 20, words::block_list_size};

nlohmann::json read_json_file(const std::string &path, const JsonLimits &limits) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Failure(path + ": is a directory, not a JSON file");
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  // The source's buffer is large for a stack frame: it lives on the heap.
  const auto source = std::make_unique<JsonSource>(in.get(), path, limits);
  std::istream stream(source.get());
  try {
    return nlohmann::json::parse(stream, DuplicateKeys(path, *source));
  } catch (const nlohmann::json::exception &e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string m = e.what();
    const auto cut = m.find("] ");
    if (cut != std::string::npos) m = m.substr(cut + 2);
    throw Failure(path + ": not valid JSON: " + m);
  } catch (const std::bad_alloc &) {
    throw Failure(path + ": not enough memory to read it");
  }
}

void Where::fail(const std::string &what) const {
  throw Failure(file + ": " + (place.empty() ? "" : place + ": ") + what);
}

void Where::warn(const std::string &what) const {
  std::fprintf(stderr, "vornel: warning: %s: %s%s\n", file.c_str(), place.empty() ? "" : (place + ": ").c_str(),
               what.c_str());
}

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

std::string name_field(const nlohmann::json &v, const Where &w) {
  if (!v.is_string()) w.fail(std::string("\"name\" must be a string, got ") + type_word(v));
  const std::string name = v.get<std::string>();
  // JSON text is UTF-8: a character is a byte that does not continue one.
  const auto lead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  const auto characters = std::count_if(name.begin(), name.end(), lead);
  if (characters > static_cast<std::ptrdiff_t>(limits::name_length)) {
    w.fail("\"name\" has " + std::to_string(characters) + " characters; " +
           std::string(words::name_length));
  }
  if (const std::size_t at = first_unprintable(name); at != std::string_view::npos) {
    const auto before = std::count_if(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(at), lead);
    w.fail("\"name\": character " + std::to_string(before + 1) + " is not printable ASCII; " +
           std::string(words::name_ascii));
  }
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
