// `vornel psf show FILE [--json] [--unscaled]`: the blocks of a property
// file decoded into the values the writer was given. The JSON is the block
// list that `vornel psf write` reads, so writing it again gives the same
// file byte for byte.
#pragma once

#include <string>

namespace vornel::tool {

struct ShowOptions {
  std::string file;
  bool json = false;
  bool unscaled = false;
};

// A file with any finding of `psf check` is refused (its findings on
// standard error, exit 1), as is JSON for what a block list cannot hold.
void run_show(const ShowOptions &o);

}  // namespace vornel::tool
