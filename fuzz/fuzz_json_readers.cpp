// Fuzz target for the tool's JSON readers: the flash table that `vornel
// curve` reads and the block list that `vornel psf write` reads.
//
// Input: one byte (bit 0: block list, else flash table), then the document.
//
// Checks besides the sanitizers: nothing but a Failure (the tool's refusal)
// ever leaves a reader; a flash table taken is within the routine's limits;
// a block list taken writes a file that `psf check` passes, one block for
// each listed; the block list as `psf write` reads it, a block at a time,
// gives the same refusal, warnings and file as the document read whole.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/harness.h"
#include "fuzz/memfile.h"
#include "tools/flash_table.h"
#include "tools/json_fields.h"
#include "tools/psf.h"
#include "psfread/psf_read.h"
#include "tools/tool.h"
#include "vornel/psf_layout.h"

namespace {

namespace psf = vornel::psfread;
namespace layout = vornel::psf_layout;

struct Count : psf::ReadEvents {
  std::int64_t findings = 0;
  std::string first;
  void finding(const psf::Finding &f) override {
    if (findings++ == 0) first = std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message;
  }
};

void flash_table(const std::string &path) {
  vornel::tool::FlashTable t;
  try {
    t = vornel::tool::load_flash_table(path);
  } catch (const vornel::tool::Failure &) {
    return;
  }
  // A table without levels is taken, with a note that says so.
  FUZZ_CHECK(t.levels.size() <= 5);
  FUZZ_CHECK(t.target >= 0 && t.target <= 24);
  for (const auto &level : t.levels) {
    const auto rows = static_cast<std::int64_t>(level.points.size());
    FUZZ_CHECK(rows <= 24);
    FUZZ_CHECK(level.bubble >= 0 && level.bubble <= rows && level.dew >= 0 && level.dew <= rows);
  }
}

// A reading of a block list: its refusal (empty when it is taken), its
// warnings and the file written.
struct Reading {
  std::string refusal, warnings, file;
};

// The list read whole, then checked and written.
Reading whole_list(const std::string &path, fuzz::MemFile &written, fuzz::MemFile &err,
                   vornel::tool::PsfDocument &doc) {
  Reading r;
  written.assign("", 0);
  {
    fuzz::Redirect warnings(2, err, true);
    try {
      doc = vornel::tool::parse_psf_document(vornel::tool::read_json_file(path, vornel::tool::block_list_json), path);
      vornel::tool::write_blocks(doc, written.path());
    } catch (const vornel::tool::Failure &e) {
      r.refusal = e.what();
    }
    r.warnings = warnings.contents();
  }
  r.file = written.contents();
  return r;
}

// The list read as `psf write` reads it, a block at a time.
Reading streamed_list(const std::string &path, fuzz::MemFile &written, fuzz::MemFile &err) {
  Reading r;
  written.assign("", 0);
  {
    fuzz::Redirect warnings(2, err, true);
    try {
      vornel::tool::write_block_list(path, path, written.path());
    } catch (const vornel::tool::Failure &e) {
      r.refusal = e.what();
    }
    r.warnings = warnings.contents();
  }
  r.file = written.contents();
  return r;
}

void block_list(const std::string &path, fuzz::MemFile &written, fuzz::MemFile &err) {
  vornel::tool::PsfDocument doc;
  const Reading whole = whole_list(path, written, err, doc);
  // The reader of `psf write` says and writes what a reading of the whole
  // document would.
  const Reading streamed = streamed_list(path, written, err);
  if (whole.refusal != streamed.refusal) {
    std::fprintf(stderr, "refusals differ:\n  %s\n  %s\n", whole.refusal.c_str(), streamed.refusal.c_str());
  }
  FUZZ_CHECK(whole.refusal == streamed.refusal);
  FUZZ_CHECK(whole.warnings == streamed.warnings);
  FUZZ_CHECK(whole.file == streamed.file);
  if (!whole.refusal.empty()) return;
  for (const vornel::tool::PsfBlock &b : doc.blocks) {
    FUZZ_CHECK(layout::is_block_kind(b.kind));
    const int groups = layout::groups_of(b.kind);
    if (groups != 0) FUZZ_CHECK(b.n >= 0 && b.n <= layout::values_per_group);
    FUZZ_CHECK(b.values.size() ==
               (groups == 0 ? std::size_t{layout::header_values} : static_cast<std::size_t>(groups * b.n)));
  }
  const std::string &file = whole.file;
  Count count;
  psf::StreamReader reader("written.psf", 0, count);
  reader.feed(file.data(), file.size());
  reader.finish();
  if (doc.blocks.empty()) return;  // an empty file: its one finding says so
  if (count.findings != 0) std::fprintf(stderr, "finding in a written file: %s\n", count.first.c_str());
  FUZZ_CHECK(count.findings == 0);
  FUZZ_CHECK(reader.blocks() == static_cast<std::int64_t>(doc.blocks.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static fuzz::MemFile input("json"), written("psf"), err("err");
  if (size == 0) return 0;
  const bool blocks = (data[0] & 1) != 0;
  input.assign(data + 1, size - 1);
  if (blocks) {
    block_list(input.path(), written, err);
  } else {
    fuzz::Redirect quiet(2, err, false);
    flash_table(input.path());
  }
  return 0;
}
