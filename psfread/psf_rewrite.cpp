#include "psfread/psf_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vornel/psf_layout.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace vornel::psfread {
namespace {

namespace layout = vornel::psf_layout;

// The unit on which blocks are written again for comparison.
constexpr std::int32_t VERIFY_UNIT = 11;

void collect(void *ctx, const char *text, std::size_t length) {
  static_cast<std::vector<std::string> *>(ctx)->emplace_back(text, length);
}

}  // namespace

// This calls the routine itself rather than the C++ layer: a file may hold
// blocks the layer refuses to write (more than 24 values a group), and the
// check must reproduce what the library writes for exactly those values.
std::vector<std::string> rewrite(const DecodedBlock &b) {
  std::vector<std::string> out;
  char name[layout::name_length];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, b.name.data(), std::min(b.name.size(), sizeof name));
  static const double NONE[1] = {layout::undefined};
  vornel_unit_capture(VERIFY_UNIT, collect, &out);
  UUWRITEPSF(&b.kind, &VERIFY_UNIT, &b.n, b.values.empty() ? NONE : b.values.data(), name);
  vornel_unit_close(VERIFY_UNIT);
  return out;
}

bool rewrites(const DecodedBlock &b, const std::vector<const Record *> &records) {
  const std::vector<std::string> out = rewrite(b);
  if (out.size() != records.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] != records[i]->text) return false;
  return true;
}

}  // namespace vornel::psfread
