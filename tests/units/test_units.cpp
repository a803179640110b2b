// The output units: records, buffering, reconnection, and every way a write
// can fail without stopping the process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vornel/units.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Per-process names, so that test runs of several build trees never share a file.
std::string temp(const char *name) {
  return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

void rec(std::int32_t unit, const std::string &a, const std::string &b = "") {
  vornel_unit_write(unit, a.data(), a.size(), b.data(), b.size());
}

void keep(void *ctx, const char *text, size_t length) {
  static_cast<std::vector<std::string> *>(ctx)->emplace_back(text, length);
}

TEST(Units, RecordsEndWithLineFeedAndPiecesJoin) {
  const std::string path = temp("units_records.txt");
  ASSERT_EQ(vornel_unit_open(30, path.c_str(), 0), 0);
  rec(30, "201 ", "My stream name");
  rec(30, " ");
  rec(30, "");
  vornel_unit_write(30, nullptr, 0, "tail", 4);
  EXPECT_EQ(vornel_unit_close(30), 0);
  EXPECT_EQ(slurp(path), "201 My stream name\n \n\ntail\n");
  EXPECT_EQ(vornel_unit_failures(30), 0);
}

TEST(Units, TruncateOrAppend) {
  const std::string path = temp("units_append.txt");
  ASSERT_EQ(vornel_unit_open(31, path.c_str(), 0), 0);
  rec(31, "first");
  ASSERT_EQ(vornel_unit_close(31), 0);
  ASSERT_EQ(vornel_unit_open(31, path.c_str(), 1), 0);
  rec(31, "second");
  ASSERT_EQ(vornel_unit_close(31), 0);
  EXPECT_EQ(slurp(path), "first\nsecond\n");
  ASSERT_EQ(vornel_unit_open(31, path.c_str(), 0), 0);
  rec(31, "third");
  ASSERT_EQ(vornel_unit_close(31), 0);
  EXPECT_EQ(slurp(path), "third\n");
}

TEST(Units, ReopenClosesTheFirstConnection) {
  const std::string a = temp("units_reopen_a.txt"), b = temp("units_reopen_b.txt");
  ASSERT_EQ(vornel_unit_open(32, a.c_str(), 0), 0);
  rec(32, "to a");
  ASSERT_EQ(vornel_unit_open(32, b.c_str(), 0), 0);  // a is flushed and closed
  EXPECT_EQ(slurp(a), "to a\n");
  rec(32, "to b");
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_capture(32, keep, &got), 0);  // b likewise
  EXPECT_EQ(slurp(b), "to b\n");
  rec(32, "to capture");
  EXPECT_EQ(got, std::vector<std::string>{"to capture"});
  EXPECT_EQ(vornel_unit_close(32), 0);
  // A failed open leaves the unit unconnected.
  EXPECT_EQ(vornel_unit_open(32, "/nonexistent-dir/x.psf", 0), ENOENT);
  EXPECT_EQ(vornel_unit_close(32), EBADF);
}

TEST(Units, CaptureGetsWholeRecordsWithoutLineFeed) {
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_capture(33, keep, &got), 0);
  rec(33, "301 ", "name");
  rec(33, "");
  const std::string big(VORNEL_UNIT_BUFFER + 10, 'x');
  rec(33, big);             // one piece: passed on as it is
  rec(33, big, "and more");  // two pieces too long to join: a failure
  EXPECT_EQ(vornel_unit_flush(33), 0);
  EXPECT_EQ(vornel_unit_close(33), 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "301 name");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], big);
  EXPECT_EQ(vornel_unit_failures(33), 1);
}

TEST(Units, UnconnectedUnitCountsEveryRecord) {
  EXPECT_EQ(vornel_unit_close(34), EBADF);
  EXPECT_EQ(vornel_unit_flush(34), EBADF);
  const std::int64_t before = vornel_unit_failures(34);
  rec(34, "lost");
  rec(34, "lost", "too");
  EXPECT_EQ(vornel_unit_failures(34), before + 2);
  // Connecting starts the count afresh.
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_capture(34, keep, &got), 0);
  EXPECT_EQ(vornel_unit_failures(34), 0);
  rec(34, "kept");
  ASSERT_EQ(vornel_unit_close(34), 0);
  rec(34, "after close");
  EXPECT_EQ(vornel_unit_failures(34), 1);
  EXPECT_EQ(got, std::vector<std::string>{"kept"});
}

TEST(Units, InvalidNumbersAreRefused) {
  std::vector<std::string> got;
  for (std::int32_t unit : {-1, VORNEL_UNIT_COUNT, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(vornel_unit_open(unit, temp("units_invalid.txt").c_str(), 0), EINVAL);
    EXPECT_EQ(vornel_unit_capture(unit, keep, &got), EINVAL);
    EXPECT_EQ(vornel_unit_close(unit), EINVAL);
    EXPECT_EQ(vornel_unit_flush(unit), EINVAL);
    rec(unit, "nowhere");
    EXPECT_EQ(vornel_unit_failures(unit), -1);
  }
  EXPECT_EQ(vornel_unit_open(35, nullptr, 0), EINVAL);
  EXPECT_EQ(vornel_unit_capture(35, nullptr, nullptr), EINVAL);
  EXPECT_TRUE(got.empty());
}

// Records beyond one buffer, and records longer than the buffer, arrive
// whole and in order.
TEST(Units, BufferBoundariesKeepOrder) {
  const std::string path = temp("units_many.txt");
  ASSERT_EQ(vornel_unit_open(36, path.c_str(), 0), 0);
  std::string want;
  const std::string row(87, 'r');
  for (int i = 0; i < 500; ++i) {
    const std::string n = std::to_string(i);
    rec(36, n, row);
    want += n + row + "\n";
    if (i == 250) {
      const std::string big(3 * VORNEL_UNIT_BUFFER, 'B');
      rec(36, big, "end");
      want += big + "end\n";
    }
  }
  ASSERT_EQ(vornel_unit_close(36), 0);
  EXPECT_EQ(slurp(path), want);
}

// A full disk: every record that did not reach the file is counted, the
// first error comes back from close, and nothing stops.
TEST(UnitFaults, FullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(vornel_unit_open(40, "/dev/full", 0), 0);
  for (int i = 0; i < 10; ++i) rec(40, std::string(88, 'x'));
  EXPECT_EQ(vornel_unit_failures(40), 0);  // still buffered
  EXPECT_EQ(vornel_unit_flush(40), ENOSPC);
  EXPECT_EQ(vornel_unit_failures(40), 10);
  for (int i = 0; i < 200; ++i) rec(40, std::string(88, 'y'));  // overflows the buffer
  rec(40, std::string(2 * VORNEL_UNIT_BUFFER, 'z'));           // written directly
  EXPECT_EQ(vornel_unit_close(40), ENOSPC);
  EXPECT_EQ(vornel_unit_failures(40), 211);
}

// A descriptor closed under the unit (here standard output under unit 6).
TEST(UnitFaults, ClosedDescriptor) {
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(vornel_unit_flush(6), 0);
  close(1);
  rec(6, "into a closed descriptor");
  rec(6, "and another");
  const int flushed = vornel_unit_flush(6);
  const std::int64_t failures = vornel_unit_failures(6);
  const int closed = vornel_unit_close(6);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(flushed == EBADF || flushed == 0, true);  // 0 when each record went at once
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(closed, EBADF);
  // Closing unit 6 left the process's standard output open.
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

// A pipe whose reader has gone: EPIPE, and the process lives on.
TEST(UnitFaults, PipeWithoutReader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string path = "/dev/fd/" + std::to_string(fds[1]);
  ASSERT_EQ(vornel_unit_open(43, path.c_str(), 0), 0);
  close(fds[1]);
  close(fds[0]);
  rec(43, "nobody reads this");
  EXPECT_EQ(vornel_unit_flush(43), EPIPE);
  EXPECT_EQ(vornel_unit_close(43), EPIPE);
  EXPECT_EQ(vornel_unit_failures(43), 1);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // no signal left behind
}

// A slow reader and a timer that keeps interrupting the writer: short
// writes and EINTR are resumed until the record is whole.
void on_alarm(int) {}

TEST(UnitFaults, InterruptedAndPartialWritesResume) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string path = "/dev/fd/" + std::to_string(fds[1]);
  ASSERT_EQ(vornel_unit_open(41, path.c_str(), 0), 0);
  close(fds[1]);
  std::string got;
  // The alarms are for the writing thread alone: the reader starts with
  // SIGALRM blocked (a thread inherits the mask), and an interrupted read
  // would otherwise look like the end of the pipe and leave the writer
  // blocked for good.
  sigset_t alarm_only, before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, &before);
  std::thread reader([&] {
    char buf[65536];
    for (;;) {
      usleep(200);
      const ssize_t r = read(fds[0], buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_alarm;  // no SA_RESTART: writes return early
  struct sigaction old {};
  sigaction(SIGALRM, &sa, &old);
  itimerval every{{0, 2000}, {0, 2000}};
  setitimer(ITIMER_REAL, &every, nullptr);
  const std::string big(4 << 20, 'p');
  rec(41, big, "q");
  for (int i = 0; i < 1000; ++i) rec(41, std::string(88, 'r'));
  const int closed = vornel_unit_close(41);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(vornel_unit_failures(41), 0);
  ASSERT_EQ(got.size(), big.size() + 2 + 1000 * 89);
  EXPECT_EQ(got.compare(0, big.size() + 2, big + "q\n"), 0);
}

// Buffered records reach the file when the process ends without closing.
TEST(Units, ExitFlushesBufferedRecords) {
  const std::string path = temp("units_exit.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (vornel_unit_open(42, path.c_str(), 0) != 0) _exit(2);
    rec(42, "written at exit");
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(path), "written at exit\n");
}

}  // namespace
