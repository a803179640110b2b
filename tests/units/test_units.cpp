// The output units: records, buffering, reconnection, and every way a write
// can fail without stopping the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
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
    EXPECT_EQ(vornel_unit_open_new(unit, temp("units_invalid.txt").c_str(), 0), EINVAL);
    EXPECT_EQ(vornel_unit_capture_new(unit, keep, &got), EINVAL);
    std::int32_t claimed = -7;
    EXPECT_EQ(vornel_unit_open_free(unit, temp("units_invalid.txt").c_str(), 0, &claimed), EINVAL);
    EXPECT_EQ(vornel_unit_capture_free(unit, keep, &got, &claimed), EINVAL);
    EXPECT_EQ(claimed, -7);
    // No unit counts these records: the process does, record by record.
    const std::int64_t stray = vornel_unit_stray_records();
    rec(unit, "nowhere");
    EXPECT_EQ(vornel_unit_stray_records(), stray + 1) << unit;
    const vornel_unit_record block[] = {{"nowhere", 7, nullptr, 0}, {"", 0, "either", 6}};
    vornel_unit_write_block(unit, block, 2);
    EXPECT_EQ(vornel_unit_stray_records(), stray + 3) << unit;
    vornel_unit_write_block(unit, block, 0);
    vornel_unit_write_block(unit, nullptr, 5);  // no records to count
    EXPECT_EQ(vornel_unit_stray_records(), stray + 3) << unit;
    EXPECT_EQ(vornel_unit_failures(unit), -1);
  }
  std::int32_t claimed = -7;
  EXPECT_EQ(vornel_unit_open(35, nullptr, 0), EINVAL);
  EXPECT_EQ(vornel_unit_capture(35, nullptr, nullptr), EINVAL);
  EXPECT_EQ(vornel_unit_open_new(35, nullptr, 0), EINVAL);
  EXPECT_EQ(vornel_unit_capture_new(35, nullptr, nullptr), EINVAL);
  EXPECT_EQ(vornel_unit_open_free(35, nullptr, 0, &claimed), EINVAL);
  EXPECT_EQ(vornel_unit_open_free(35, temp("units_invalid.txt").c_str(), 0, nullptr), EINVAL);
  EXPECT_EQ(vornel_unit_capture_free(35, nullptr, nullptr, &claimed), EINVAL);
  EXPECT_EQ(vornel_unit_capture_free(35, keep, &got, nullptr), EINVAL);
  EXPECT_EQ(claimed, -7);
  EXPECT_EQ(vornel_unit_close(35), EBADF);  // nothing was connected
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

// Connecting only an unconnected unit: a connected one is left exactly as
// it was, still writing where it wrote before.
TEST(Units, ConnectNewRefusesAConnectedUnit) {
  const std::string a = temp("units_new_a.txt"), b = temp("units_new_b.txt");
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_open_new(50, a.c_str(), 0), 0);
  rec(50, "first");
  EXPECT_EQ(vornel_unit_open_new(50, b.c_str(), 0), EBUSY);
  EXPECT_EQ(vornel_unit_capture_new(50, keep, &got), EBUSY);
  rec(50, "second");
  ASSERT_EQ(vornel_unit_close(50), 0);
  EXPECT_EQ(slurp(a), "first\nsecond\n");
  EXPECT_FALSE(std::ifstream(b).good());  // never opened, so never created

  ASSERT_EQ(vornel_unit_capture_new(51, keep, &got), 0);
  EXPECT_EQ(vornel_unit_open_new(51, b.c_str(), 0), EBUSY);
  rec(51, "captured");
  ASSERT_EQ(vornel_unit_close(51), 0);
  EXPECT_EQ(got, std::vector<std::string>{"captured"});
  EXPECT_EQ(vornel_unit_open_new(51, "/nonexistent-dir/x.psf", 0), ENOENT);
  EXPECT_EQ(vornel_unit_close(51), EBADF);
}

// Claiming the lowest free unit: from `first` on, skipping connected ones,
// EMFILE when the table is full from there, and a failed open claims none.
TEST(Units, ClaimTheLowestFreeUnit) {
  const std::string path = temp("units_free.txt");
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_capture(95, keep, &got), 0);
  ASSERT_EQ(vornel_unit_capture(97, keep, &got), 0);
  std::int32_t u = -1;
  ASSERT_EQ(vornel_unit_open_free(95, path.c_str(), 0, &u), 0);
  EXPECT_EQ(u, 96);
  EXPECT_EQ(vornel_unit_open_free(95, "/nonexistent-dir/x.psf", 0, &u), ENOENT);
  EXPECT_EQ(u, 96);
  EXPECT_EQ(vornel_unit_close(98), EBADF);  // not claimed by the failed open
  ASSERT_EQ(vornel_unit_capture_free(95, keep, &got, &u), 0);
  EXPECT_EQ(u, 98);
  ASSERT_EQ(vornel_unit_capture_free(99, keep, &got, &u), 0);
  EXPECT_EQ(u, 99);
  std::int32_t none = -1;
  EXPECT_EQ(vornel_unit_open_free(95, path.c_str(), 0, &none), EMFILE);
  EXPECT_EQ(vornel_unit_capture_free(95, keep, &got, &none), EMFILE);
  EXPECT_EQ(none, -1);
  for (std::int32_t n = 95; n <= 99; ++n) EXPECT_EQ(vornel_unit_close(n), 0) << n;
}

// Threads claiming units at once each get a unit of their own.
TEST(Units, ConcurrentClaimsGetDistinctUnits) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 200;
  std::vector<std::string> got[THREADS];
  std::atomic<bool> clash{false};
  std::vector<std::thread> threads;
  // Written and read only by the thread that holds the unit; a unit handed
  // to two threads at once would show another owner.
  std::int32_t owner[VORNEL_UNIT_COUNT] = {};
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < ROUNDS; ++r) {
        std::int32_t u = -1;
        if (vornel_unit_capture_free(60, keep, &got[t], &u) != 0) {
          clash = true;
          return;
        }
        owner[u] = t + 1;
        const std::string mine = std::to_string(t);
        rec(u, mine);
        if (owner[u] != t + 1 || vornel_unit_close(u) != 0) clash = true;
      }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_FALSE(clash);
  for (int t = 0; t < THREADS; ++t)
    EXPECT_EQ(got[t], std::vector<std::string>(ROUNDS, std::to_string(t))) << "thread " << t;
}

// Blocks from several threads to one unit stand whole, each a run of its
// own records, in a file and through a callback.
TEST(Units, BlocksFromThreadsStandWhole) {
  constexpr int THREADS = 8;
  constexpr int BLOCKS = 300;
  const std::string path = temp("units_blocks.txt");
  std::vector<std::string> got;
  ASSERT_EQ(vornel_unit_open(52, path.c_str(), 0), 0);
  ASSERT_EQ(vornel_unit_capture(53, keep, &got), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t] {
      // Blocks of 1 to 41 records, some wider than the buffer in all.
      std::string text[41];
      vornel_unit_record block[41];
      for (int b = 0; b < BLOCKS; ++b) {
        const int n = 1 + (b * 7 + t) % 41;
        const std::size_t width = b % 50 == 0 ? 400 : 88;
        for (int i = 0; i < n; ++i) {
          text[i] = std::to_string(t) + ":" + std::to_string(b) + ":" + std::to_string(i) + "/" +
                    std::to_string(n);
          text[i].resize(width, '.');
          block[i] = {text[i].data(), 10, text[i].data() + 10, text[i].size() - 10};
        }
        vornel_unit_write_block(52, block, static_cast<std::size_t>(n));
        vornel_unit_write_block(53, block, static_cast<std::size_t>(n));
      }
    });
  for (std::thread &th : threads) th.join();
  ASSERT_EQ(vornel_unit_close(52), 0);
  ASSERT_EQ(vornel_unit_close(53), 0);
  EXPECT_EQ(vornel_unit_failures(52), 0);
  std::vector<std::string> lines;
  {
    std::istringstream in(slurp(path));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  for (const std::vector<std::string> *records : {&lines, &got}) {
    std::size_t at = 0, blocks = 0;
    while (at < records->size()) {
      int t = 0, b = 0, i = 0, n = 0;
      ASSERT_EQ(std::sscanf((*records)[at].c_str(), "%d:%d:%d/%d", &t, &b, &i, &n), 4);
      ASSERT_EQ(i, 0) << "a block starts inside another, record " << at;
      for (int k = 1; k < n; ++k) {
        ASSERT_LT(at + static_cast<std::size_t>(k), records->size());
        int t2 = 0, b2 = 0, i2 = 0, n2 = 0;
        ASSERT_EQ(std::sscanf((*records)[at + static_cast<std::size_t>(k)].c_str(), "%d:%d:%d/%d", &t2, &b2, &i2,
                              &n2), 4);
        ASSERT_TRUE(t2 == t && b2 == b && i2 == k) << "record " << at + static_cast<std::size_t>(k);
      }
      at += static_cast<std::size_t>(n);
      ++blocks;
    }
    EXPECT_EQ(blocks, static_cast<std::size_t>(THREADS * BLOCKS));
  }
}

// A callback runs while its unit is held: what it sends to its own unit is
// lost and counted, and connecting or closing that unit from inside is
// refused, instead of waiting for ever. Other units stay usable.
struct Reentry {
  std::vector<std::string> got;
  int open = -1, open_new = -1, close = -1, flush = -1;
  std::int64_t failures = -1;
  std::vector<std::string> other;
};

void reenter(void *ctx, const char *text, size_t length) {
  auto *r = static_cast<Reentry *>(ctx);
  r->got.emplace_back(text, length);
  if (r->got.size() > 1) return;
  rec(54, "from inside");
  r->open = vornel_unit_open(54, "/dev/null", 0);
  r->open_new = vornel_unit_open_new(54, "/dev/null", 0);
  r->close = vornel_unit_close(54);
  r->flush = vornel_unit_flush(54);
  r->failures = vornel_unit_failures(54);
  rec(55, "to another unit");
}

TEST(Units, CallbackCannotWriteToItsOwnUnit) {
  Reentry r;
  ASSERT_EQ(vornel_unit_capture(54, reenter, &r), 0);
  ASSERT_EQ(vornel_unit_capture(55, keep, &r.other), 0);
  rec(54, "outside");
  rec(54, "again");
  EXPECT_EQ(r.got, (std::vector<std::string>{"outside", "again"}));
  EXPECT_EQ(r.open, EDEADLK);
  EXPECT_EQ(r.open_new, EBUSY);
  EXPECT_EQ(r.close, EDEADLK);
  EXPECT_EQ(r.flush, EDEADLK);
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.other, std::vector<std::string>{"to another unit"});
  EXPECT_EQ(vornel_unit_close(54), 0);
  EXPECT_EQ(vornel_unit_failures(54), 1);
  EXPECT_EQ(vornel_unit_close(55), 0);
}

// A disk that fills and then has room again: after the first failed write
// the unit writes nothing more, so the file is what was written before the
// failure (ending in part of a record at most), and every later record is
// counted as lost, until the unit is connected again.
TEST(UnitFaults, NothingFollowsAFailedWrite) {
  const std::string path = temp("units_refill.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The file size limit stands for the full disk: writes past it fail
    // with EFBIG once the signal is ignored.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    const rlimit small{1000, lim.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    if (vornel_unit_open(56, path.c_str(), 0) != 0) _exit(2);
    const std::string row(87, 'r');
    // 8,800 bytes: the 94th record finds the buffer full, and its flush is
    // cut at 1000 bytes, 11 whole records.
    for (int i = 0; i < 100; ++i) rec(56, row);
    const std::int64_t lost_first = vornel_unit_failures(56);
    const int flushed = vornel_unit_flush(56);  // nothing left to write
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);  // room again
    for (int i = 0; i < 50; ++i) rec(56, "later");
    const vornel_unit_record block[] = {{"later", 5, nullptr, 0}, {"block", 5, nullptr, 0}};
    vornel_unit_write_block(56, block, 2);
    const int flushed_again = vornel_unit_flush(56);
    const std::int64_t failures = vornel_unit_failures(56);
    const int closed = vornel_unit_close(56);
    if (lost_first != 89 || flushed != 0 || flushed_again != 0 || failures != 89 + 50 + 2 ||
        closed != EFBIG)
      _exit(1);
    // Connected again, it writes.
    if (vornel_unit_open(56, path.c_str(), 1) != 0) _exit(5);
    rec(56, "appended");
    _exit(vornel_unit_close(56) == 0 && vornel_unit_failures(56) == 0 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string file = slurp(path);
  std::string want;
  for (int i = 0; i < 100; ++i) want += std::string(87, 'r') + "\n";
  want.resize(1000);
  EXPECT_EQ(file, want + "appended\n");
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

namespace {

// Runs body in a child process and returns its exit status (-signal when a
// signal ended it), so that a limit or a closed descriptor stays there.
template <class Body>
int in_child(Body body) {
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return -1000;
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1001;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

volatile sig_atomic_t size_signals = 0;
void count_size_signal(int) { size_signals = size_signals + 1; }

enum class Disposition { DEFAULT, HANDLER, BLOCKED_AND_PENDING };

struct SizeLimitCase {
  const char *name;
  Disposition disposition;
  bool blocks;          // whole blocks of 5 records, else single records
  std::size_t length;   // characters of each record
};

// A file-size limit (as batch systems and quotas set it) ends no write with
// SIGXFSZ: the write fails with EFBIG, every record is either whole in the
// file or counted, and the host's mask, handlers and pending signals are as
// they were. A SIGXFSZ the host had pending already stays pending.
TEST(UnitFaults, FileSizeLimitRaisesNoSignal) {
  const SizeLimitCase cases[] = {
      {"records", Disposition::DEFAULT, false, 87},
      {"blocks", Disposition::DEFAULT, true, 87},
      {"long records", Disposition::DEFAULT, false, 3 * VORNEL_UNIT_BUFFER},
      {"long blocks", Disposition::DEFAULT, true, VORNEL_UNIT_BUFFER},
      {"host handler", Disposition::HANDLER, true, 87},
      {"host's own signal pending", Disposition::BLOCKED_AND_PENDING, false, 87},
  };
  for (const SizeLimitCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp("units_fsize.txt");
    constexpr rlim_t LIMIT = 20000;
    constexpr int RECORDS = 400;
    const int status = in_child([&]() -> int {
      if (c.disposition == Disposition::HANDLER) signal(SIGXFSZ, count_size_signal);
      sigset_t size_set, mask_before, mask_after, pending;
      sigemptyset(&size_set);
      sigaddset(&size_set, SIGXFSZ);
      if (c.disposition == Disposition::BLOCKED_AND_PENDING) {
        pthread_sigmask(SIG_BLOCK, &size_set, nullptr);
        raise(SIGXFSZ);
      }
      pthread_sigmask(SIG_BLOCK, nullptr, &mask_before);
      rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      const rlimit small{LIMIT, lim.rlim_max};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
      if (vornel_unit_open(57, path.c_str(), 0) != 0) return 11;
      const std::string row(c.length, 'r');
      if (c.blocks) {
        vornel_unit_record block[5];
        for (vornel_unit_record &r : block) r = {row.data(), 10, row.data() + 10, row.size() - 10};
        for (int i = 0; i < RECORDS / 5; ++i) vornel_unit_write_block(57, block, 5);
      } else {
        for (int i = 0; i < RECORDS; ++i) rec(57, row);
      }
      std::int64_t failures = -1;
      const int closed = vornel_unit_close_counted(57, &failures);
      pthread_sigmask(SIG_BLOCK, nullptr, &mask_after);
      sigpending(&pending);
      const bool still_pending = sigismember(&pending, SIGXFSZ) == 1;
      if (closed != EFBIG) return 12;
      if (sigismember(&mask_after, SIGXFSZ) != sigismember(&mask_before, SIGXFSZ)) return 13;
      if (still_pending != (c.disposition == Disposition::BLOCKED_AND_PENDING)) return 14;
      if (size_signals != 0) return 15;
      struct sigaction now {};
      sigaction(SIGXFSZ, nullptr, &now);
      const bool handler = now.sa_handler == count_size_signal;
      if (handler != (c.disposition == Disposition::HANDLER)) return 16;
      // The file holds whole records up to the limit, then a part of one
      // at most; each of the others is counted once.
      const std::string file = slurp(path);
      if (file.size() != LIMIT) return 17;
      const auto whole = static_cast<std::int64_t>(LIMIT / (c.length + 1));
      if (failures != RECORDS - whole) return 18;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

// The unit table of a process that has written nothing yet: this binary
// again, running one test, with a standard descriptor closed from the
// start and the other two on /dev/null (the verdict is its exit status).
int fresh_process(const char *test, int closed_fd) {
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return -1000;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    for (int fd : {1, 2})
      if (fd != closed_fd) dup2(null, fd);
    close(null);
    close(closed_fd);
    const std::string filter = std::string("--gtest_filter=") + test;
    const std::string fd = std::to_string(closed_fd);
    setenv("VORNEL_CLOSED_FD", fd.c_str(), 1);
    execl("/proc/self/exe", "test_units", filter.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1001;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A host started with a standard descriptor closed: the file a unit opens
// does not take that number, so units 6 and 0 cannot write into it; their
// records fail and are counted, and the file holds its own records only.
TEST(UnitFaults, FileNeverTakesAStandardDescriptor) {
  for (int closed_fd : {0, 1, 2}) {
    SCOPED_TRACE(closed_fd);
    EXPECT_EQ(fresh_process("StartedWithout.AStandardDescriptor", closed_fd), 0);
  }
}

TEST(StartedWithout, AStandardDescriptor) {
  const char *closed = getenv("VORNEL_CLOSED_FD");
  if (closed == nullptr) GTEST_SKIP() << "run by FileNeverTakesAStandardDescriptor";
  const int closed_fd = std::atoi(closed);
  ASSERT_EQ(fcntl(closed_fd, F_GETFD), -1);
  const std::string path = temp("units_std.txt");
  ASSERT_EQ(vornel_unit_open(12, path.c_str(), 0), 0);
  std::int32_t claimed = -1;
  ASSERT_EQ(vornel_unit_open_free(13, temp("units_std_b.txt").c_str(), 0, &claimed), 0);
  EXPECT_EQ(fcntl(closed_fd, F_GETFD), -1);  // still closed
  rec(12, "unit 12");
  rec(6, "unit 6");
  rec(0, "unit 0");
  rec(claimed, "claimed");
  std::int64_t lost12 = -1, lost6 = -1, lost0 = -1, lost_claimed = -1;
  EXPECT_EQ(vornel_unit_close_counted(12, &lost12), 0);
  EXPECT_EQ(vornel_unit_close_counted(claimed, &lost_claimed), 0);
  const int rc6 = vornel_unit_close_counted(6, &lost6);
  const int rc0 = vornel_unit_close_counted(0, &lost0);
  EXPECT_EQ(lost12, 0);
  EXPECT_EQ(lost_claimed, 0);
  EXPECT_EQ(lost6, closed_fd == 1 ? 1 : 0);
  EXPECT_EQ(rc6, closed_fd == 1 ? EBADF : 0);
  EXPECT_EQ(lost0, closed_fd == 2 ? 1 : 0);
  EXPECT_EQ(rc0, closed_fd == 2 ? EBADF : 0);
  EXPECT_EQ(slurp(path), "unit 12\n");
}

// Records at and around the buffer's size, in one piece and in two: a file
// gets every one whole and in order; a callback gets each joined, unless
// two pieces exceed the buffer.
TEST(Units, RecordsAroundTheBufferSize) {
  constexpr std::size_t B = VORNEL_UNIT_BUFFER;
  for (std::size_t length : {B - 2, B - 1, B, B + 1}) {
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, length / 2}) {
      for (bool after_small : {false, true}) {
        SCOPED_TRACE(std::to_string(length) + " split " + std::to_string(split) +
                     (after_small ? " after a small record" : ""));
        std::string text(length, 'x');
        for (std::size_t i = 0; i < length; i += 97) text[i] = static_cast<char>('a' + i % 26);
        const std::string a = text.substr(0, split), b = text.substr(split);
        const std::string path = temp("units_edge.txt");
        std::vector<std::string> got;
        ASSERT_EQ(vornel_unit_open(58, path.c_str(), 0), 0);
        ASSERT_EQ(vornel_unit_capture(59, keep, &got), 0);
        for (std::int32_t u : {58, 59}) {
          if (after_small) rec(u, "small");
          vornel_unit_write(u, a.empty() ? nullptr : a.data(), a.size(), b.data(), b.size());
          rec(u, "next");
        }
        std::int64_t lost_file = -1, lost_capture = -1;
        ASSERT_EQ(vornel_unit_close_counted(58, &lost_file), 0);
        ASSERT_EQ(vornel_unit_close_counted(59, &lost_capture), 0);
        const std::string small = after_small ? "small\n" : "";
        EXPECT_EQ(slurp(path), small + text + "\nnext\n");
        EXPECT_EQ(lost_file, 0);
        const bool joined = a.empty() || length <= B;
        std::vector<std::string> want;
        if (after_small) want.push_back("small");
        if (joined) want.push_back(text);
        want.push_back("next");
        EXPECT_EQ(got, want);
        EXPECT_EQ(lost_capture, joined ? 0 : 1);
      }
    }
  }
}

// A block goes into the buffer whole when it fits, after the records
// before it have gone out if need be; what has reached the target then
// ends where a block ends. Seen through a pipe, read as far as it holds.
TEST(Units, BlocksAroundTheBufferSize) {
  constexpr std::size_t B = VORNEL_UNIT_BUFFER;
  struct Case {
    const char *name;
    std::size_t before;               // bytes of a record written first (0: none)
    std::vector<std::size_t> sizes;   // bytes of each record of the block, line feed included
    std::size_t reached;              // bytes in the pipe after the block call
  };
  const Case cases[] = {
      {"fills an empty buffer exactly", 0, {B / 2, B / 2}, 0},
      {"fills the rest exactly", 101, {B - 101 - 50, 50}, 0},
      {"one byte over the rest", 101, {B - 100 - 50, 50}, 101},
      {"one record of the buffer's size", 101, {B}, 101},
      {"one record a byte too long", 101, {B + 1}, 101 + B + 1},
      {"too long in all: record by record", 0, {B / 2, B / 2, 10}, B},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
    ASSERT_EQ(vornel_unit_open(60, ("/dev/fd/" + std::to_string(fds[1])).c_str(), 0), 0);
    close(fds[1]);
    std::string want;
    if (c.before != 0) {
      const std::string first(c.before - 1, 'f');
      rec(60, first);
      want += first + "\n";
    }
    std::vector<std::string> text;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) text.emplace_back(c.sizes[i] - 1, static_cast<char>('a' + i));
    std::vector<vornel_unit_record> block;
    for (const std::string &t : text) {
      block.push_back({t.data(), t.size(), nullptr, 0});
      want += t + "\n";
    }
    vornel_unit_write_block(60, block.data(), block.size());
    std::string got(c.reached + B, '\0');
    const ssize_t n = read(fds[0], got.data(), got.size());
    EXPECT_EQ(n < 0 ? 0 : static_cast<std::size_t>(n), c.reached);
    std::int64_t lost = -1;
    EXPECT_EQ(vornel_unit_close_counted(60, &lost), 0);
    EXPECT_EQ(lost, 0);
    std::string rest(want.size() + 1, '\0');
    const ssize_t m = read(fds[0], rest.data(), rest.size());
    EXPECT_EQ(static_cast<std::size_t>(n < 0 ? 0 : n) + static_cast<std::size_t>(m < 0 ? 0 : m),
              want.size());
    close(fds[0]);
  }
}

// Every call a callback can make on its own unit, from a single record
// and from each record of a block: writes are lost and counted, connect,
// flush and close calls are refused instead of waiting for ever, a claim
// passes over the unit, and the failure count can be read.
struct Inside {
  std::int32_t unit;
  std::vector<std::string> got;
  std::vector<std::int64_t> results;
  std::int32_t claimed = -1;
};

void call_everything(void *ctx, const char *text, size_t length) {
  auto *in = static_cast<Inside *>(ctx);
  in->got.emplace_back(text, length);
  const std::int32_t u = in->unit;
  std::vector<std::string> sink;
  std::int64_t lost = -2;
  const vornel_unit_record one[] = {{"x", 1, nullptr, 0}, {"y", 1, nullptr, 0}};
  rec(u, "single from inside");
  vornel_unit_write_block(u, one, 2);
  in->results = {
      vornel_unit_open(u, "/dev/null", 0),
      vornel_unit_open_new(u, "/dev/null", 0),
      vornel_unit_capture(u, keep, &sink),
      vornel_unit_capture_new(u, keep, &sink),
      vornel_unit_flush(u),
      vornel_unit_close(u),
      vornel_unit_close_counted(u, &lost),
      lost,
      vornel_unit_failures(u),
  };
  const int claim = vornel_unit_capture_free(u, keep, &sink, &in->claimed);
  in->results.push_back(claim);
  if (claim == 0) vornel_unit_close(in->claimed);
}

TEST(Units, EveryReentryOfACallback) {
  for (bool as_block : {false, true}) {
    SCOPED_TRACE(as_block ? "block" : "single records");
    Inside in{61, {}, {}, -1};
    ASSERT_EQ(vornel_unit_capture(61, call_everything, &in), 0);
    if (as_block) {
      const vornel_unit_record block[] = {{"one", 3, nullptr, 0}, {"two", 3, nullptr, 0}};
      vornel_unit_write_block(61, block, 2);
    } else {
      rec(61, "one");
      rec(61, "two");
    }
    EXPECT_EQ(in.got, (std::vector<std::string>{"one", "two"}));
    // The second record's calls: 3 records lost in each of the two rounds
    // before, one single and two of a block, make the count 3 then 6.
    const std::vector<std::int64_t> want = {EDEADLK, EBUSY, EDEADLK, EBUSY, EDEADLK,
                                            EDEADLK, EDEADLK, 6,       6,     0};
    EXPECT_EQ(in.results, want);
    EXPECT_EQ(in.claimed, 62);  // the next free unit, not its own
    std::int64_t lost = -1;
    EXPECT_EQ(vornel_unit_close_counted(61, &lost), 0);
    EXPECT_EQ(lost, 6);
  }
}

// close_counted reports the failures of the connection it closes, on any
// unit state, and -1 for a number that is no unit.
TEST(Units, CloseCountedReportsItsOwnConnection) {
  std::int64_t lost = 7;
  EXPECT_EQ(vornel_unit_close_counted(-1, &lost), EINVAL);
  EXPECT_EQ(lost, -1);
  EXPECT_EQ(vornel_unit_close_counted(VORNEL_UNIT_COUNT, nullptr), EINVAL);
  ASSERT_EQ(vornel_unit_open(63, "/dev/null", 0), 0);
  rec(63, "kept");
  EXPECT_EQ(vornel_unit_close_counted(63, nullptr), 0);
  rec(63, "unconnected");
  lost = 7;
  EXPECT_EQ(vornel_unit_close_counted(63, &lost), EBADF);
  EXPECT_EQ(lost, 1);
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(vornel_unit_open(63, "/dev/full", 0), 0);
    for (int i = 0; i < 3; ++i) rec(63, "lost");
    EXPECT_EQ(vornel_unit_close_counted(63, &lost), ENOSPC);
    EXPECT_EQ(lost, 3);
  }
}

// Threads closing units that other threads claim at once: each close
// reports the failures of its own connection, never another's. Good files
// beside a full device, the units claimed from the same first number.
TEST(Units, CloseCountsOnlyItsOwnFailures) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  constexpr int THREADS = 6;
  constexpr int ROUNDS = 1500;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      const bool full = t % 2 == 1;
      for (int r = 0; r < ROUNDS; ++r) {
        std::int32_t u = -1;
        if (vornel_unit_open_free(70, full ? "/dev/full" : "/dev/null", 0, &u) != 0) {
          ++wrong;
          return;
        }
        rec(u, "a record");
        std::int64_t lost = -1;
        const int rc = vornel_unit_close_counted(u, &lost);
        if (lost != (full ? 1 : 0) || rc != (full ? ENOSPC : 0)) ++wrong;
      }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
