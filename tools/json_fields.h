// Typed access to the fields of a JSON input file, with messages that name
// the file, the place and what was expected.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vornel::tool {

// Reads and parses a whole JSON file; a missing file or a syntax error is a
// Failure naming the file.
nlohmann::json read_json_file(const std::string &path);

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
