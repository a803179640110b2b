#include "tools/psf_check.h"

#include <cstdio>

#include "tools/psf_read.h"
#include "tools/tool.h"

namespace vornel::tool {

int run_check(const CheckOptions &o) {
  // Every file is read before anything is printed, so that an unreadable
  // one leaves standard output empty rather than half a report.
  std::vector<std::string> contents;
  bool unreadable = false;
  for (const std::string &f : o.files) {
    try {
      contents.push_back(psf::read_file_bytes(f, EXIT_USAGE));
    } catch (const Failure &e) {
      std::fprintf(stderr, "vornel: error: %s\n", e.what());
      unreadable = true;
    }
  }
  if (unreadable) return EXIT_USAGE;

  std::vector<psf::Finding> findings;
  std::int64_t records = 0, blocks = 0, faulty = 0;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const psf::Reading r = psf::read_psf(o.files[i], contents[i], o.max_findings);
    findings.insert(findings.end(), r.findings.begin(), r.findings.end());
    records += r.records;
    blocks += static_cast<std::int64_t>(r.blocks.size());
    faulty += r.findings.empty() ? 0 : 1;
  }

  if (o.json) {
    std::string list = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const psf::Finding &f = findings[i];
      list += std::string(i == 0 ? "\n" : ",\n") + "  {\"file\": " + psf::json_string(f.file) +
              ", \"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column) +
              ", \"message\": " + psf::json_string(f.message) + "}";
    }
    list += findings.empty() ? "]\n" : "\n]\n";
    std::fputs(list.c_str(), stdout);
  } else if (findings.empty()) {
    std::printf("%s, %s, %s: no findings\n", counted(static_cast<std::int64_t>(o.files.size()), "file", "files").c_str(),
                counted(records, "record", "records").c_str(), counted(blocks, "block", "blocks").c_str());
  } else {
    for (const psf::Finding &f : findings)
      std::printf("%s:%lld:%lld: %s\n", f.file.c_str(), static_cast<long long>(f.line),
                  static_cast<long long>(f.column), f.message.c_str());
    std::fprintf(stderr, "vornel: %zu %s in %lld of %zu %s\n", findings.size(),
                 findings.size() == 1 ? "finding" : "findings", static_cast<long long>(faulty), o.files.size(),
                 o.files.size() == 1 ? "file" : "files");
  }
  return findings.empty() ? 0 : 1;
}

}  // namespace vornel::tool
