// The vornel tool run as a separate process, the way a user runs it, and
// the scratch files and golden files its tests share. Golden files are
// rewritten with VORNEL_UPDATE_GOLDEN=1 in the environment (only ever from
// the real library routines).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tool_process {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;  // exit status, -1 when killed by a signal
  int signal = 0;
  std::string out, err;
};

inline std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A scratch directory, removed afterwards.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "vornel-tool-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  const fs::path &dir() const { return dir_; }
  fs::path operator/(const std::string &name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

struct RunOptions {
  fs::path cwd;                    // the tool's working directory, when given
  const char *stdout_path = nullptr;  // standard output goes there (then out is empty)
  bool stdout_closed = false;         // the tool starts with descriptor 1 closed
  const std::string *stdin_text = nullptr;  // standard input is a pipe that carries this
  bool stdin_endless = false;  // ... again and again, until the tool stops reading
  std::size_t address_space = 0;      // a limit on the tool's address space, bytes (0 = none)
  // Standard output is a pipe of one page whose reader goes away: at once
  // (0 lines) or after reading one line byte by byte, as `head -1` does
  // (1). The line read is the outcome's out. -1: no such reader.
  int reader_lines = -1;
  bool stderr_reader_gone = false;  // standard error is a pipe whose reader has gone (then err is empty)
};

// The sanitizers reserve far more address space than any limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif

inline Outcome run_tool(const std::vector<std::string> &args, const RunOptions &o = {}) {
  Scratch io;
  const fs::path out = o.stdout_path ? fs::path(o.stdout_path) : io / "stdout", err = io / "stderr";
  int reader[2] = {-1, -1};
  if (o.reader_lines >= 0) {
    if (pipe(reader) != 0) return {};
    fcntl(reader[1], F_SETPIPE_SZ, 4096);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(127);
    const int fo = o.reader_lines >= 0 ? reader[1]
                                       : open(out.c_str(), O_WRONLY | O_CREAT | (o.stdout_path ? 0 : O_TRUNC), 0644);
    if (o.reader_lines >= 0) close(reader[0]);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o.stderr_reader_gone) {
      int p[2];
      if (pipe(p) != 0) _exit(127);
      close(p[0]);
      fe = p[1];
    }
    dup2(fo, 1);
    dup2(fe, 2);
    if (o.stdout_closed) close(1);
    if (o.stdin_text != nullptr) {
      int p[2];
      if (pipe(p) != 0) _exit(127);
      if (fork() == 0) {
        close(p[0]);
        std::string text = *o.stdin_text;
        while (o.stdin_endless && !text.empty() && text.size() < 65536) text += *o.stdin_text;
        do {
          for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(p[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(0);  // the reader has gone
            done += static_cast<std::size_t>(n);
          }
        } while (o.stdin_endless);
        _exit(0);
      }
      close(p[1]);
      dup2(p[0], 0);
      close(p[0]);
    }
    if (o.address_space != 0 && LIMITS_ADDRESS_SPACE) {
      const rlimit limit{o.address_space, o.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char *> argv;
    std::string tool = VORNEL_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  Outcome r;
  if (o.reader_lines >= 0) {
    close(reader[1]);
    for (char c = 0; o.reader_lines > 0 && c != '\n' && read(reader[0], &c, 1) == 1;) r.out += c;
    close(reader[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  if (!o.stdout_path && o.reader_lines < 0) r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Compares text with a golden file, or rewrites the file on request.
inline void expect_golden(const std::string &text, const std::string &name) {
  const fs::path golden = fs::path(VORNEL_GOLDEN) / name;
  if (std::getenv("VORNEL_UPDATE_GOLDEN") != nullptr) {
    spit(golden, text);
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing";
  EXPECT_EQ(text, slurp(golden)) << "output differs from " << golden;
}

}  // namespace tool_process
