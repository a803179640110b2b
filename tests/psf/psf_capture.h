// Records of a unit collected in memory, for comparing character by
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vornel/units.h"

namespace psftest {

inline void keep(void *ctx, const char *text, size_t length) {
  static_cast<std::vector<std::string> *>(ctx)->emplace_back(text, length);
}

// Connects `unit` to a fresh list of records for the life of the object.
class Capture {
 public:
  explicit Capture(std::int32_t unit) : unit_(unit) { vornel_unit_capture(unit_, keep, &records); }
  ~Capture() { vornel_unit_close(unit_); }
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  std::vector<std::string> records;

 private:
  std::int32_t unit_;
};

}  // namespace psftest
