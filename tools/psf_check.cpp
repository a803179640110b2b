#include "tools/psf_check.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "psfread/psf_input.h"
#include "psfread/psf_read.h"
#include "tools/tool.h"

namespace vornel::tool {
namespace {

// Prints each finding as it comes, so that a file of any length is checked
// in the same small memory.
struct Report : psf::ReadEvents {
  bool json = false;
  std::int64_t total = 0;

  void finding(const psf::Finding &f) override {
    if (json) {
      const nlohmann::ordered_json item = {
          {"file", f.file}, {"line", f.line}, {"column", f.column}, {"message", f.message}};
      // A file name need not be UTF-8; JSON text must be.
      const std::string text = item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      std::printf("%s\n  %s", total == 0 ? "[" : ",", text.c_str());
    } else {
      std::printf("%s:%lld:%lld: %s\n", f.file.c_str(), static_cast<long long>(f.line),
                  static_cast<long long>(f.column), f.message.c_str());
    }
    ++total;
    status_if_reader_goes = 1;  // a finding reported is a finding, read or not
  }
};

}  // namespace

int run_check(const CheckOptions &o) {
  // Every file is opened before anything is printed, so that a missing one
  // leaves standard output empty rather than half a report.
  std::vector<std::unique_ptr<psf::InputFile>> inputs;
  bool unreadable = false;
  for (const std::string &f : o.files) {
    try {
      inputs.push_back(std::make_unique<psf::InputFile>(f));
    } catch (const psf::InputError &e) {
      status_if_reader_goes = EXIT_USAGE;
      std::fprintf(stderr, "vornel: error: %s\n", e.what());
      unreadable = true;
    }
  }
  if (unreadable) return EXIT_USAGE;

  Report report;
  report.json = o.json;
  std::int64_t records = 0, blocks = 0, faulty = 0;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    psf::StreamReader reader(o.files[i], o.max_findings, report);
    try {
      psf::feed_file(*inputs[i], reader);
    } catch (const psf::InputError &e) {
      status_if_reader_goes = EXIT_USAGE;
      std::fflush(stdout);
      std::fprintf(stderr, "vornel: error: %s\n", e.what());
      return EXIT_USAGE;
    }
    inputs[i].reset();
    records += reader.records();
    blocks += reader.blocks();
    faulty += reader.findings() == 0 ? 0 : 1;
  }

  if (o.json) {
    std::printf("%s", report.total == 0 ? "[]\n" : "\n]\n");
  } else if (report.total == 0) {
    std::printf("%s, %s, %s: no findings\n", counted(static_cast<std::int64_t>(o.files.size()), "file", "files").c_str(),
                counted(records, "record", "records").c_str(), counted(blocks, "block", "blocks").c_str());
  } else {
    std::fprintf(stderr, "vornel: %s in %lld of %s\n", counted(report.total, "finding", "findings").c_str(),
                 static_cast<long long>(faulty),
                 counted(static_cast<std::int64_t>(o.files.size()), "file", "files").c_str());
  }
  return report.total == 0 ? 0 : 1;
}

}  // namespace vornel::tool
