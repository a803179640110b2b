// Typed access to the fields of a JSON input file, with messages that name
// the file, the place and what was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornel::tool {

// What a JSON reader takes at most: the bytes of the document, with the
// sentence that states them, and how deep lists and objects nest (a flash
// table needs 5 levels, a block list 4; the rest is room for fields that
// are not used).
struct JsonLimits {
  std::size_t bytes;
  std::string_view size_words;
};
inline constexpr std::size_t json_depth = 32;
extern const JsonLimits flash_table_json;  // 1 MiB
extern const JsonLimits block_list_json;   // 16 MiB

// Reads and parses a JSON file that must hold an object, a piece at a time
// and in bounded memory: the parse stops at the first byte that shows the
// input is none (a syntax error, a NUL byte, a first byte other than "{",
// nesting deeper than json_depth) or at the byte past the size limit. A
// missing file or any such byte is a Failure naming the file, the line and
// column of the byte, and the reason.
nlohmann::json read_json_file(const std::string &path, const JsonLimits &limits);

// The keys of one object, each once, kept in about as many bytes as they
// take in the file.
class KeySet {
 public:
  // False when the key is held already.
  bool insert(std::string_view key);
  std::size_t size() const { return count_; }
  // Hands each key to `each` in byte order (the order of nlohmann's
  // objects); the set then takes no more keys.
  template <class F>
  void sorted(F each) {
    sort();
    for (std::size_t i = 0; i < count_; ++i) each(at(slots_[i]));
  }

 private:
  std::string_view at(std::uint32_t slot) const;
  void sort();
  void grow();
  std::uint32_t store(std::string_view key);

  std::vector<std::string> chunks_;        // the keys, each after its length
  std::vector<std::uint32_t> starts_;      // of each chunk, in bytes stored
  std::uint32_t stored_ = 0;
  std::vector<std::uint32_t> slots_;       // 1 + where a key is stored; 0 = free
  std::size_t count_ = 0;
  bool sorted_ = false;
};

// What a streaming read hands on, in the order of the file, once the
// checks of read_json_file (the same refusals at the same bytes, a key
// given twice, the nesting) have passed it.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void open(bool list) = 0;
  virtual void key(const std::string &key) = 0;
  // null, a boolean or a number; `text` is a real's own digits (empty for
  // the others).
  virtual void scalar(const nlohmann::json &v, std::string_view text) = 0;
  virtual void string(const std::string &s) = 0;
  // `keys` are those of the object that closes (null for a list); the
  // handler may take them.
  virtual void close(KeySet *keys) = 0;
};

// Reads a JSON file that must hold an object as read_json_file does, and
// with the same refusals, but keeps no value: each goes to `events` as it
// is read. Memory: the source's buffer, the keys of the open objects and
// what `events` keeps.
void stream_json_file(const std::string &path, const JsonLimits &limits, JsonEvents &events);

// A place inside the file, for messages: "FILE: level 2, point 3".
struct Where {
  std::string file;
  std::string place;  // empty at the top level
  [[noreturn]] void fail(const std::string &what) const;
  // One line on standard error; the run goes on.
  void warn(const std::string &what) const;
  Where at(const std::string &sub) const;
};

// The name JSON gives a value's type, for "expected a number, got a string".
const char *type_word(const nlohmann::json &v);

// A required (or optional, with a default) field of an object.
const nlohmann::json *field(const nlohmann::json &obj, const char *key,
                            const Where &w, bool required);

// A whole number within [lo, hi]; floats that are exactly whole pass. A
// value outside is refused as "LABEL is VALUE; WHY" (", out of range" after
// a value no 64-bit integer holds); an empty WHY states [lo, hi].
std::int64_t whole(const nlohmann::json &v, const Where &w,
                   const std::string &label, std::int64_t lo, std::int64_t hi,
                   const std::string &why);

// The "name" of a flash table or a block list: a string that a header
// record holds as it is (at most 40 characters, printable ASCII).
std::string name_field(const nlohmann::json &v, const Where &w);
// Why a string cannot be such a name (empty when it can).
std::string name_fault(const std::string &name);

// A real, or null for "no value" (the undefined marker).
double real_or_null(const nlohmann::json &v, const Where &w,
                    const std::string &label);

// Warns (stderr) about keys of obj that are not in the known list.
void warn_unknown(const nlohmann::json &obj, const Where &w,
                  std::initializer_list<const char *> known);

}  // namespace vornel::tool
