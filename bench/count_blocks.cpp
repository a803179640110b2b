// Writes COUNT kind-32 blocks of 24 values per group (41 records each)
// through UUWRITEPSF, to a capture unit or to a file, for counting the
// routine's instructions per block under callgrind:
//   count_blocks capture|file COUNT [PATH]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {
void discard(void *ctx, const char *, size_t length) { *static_cast<size_t *>(ctx) += length; }
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: count_blocks capture|file COUNT [PATH]\n");
    return 2;
  }
  const bool to_file = std::strcmp(argv[1], "file") == 0;
  const long count = std::atol(argv[2]);
  const std::string path = argc > 3 ? argv[3] : "/dev/null";
  std::vector<double> v(240);
  for (int g = 0; g < 10; ++g)
    for (int i = 0; i < 24; ++i) v[static_cast<size_t>(g * 24 + i)] = 300.0 + 13.7 * i + 1000.0 * g;
  const std::string name(40, ' ');
  const std::int64_t kind = 32, n = 24;
  const std::int32_t unit = 50;
  size_t bytes = 0;
  const int rc = to_file ? vornel_unit_open(unit, path.c_str(), 0) : vornel_unit_capture(unit, discard, &bytes);
  if (rc != 0) return 1;
  for (long b = 0; b < count; ++b) UUWRITEPSF(&kind, &unit, &n, v.data(), name.data());
  const int closed = vornel_unit_close(unit);
  std::printf("%zu\n", bytes);
  return closed == 0 ? 0 : 1;
}
