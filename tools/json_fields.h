// Typed access to the fields of a JSON input file, with messages that name
// the file, the place and what was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A real, or null for "no value" (the undefined marker).
double real_or_null(const nlohmann::json &v, const Where &w,
                    const std::string &label);

// Warns (stderr) about keys of obj that are not in the known list.
void warn_unknown(const nlohmann::json &obj, const Where &w,
                  std::initializer_list<const char *> known);

}  // namespace vornel::tool
