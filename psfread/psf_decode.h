// Decoding a block whose records passed every check of their own into the
// values UUWRITEPSF was given: values that make the writer write exactly
// those records again (psf_rewrite.h), or a refusal saying why none do.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "psfread/psf_block.h"
#include "psfread/psf_read.h"

namespace vornel::psfread {

// A header block of the given kind: recs[0] is its header record, then its
// data records in order. Sets b.n and b.values (b.kind, b.name and b.line
// are the caller's).
std::optional<Refusal> decode_header(std::int64_t kind, const std::vector<const Record *> &recs, DecodedBlock &b);

// A table block of the given kind whose every group has R records: recs[0]
// is its separator, then the records of group 1, group 2, ... Sets b.kind,
// b.n and b.values.
std::optional<Refusal> decode_table(std::int64_t kind, int R, const std::vector<const Record *> &recs,
                                    DecodedBlock &b);

}  // namespace vornel::psfread
