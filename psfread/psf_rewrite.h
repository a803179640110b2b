// The check behind every block the reader accepts: the values it decoded
// are written again through UUWRITEPSF, and the block is the writer's only
// when that gives back exactly its records.
#pragma once

#include <string>
#include <vector>

#include "psfread/psf_block.h"
#include "psfread/psf_read.h"

namespace vornel::psfread {

// The records UUWRITEPSF writes for the block's kind, count, values and
// name, on a capture unit.
std::vector<std::string> rewrite(const DecodedBlock &b);

// Whether they are the given records, in order.
bool rewrites(const DecodedBlock &b, const std::vector<const Record *> &records);

}  // namespace vornel::psfread
