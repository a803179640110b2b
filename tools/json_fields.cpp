#include "tools/json_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

nlohmann::json read_json_file(const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Failure(path + ": is a directory, not a JSON file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure(path + ": cannot read: " + std::strerror(errno));
  try {
    return nlohmann::json::parse(text.str());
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
  std::int64_t n = 0;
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
    if (!(std::floor(x) == x) || !(std::fabs(x) < 9.0e15)) {
      w.fail(label + " must be a whole number, got " + exact(x));
    }
    n = static_cast<std::int64_t>(x);
  } else {
    w.fail(label + " must be a whole number, got " + type_word(v));
  }
  if (n < lo || n > hi) w.fail(label + " is " + std::to_string(n) + "; " + why);
  return n;
}

double real_or_null(const nlohmann::json &v, const Where &w,
                    const std::string &label) {
  if (v.is_null()) return vornel::undefined;
  if (!v.is_number()) {
    w.fail(label + " must be a number or null, got " + type_word(v));
  }
  const double x = v.get<double>();
  // JSON has no infinities, but a literal such as 1e999 overflows to one.
  if (!std::isfinite(x)) w.fail(label + " is too large for a double");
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
