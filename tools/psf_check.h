// `vornel psf check FILE...`: every finding against the property-file
// format as the library writes it, one per line as FILE:LINE:COLUMN:
// message, or as a JSON list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "psfread/psf_read.h"
#include "tools/tool.h"

namespace vornel::tool {

struct CheckOptions {
  std::vector<std::string> files;
  bool json = false;
  std::int64_t max_findings = psf::DEFAULT_FINDING_LIMIT;  // findings listed per file, 0 = all
};

// Exit code: 0 no finding, 1 findings, 2 a file that cannot be opened (then
// nothing is printed on standard output). Findings are printed as they are
// found; main() turns a report lost on standard output into exit 1.
int run_check(const CheckOptions &o);

}  // namespace vornel::tool
