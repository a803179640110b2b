// Fuzz target for reading property files back: the whole path of
// `vornel psf check` and `vornel psf show`, findings included.
//
// Input: one byte of options (bits 0-2 the size of the pieces the reader
// is fed, bit 3 JSON findings, bit 4 a finding limit of 3, bit 5 show's
// text as well, bit 6 with --unscaled), then the file.
//
// Checks besides the sanitizers: the file read in pieces gives the same
// findings and blocks as read whole; findings stand in line and column
// order, within the file's records, no more than the limit and one more;
// `psf check` prints exactly those findings and exits 0 only without any;
// `psf show` refuses a file with findings, and for a clean one prints a
// block list that `psf write` turns back into the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/harness.h"
#include "fuzz/memfile.h"
#include "tools/psf.h"
#include "tools/psf_check.h"
#include "psfread/psf_read.h"
#include "tools/psf_show.h"
#include "tools/tool.h"

namespace {

namespace psf = vornel::psfread;

struct Collect : psf::ReadEvents {
  std::vector<psf::Finding> findings;
  std::vector<psf::DecodedBlock> blocks;
  void finding(const psf::Finding &f) override { findings.push_back(f); }
  void block(const psf::DecodedBlock &b) override { blocks.push_back(b); }
};

struct Read {
  Collect events;
  std::int64_t records = 0, blocks = 0;
  bool limit_reached = false;
};

Read read(const std::string &file, const std::uint8_t *data, std::size_t size, std::size_t piece,
          std::int64_t limit) {
  Read r;
  psf::StreamReader reader(file, limit, r.events);
  for (std::size_t at = 0; at < size && !reader.stopped(); at += piece)
    reader.feed(reinterpret_cast<const char *>(data) + at, std::min(piece, size - at));
  reader.finish();
  r.records = reader.records();
  r.blocks = reader.blocks();
  r.limit_reached = reader.limit_reached();
  return r;
}

bool same(const psf::Finding &a, const psf::Finding &b) {
  return a.line == b.line && a.column == b.column && a.message == b.message;
}

bool same(const psf::DecodedBlock &a, const psf::DecodedBlock &b) {
  if (a.kind != b.kind || a.n != b.n || a.name != b.name || a.line != b.line || a.values.size() != b.values.size())
    return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (!fuzz::same_bits(a.values[i], b.values[i])) return false;
  return true;
}

const std::size_t PIECES[8] = {1, 2, 3, 7, 44, 88, 89, 1 << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static fuzz::MemFile file("psf"), out("out"), again("again"), err("err");
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  ++data;
  --size;
  const std::size_t piece = PIECES[options & 7];
  const bool json = (options & 8) != 0;
  const std::int64_t limit = (options & 16) != 0 ? 3 : psf::DEFAULT_FINDING_LIMIT;

  const std::string &path = file.path();
  const Read whole = read(path, data, size, size == 0 ? 1 : size, limit);
  const Read pieces = read(path, data, size, piece, limit);
  FUZZ_CHECK(whole.events.findings.size() == pieces.events.findings.size());
  for (std::size_t i = 0; i < whole.events.findings.size(); ++i)
    FUZZ_CHECK(same(whole.events.findings[i], pieces.events.findings[i]));
  FUZZ_CHECK(whole.events.blocks.size() == pieces.events.blocks.size());
  for (std::size_t i = 0; i < whole.events.blocks.size(); ++i)
    FUZZ_CHECK(same(whole.events.blocks[i], pieces.events.blocks[i]));
  FUZZ_CHECK(whole.records == pieces.records && whole.blocks == pieces.blocks);
  FUZZ_CHECK(whole.blocks == static_cast<std::int64_t>(whole.events.blocks.size()));

  const std::vector<psf::Finding> &found = whole.events.findings;
  FUZZ_CHECK(static_cast<std::int64_t>(found.size()) <= limit + 1);
  FUZZ_CHECK(whole.limit_reached == (static_cast<std::int64_t>(found.size()) == limit + 1));
  for (std::size_t i = 0; i < found.size(); ++i) {
    FUZZ_CHECK(found[i].line >= 1 && found[i].line <= whole.records + 1);
    FUZZ_CHECK(found[i].column >= 1 && !found[i].message.empty());
    // The limit's own finding closes the list, at the line where it struck.
    if (i > 0 && !(whole.limit_reached && i + 1 == found.size()))
      FUZZ_CHECK(found[i - 1].line < found[i].line ||
                 (found[i - 1].line == found[i].line && found[i - 1].column <= found[i].column));
  }
  if (found.empty()) FUZZ_CHECK(whole.records >= 1);

  // The same bytes as a file, through the subcommands.
  file.assign(data, size);
  vornel::tool::CheckOptions check;
  check.files = {path};
  check.json = json;
  check.max_findings = limit;
  int code = -1;
  std::string printed;
  {
    fuzz::Redirect to(1, out, true);
    fuzz::Redirect quiet(2, err, false);
    code = vornel::tool::run_check(check);
    printed = to.contents();
  }
  FUZZ_CHECK(code == (found.empty() ? 0 : 1));
  if (json) {
    const nlohmann::json list = nlohmann::json::parse(printed);
    FUZZ_CHECK(list.is_array() && list.size() == found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      FUZZ_CHECK(list[i]["line"] == found[i].line && list[i]["column"] == found[i].column);
      FUZZ_CHECK(list[i]["file"] == path);
    }
  } else if (!found.empty()) {
    std::size_t lines = 0;
    for (char c : printed) lines += c == '\n' ? 1 : 0;
    FUZZ_CHECK(lines >= found.size());
  }

  bool shown = false;
  {
    fuzz::Redirect to(1, out, true);
    fuzz::Redirect quiet(2, err, false);
    try {
      vornel::tool::run_show({path, true, false});
      shown = true;
    } catch (const vornel::tool::Failure &) {
    }
    printed = to.contents();
  }
  if (!found.empty()) FUZZ_CHECK(!shown);
  if ((options & 32) != 0) {
    // The text listing refuses what the JSON one refuses, short of what
    // JSON alone cannot hold.
    bool listed = false;
    fuzz::Redirect to(1, out, false);
    fuzz::Redirect quiet(2, err, false);
    try {
      vornel::tool::run_show({path, false, (options & 64) != 0});
      listed = true;
    } catch (const vornel::tool::Failure &) {
    }
    if (shown) FUZZ_CHECK(listed);
    if (!found.empty()) FUZZ_CHECK(!listed);
  }
  if (!shown) return 0;
  // A block list as `psf write` reads it, which writes the file again.
  const nlohmann::json doc = nlohmann::json::parse(printed);
  vornel::tool::PsfDocument list;
  {
    fuzz::Redirect quiet(2, err, false);
    list = vornel::tool::parse_psf_document(doc, "shown.json");
    vornel::tool::write_blocks(list, again.path());
  }
  FUZZ_CHECK(list.blocks.size() == whole.events.blocks.size());
  const std::string written = again.contents();
  FUZZ_CHECK(written == std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
