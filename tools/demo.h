// `vornel demo`: the three jobs of the library on the bundled examples.
#pragma once

#include <string>

namespace vornel::tool {

// The directory holding the bundled examples: dir when given, else the
// installed share directory next to the tool, else the source tree.
std::string find_examples(const std::string &dir);

int run_demo(const std::string &examples_dir, const std::string &out_dir);

}  // namespace vornel::tool
