// vornel: a command-line host of the library. Each subcommand drives one
// entry point the way a host program does and shows what came back.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "tools/curve.h"
#include "tools/demo.h"
#include "tools/flash_table.h"
#include "tools/json_fields.h"
#include "tools/levels.h"
#include "tools/psf.h"
#include "tools/psf_check.h"
#include "tools/psf_show.h"
#include "tools/tool.h"
#include "vornel/vornel.hpp"
#include "vornel/words.hpp"

namespace vt = vornel::tool;

namespace {

void need_finite(double p, const char *name) {
  if (!std::isfinite(p)) {
    throw vt::UsageFailure(std::string(name) + ": " + std::string(vornel::words::pressure));
  }
}

// The parser hands over the next option as the value of one given without
// its own.
std::string value_missing(const std::string &option) {
  return std::string(vornel::words::option_missing) + " (" + option + " is an option)";
}

// The line after a usage error: where the help is.
void print_usage_hint(const std::string &command) {
  std::fprintf(stderr, "%s\n", vornel::words::fill_text(vornel::words::usage_hint, "{command}", command).c_str());
}

// CLI11's own checks would say "Value x not in range 0 to 24" of a value
// that is no number at all, and print their ranges in the help; these say
// what is wrong with the value and leave the help to the option's text. A
// value out of range is refused with the sentence the library and the
// Python package give for the same limit (`why`), or, for an option with
// no limit of its own, with the range.
CLI::Validator whole_number(std::int64_t lo, std::int64_t hi, std::string_view why = {}) {
  namespace w = vornel::words;
  const std::string sentence =
      why.empty() ? w::fill(w::fill(w::whole_range, lo, "{lo}"), hi, "{hi}") : std::string(why);
  return CLI::Validator(
      [lo, hi, sentence](std::string &text) -> std::string {
        const char *first = text.data() + (text.rfind('+', 0) == 0 ? 1 : 0);
        const char *last = text.data() + text.size();
        if (text.rfind("--", 0) == 0) return value_missing(text);
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc::result_out_of_range) return text + " " + std::string(w::option_too_large);
        if (ec != std::errc() || end != last || first == last) {
          return "'" + text + "' " + std::string(w::option_not_whole);
        }
        if (v < lo || v > hi) return text + "; " + sentence;
        return "";
      },
      "");
}

CLI::Validator real_number() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        const char *first = text.data() + (text.rfind('+', 0) == 0 ? 1 : 0);
        const char *last = text.data() + text.size();
        if (text.rfind("--", 0) == 0) return value_missing(text);
        double v = 0.0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if ((ec != std::errc() && ec != std::errc::result_out_of_range) || end != last || first == last) {
          return "'" + text + "' is not a number";
        }
        return "";
      },
      "");
}

// "-" names standard input. Reading goes through the path the system gives
// the stream, so that a pipe is read in pieces like any file.
std::string input_path(const std::string &name) {
  if (name != "-") return name;
#ifdef _WIN32
  throw vt::UsageFailure("-: standard input as a file is not available on Windows; give a file name");
#else
  return "/dev/stdin";
#endif
}

// dump throws on a string that is not valid UTF-8; main calls this inside its try block, so that
// ends as an ordinary error message.
void print_json(const nlohmann::ordered_json &doc) {
  std::printf("%s\n", doc.dump(2).c_str());
}

// A closed standard stream would otherwise be the first descriptor a later
// open returns, and the report would go into the property file being
// written. Standing in for it, /dev/null opened for reading makes every
// write to the stream fail, as a closed stream must.
void hold_closed_streams() {
#ifndef _WIN32
  // Going upwards matters: open returns the lowest free descriptor, and those below fd are already
  // held, so it normally returns fd itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int held = open("/dev/null", O_RDONLY);
    // When open returned fd itself there is nothing to move, and closing it would free the
    // descriptor again.
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
#endif
}

// CLI11 says of an option given without its value "--fixed: 1 required N
// missing".
std::string usage_message(const CLI::ParseError &e) {
  const std::string m = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr && m.size() > 8 &&
      m.compare(m.size() - 8, 8, " missing") == 0) {
    const auto colon = m.find(": ");
    if (colon != std::string::npos) return m.substr(0, colon) + ": " + std::string(vornel::words::option_missing);
  }
  return m;
}

// The name a usage error points at: the program's file name without a
// folder or ".exe", or what a launcher that runs the tool for another
// command line passes as argv[0] ("python3 -m vornel").
std::string program_name(const char *argv0) {
  std::string name = argv0 != nullptr ? argv0 : "";
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name.empty() ? "vornel" : name;
}

// An empty name given on purpose is a mistake, not a request for the
// default (standard output for psf sample).
void need_file_name(const CLI::App &cmd, const char *option, const std::string &value) {
  if (cmd.get_option(option)->count() > 0 && value.empty()) {
    throw vt::UsageFailure(std::string(option) + ": the file name is empty");
  }
}

// A reader of standard output that goes away (`vornel curve t.json | head
// -1`) ends a display at once and quietly, with the status the run has
// come to (vt::status_if_reader_goes): what it printed went where the
// reader wanted it, and the rest has no one to read it. The property-file
// writer holds the signal around its own writes (units.h), so records sent
// to standard output that no one reads are counted as lost instead, and
// that run fails. Only standard output's reader counts: a write to a
// standard error whose reader has gone fails with EPIPE and the run goes on
// (a file being written is still written), its messages lost.
#ifndef _WIN32
extern "C" void end_quietly(int) {
  const int saved = errno;
  pollfd out{1, POLLOUT, 0};
  if (poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) _exit(vt::status_if_reader_goes);
  errno = saved;
}
#endif

void end_quietly_when_reader_goes() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = end_quietly;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
#endif
}

// Whatever the subcommand, output that did not reach standard output is a
// failed run; a reader that went away is not (above: where there is no
// signal for it, the write says so by EPIPE).
int flushed(int code) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int err = errno;
    if (err == EPIPE) return code;
    code = code == 0 ? vt::EXIT_INPUT : code;
    vt::status_if_reader_goes = code;
    if (err != 0) {
      std::fprintf(stderr, "vornel: error: standard output: write failed (%s)\n", std::strerror(err));
    } else {
      std::fprintf(stderr, "vornel: error: standard output: write failed\n");
    }
  }
  return code;
}

// The help and the version, printed through the C stream as all other
// output is, so that a failed write keeps its reason for flushed().
int print_exit(const CLI::App &app, const CLI::Error &e) {
  std::ostringstream out, err;
  const int code = app.exit(e, out, err);
  std::fputs(out.str().c_str(), stdout);
  std::fputs(err.str().c_str(), stderr);
  return code;
}

// An error is reported on standard error with its own status, which a
// reader of standard output that goes away meanwhile must not turn into 0.
int report(const char *message, int code) {
  vt::status_if_reader_goes = code;
  std::fflush(stdout);
  std::fprintf(stderr, "vornel: error: %s\n", message);
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  hold_closed_streams();
  end_quietly_when_reader_goes();
  CLI::App app{"vornel: pressure levels, refined property curves and property files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "vornel " VORNEL_VERSION);
  // The same command line on every platform: on Windows CLI11 would take a
  // path such as /data/water.json for a /option.
  app.allow_windows_style_options(false);

  double p1 = 0.0, p2 = 0.0, p3 = 0.0;
  std::int64_t fixed = 0, max = 0;
  bool levels_json = false;
  auto *levels = app.add_subcommand("levels", "Choose the pressure levels of a stream (QQPTHXCURVEPP)");
  levels->add_option("P1", p1, "First supplied pressure, Pa")->required()->type_name("")->check(real_number());
  levels->add_option("P2", p2, "Second supplied pressure, Pa (below 0.1 = not supplied)")
      ->type_name("")
      ->check(real_number());
  levels->add_option("P3", p3, "Third supplied pressure, Pa (below 0.1 = not supplied)")
      ->type_name("")
      ->check(real_number());
  levels->add_option("--fixed", fixed, "Fix the number of levels, N = 1 to 5")
      ->type_name("N")
      ->check(whole_number(1, vornel::limits::max_levels, vornel::words::fixed));
  levels->add_option("--max", max, "Choose at most N levels, N = 1 to 5")
      ->type_name("N")
      ->check(whole_number(1, vornel::limits::max_levels, vornel::words::at_most));
  levels->add_flag("--json", levels_json, "Print JSON");

  std::string curve_file;
  std::int64_t target = -1;
  bool curve_json = false;
  auto *curve = app.add_subcommand("curve", "Refine the property curves of a flash table (QQPTHXCURVE)");
  curve->add_option("FILE", curve_file, "Flash table, JSON (see docs/cli.md); - for standard input")
      ->required()
      ->type_name("");
  curve->add_option("--target", target, "Points wanted per level, N = 0 to 24 (default: the file's)")
      ->type_name("N")
      ->check(whole_number(0, vornel::limits::max_target, vornel::words::target));
  curve->add_flag("--json", curve_json, "Print JSON");

  auto *psf = app.add_subcommand("psf", "Write, check and show property files (UUWRITEPSF)");
  psf->require_subcommand(1);
  psf->footer("FILE and -o may be -, standard input or output.");
  std::string sample_out;
  std::int64_t rows = 11;
  auto *sample = psf->add_subcommand("sample", "Write the library's sample property file (UUSAMPLEPSF)");
  sample->add_option("-o,--output", sample_out, "Output file, - or none for standard output")->type_name("FILE");
  sample->add_option("--rows", rows, "Last row of the sample table, N = 4 to 24 (default 11)")
      ->type_name("N")
      ->check(whole_number(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
  std::string blocks_file, blocks_out;
  auto *write = psf->add_subcommand("write", "Write the blocks that a JSON file lists, in order");
  write->add_option("FILE", blocks_file, "Block list, JSON (see docs/cli.md); - for standard input")
      ->required()
      ->type_name("");
  write->add_option("-o,--output", blocks_out, "Output property file, - for standard output")
      ->required()
      ->type_name("FILE");
  vt::CheckOptions checking;
  auto *check = psf->add_subcommand("check", "Check property files against the format the library writes");
  check->add_option("FILE", checking.files, "Property files; - for standard input")->required()->type_name("");
  check->add_flag("--json", checking.json, "Print the findings as a JSON list");
  check->add_option("--max-findings", checking.max_findings, "Findings listed per file, 0 = all (default 100)")
      ->type_name("N")
      ->check(whole_number(0, std::numeric_limits<std::int64_t>::max()));
  vt::ShowOptions showing;
  auto *show = psf->add_subcommand("show", "Decode the blocks of a property file");
  show->add_option("FILE", showing.file, "Property file; - for standard input")->required()->type_name("");
  show->add_flag("--json", showing.json, "Print the block list that 'vornel psf write' reads");
  show->add_flag("--unscaled", showing.unscaled,
                 "Show the scaled table groups as the file holds them (0.001 x value); not for 'psf write'");

  std::string examples_dir, out_dir = "out";
  auto *demo = app.add_subcommand("demo", "Run the library on the bundled examples");
  demo->add_option("--examples", examples_dir, "Directory of the bundled examples")->type_name("DIR");
  demo->add_option("--out", out_dir, "Directory for the sample property file (default out)")->type_name("DIR");

  // Set after the subcommands, which would otherwise inherit it. Plots need
  // Python and matplotlib, which the tool does without.
  app.footer("Plots of the refined curves: python3 -m vornel plot FILE -o curve.png (needs Python and\n"
             "matplotlib). python3 -m vornel takes every subcommand above as well; see docs/python.md.");
  curve->footer("Plots of the refined curves: python3 -m vornel plot FILE -o curve.png (needs Python and\n"
                "matplotlib).");

  // CLI11 would report a mistyped subcommand as a missing one. The walk
  // also finds the subcommand whose help a usage error points at.
  CLI::App *parent = &app;
  std::string command = program_name(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc && argv[i][0] != '-' && parent->get_require_subcommand_min() > 0; ++i) {
    CLI::App *next = nullptr;
    std::string names;
    for (CLI::App *sub : parent->get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
      if (sub->check_name(argv[i])) next = sub;
    }
    if (next == nullptr) {
      vt::status_if_reader_goes = vt::EXIT_USAGE;
      std::fprintf(stderr, "vornel: error: unknown subcommand '%s' (%s)\n", argv[i], names.c_str());
      print_usage_hint(command);
      return vt::EXIT_USAGE;
    }
    parent = next;
    command += " " + next->get_name();
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return flushed(print_exit(app, e));
  } catch (const CLI::CallForAllHelp &e) {
    return flushed(print_exit(app, e));
  } catch (const CLI::CallForVersion &e) {
    return flushed(print_exit(app, e));
  } catch (const CLI::ParseError &e) {
    vt::status_if_reader_goes = vt::EXIT_USAGE;
    std::fprintf(stderr, "vornel: error: %s\n", usage_message(e).c_str());
    print_usage_hint(command);
    return vt::EXIT_USAGE;
  }

  int code = 0;
  try {
    if (*levels) {
      need_finite(p1, "P1");
      need_finite(p2, "P2");
      need_finite(p3, "P3");
      const vt::LevelChoice c = vt::choose_levels(p1, p2, p3, fixed, max);
      if (levels_json) {
        print_json(vt::levels_json(c));
      } else {
        vt::print_levels(stdout, c);
      }
    } else if (*curve) {
      const vt::FlashTable t = vt::load_flash_table(input_path(curve_file));
      const vt::Refinement r = vt::refine(t, target);
      if (curve_json) {
        print_json(vt::refinement_json(t, r));
      } else {
        vt::print_refinement(stdout, t, r);
      }
    } else if (*sample) {
      need_file_name(*sample, "--output", sample_out);
      vt::write_sample(sample_out, rows);
    } else if (*write) {
      need_file_name(*write, "--output", blocks_out);
      vt::write_block_list(input_path(blocks_file), blocks_file, blocks_out);
    } else if (*check) {
      for (std::string &f : checking.files) f = input_path(f);
      code = vt::run_check(checking);
    } else if (*show) {
      showing.file = input_path(showing.file);
      vt::run_show(showing);
    } else if (*demo) {
      code = vt::run_demo(examples_dir, out_dir);
    }
  } catch (const vt::UsageFailure &e) {
    const int code = report(e.what(), e.exit_code);
    print_usage_hint(command);
    return code;
  } catch (const vt::Failure &e) {
    return report(e.what(), e.exit_code);
  } catch (const std::exception &e) {
    return report(e.what(), vt::EXIT_INPUT);
  }
  return flushed(code);
}
