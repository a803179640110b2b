#include "tools/json_fields.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/tool.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace vornel::tool {

namespace {

// Follows the parser through the document so that a key given twice in one
// object, which the parser would settle silently by keeping the last, is
// refused with its place named as the other messages name it.
class DuplicateKeys {
 public:
  explicit DuplicateKeys(const std::string &file) : file_(file) {}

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
  std::vector<Frame> frames_;
};

// The place of the first NUL byte of a text, as the parser names places. The
// parser takes a NUL for the end of its input and would accept whatever
// follows it; JSON text holds no NUL anywhere.
std::string nul_place(const std::string &text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

nlohmann::json read_json_file(const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Failure(path + ": is a directory, not a JSON file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure(path + ": cannot read: " + std::strerror(errno));
  const std::string all = text.str();
  if (const std::size_t nul = all.find('\0'); nul != std::string::npos) {
    throw Failure(path + ": not valid JSON: parse error at " + nul_place(all, nul) +
                  ": a NUL byte, which JSON text never holds");
  }
  try {
    return nlohmann::json::parse(all, DuplicateKeys(path));
  } catch (const nlohmann::json::exception &e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string m = e.what();
    const auto cut = m.find("] ");
    if (cut != std::string::npos) m = m.substr(cut + 2);
    throw Failure(path + ": not valid JSON: " + m);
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
  if (v.is_boolean()) return "true/false";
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
    if (!std::isfinite(x)) w.fail(label + " " + std::string(words::too_large));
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
  const double x = v.get<double>();
  // JSON has no infinities, but a literal such as 1e999 overflows to one.
  if (!std::isfinite(x)) w.fail(label + " " + std::string(words::too_large));
  return x;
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
