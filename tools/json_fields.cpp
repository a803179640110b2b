/*
 * Reads JSON files and takes typed, range-checked values out of them, with errors that name the
 * file and the place inside it. read_json_file() parses the text while DuplicateKeys watches the
 * parser's events, so a repeated key is refused before a document exists. Callers then fetch
 * members with field() and convert them with whole() or real_or_null(), passing a Where that says
 * where they are. Errors end in a thrown Failure, while warnings go to stderr and let the work go
 * on.
 */
#include "tools/json_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/tool.h"
#include "vornel/vornel.hpp"

namespace vornel::tool {

std::string exact(double x) {
  char buf[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

namespace {

// Follows the parser through the document so that a key given twice in one
// object, which the parser would settle silently by keeping the last, is
// refused with its place named as the other messages name it.
class DuplicateKeys {
 public:
  explicit DuplicateKeys(const std::string &file) : file_(file) {}

  // Keeps one frame per open object or array, so the stack is the path to the value being read. It
  // returns true throughout, which tells the parser to keep every value.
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
          // The pop above has destroyed the frame that top refers to, so the name is taken from
          // parsed again. For "dew" given twice in the second level, the frames left are the root
          // and its list, and the place reads "level 2".
          Where{file_, place()}.fail("the field \"" + top_key(parsed) + "\" is given more than once");
        }
        break;
      }
      case E::object_end:
      case E::array_end:
        // The closed container is itself an element of whatever encloses it, so it is popped first
        // and then counted in its parent.
        frames_.pop_back();
        element_done();
        break;
      case E::value: element_done(); break;
    }
    return true;
  }

 private:
  struct Frame {
    // Tells which members matter: index for an array, key and keys for an object.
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

  // Moves the index on after a whole element, scalar or container. Inside an object, or once the
  // root has closed, there is nothing to count.
  void element_done() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }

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
  std::vector<Frame> frames_;
};

}  // namespace

nlohmann::json read_json_file(const std::string &path) {
  std::error_code ec;
  // Tested first because a directory can open as a stream on some systems and would then give a
  // misleading message. A path that does not exist passes this test and is reported by the open
  // below.
  if (std::filesystem::is_directory(path, ec)) throw Failure(path + ": is a directory, not a JSON file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure(path + ": cannot read: " + std::strerror(errno));
  try {
    // An empty file arrives here as empty text, which the parser refuses, so it is reported as not
    // valid JSON.
    return nlohmann::json::parse(text.str(), DuplicateKeys(path));
  } catch (const nlohmann::json::exception &e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string m = e.what();
    const auto cut = m.find("] ");
    if (cut != std::string::npos) m = m.substr(cut + 2);
    throw Failure(path + ": not valid JSON: " + m);
  }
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
  if (v.is_boolean()) return "true/false";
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
  std::int64_t n = 0;
  // Has to come before the signed test, which is true for unsigned numbers as well. Comparing as
  // unsigned keeps 18446744073709551615 from turning into -1 in the conversion. hi must not be
  // negative, or its cast would become a huge limit.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) {
      w.fail(label + " is " + std::to_string(u) + "; " + why);
    }
    n = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    const double x = v.get<double>();
    // Accepts whole numbers in float form, so 12.0 and 2e1 pass and 12.5 does not. The bound lies
    // below 2^53, where a double still holds each whole number exactly and the cast below fits.
    // The negated comparisons also refuse NaN.
    if (!(std::floor(x) == x) || !(std::fabs(x) < 9.0e15)) {
      w.fail(label + " must be a whole number, got " + exact(x));
    }
    n = static_cast<std::int64_t>(x);
  } else {
    w.fail(label + " must be a whole number, got " + type_word(v));
  }
  // The lower limit is applied here for all three number forms.
  if (n < lo || n > hi) w.fail(label + " is " + std::to_string(n) + "; " + why);
  return n;
}

double real_or_null(const nlohmann::json &v, const Where &w,
                    const std::string &label) {
  // null is how a file marks a value as not given; it is passed on as the library's own marker,
  // not as 0.
  if (v.is_null()) return vornel::undefined;
  if (!v.is_number()) {
    w.fail(label + " must be a number or null, got " + type_word(v));
  }
  const double x = v.get<double>();
  // JSON has no infinities, but a literal such as 1e999 overflows to one.
  if (!std::isfinite(x)) w.fail(label + " is too large for a double");
  return x;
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
