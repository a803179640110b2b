// Overlapping calls: threads calling QQPTHXCURVEPP, QQPTHXCURVE and
// UUWRITEPSF at once, each on its own inputs and its own unit, must get
// exactly the outputs of the same calls made one at a time. Also: blocks
// of many threads on one shared unit stand whole, units claimed and closed
// by many threads at once report their own failures, and the three
// routines run on a thread with a 64 KB stack.
//
//   test_threads [--calls N] [--threads T] [--routines levels,curves,blocks]
//                [--stack-only] [--shared-unit] [--claims]
//
// Prints FAIL and exits 1 on the first difference; the per-call digest
// names the thread and the call. Plain C++ and the platform's own threads
// (pthreads, or CreateThread under Windows), so that it runs under wine
// with the win32-threads mingw as well as natively and under TSan.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

// ---- inputs: one integer generator per thread, no floating-point function

struct Rng {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n)); }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double magnitude(int lo, int hi) {
    const auto e = static_cast<std::uint64_t>(lo + below(hi - lo + 1) + 1023);
    const std::uint64_t b = (e << 52) | (next() & 0xfffffffffffffu);
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
  }
  double any_real() {
    switch (below(8)) {
      case 0: return VORNEL_UNDEFINED;
      case 1: return 0.0;
      case 2: return static_cast<double>(below(2000001) - 1000000);
      case 3: {
        const double sign = below(2) != 0 ? -1.0 : 1.0;
        return sign * magnitude(-1022, 1023);
      }
      default: {
        const double sign = below(4) != 0 ? 1.0 : -1.0;
        return sign * magnitude(-40, 60);
      }
    }
  }
  double pressure() {
    switch (below(16)) {
      case 0: return 0.0;
      case 1: return -magnitude(-4, 30);
      case 2: return 0.1;
      case 3: return magnitude(-1022, 1023);
      default: return magnitude(-4, 30);
    }
  }
};

struct Digest {
  std::uint64_t h = 0xcbf29ce484222325u;
  void mix(const void *data, std::size_t n) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3u;
    }
  }
};

void on_record(void *ctx, const char *text, std::size_t length) {
  auto *d = static_cast<Digest *>(ctx);
  const std::uint64_t n = length;
  d->mix(&n, sizeof n);
  d->mix(text, length);
}

struct Routines {
  bool levels = true, curves = true, blocks = true;
};

// ---- one thread's work

struct Work {
  int thread = 0;
  long calls = 0;
  Routines routines;
  bool to_file = false;       // its unit is a file, else a capture
  std::string path;           // the file of a file unit
  std::vector<std::uint64_t> digests;  // one per call
  std::uint64_t file_digest = 0;
  int error = 0;              // a units call that failed
  const std::atomic<bool> *go = nullptr;
};

void levels_call(Rng &r, Digest &d) {
  std::int64_t OPT[2];
  OPT[0] = r.below(3);
  OPT[1] = r.below(7) - 1;
  const double P1 = r.pressure();
  const double P2 = r.pressure();
  const double P3 = r.pressure();
  std::int64_t NLEV = r.below(7) - 1;
  double PLEV[5];
  QQPTHXCURVEPP(OPT, &P1, &P2, &P3, &NLEV, PLEV);
  d.mix(&NLEV, sizeof NLEV);
  d.mix(PLEV, sizeof PLEV);
}

// A flash table of one to five levels, temperatures and enthalpies rising
// with noise, a vapour fraction climbing from liquid to vapour, now and
// then any value; bubble and dew rows in and out of range. Guard slots
// past the 120 outputs show a call that writes beyond them.
void curves_call(Rng &r, Digest &d) {
  std::int64_t ICTL[4], NPTS[5], IBUB[5], IDEW[5];
  double TWIN[10], TIN[120], HIN[120], XIN[120], YIN[120];
  double TOUT[128];
  std::int64_t NOUT[5], IOUT[128], KOUT[128], ISTAT[10];
  for (int i = 120; i < 128; ++i) {
    TOUT[i] = -7.0;
    IOUT[i] = KOUT[i] = -7;
  }
  const std::int64_t nlev = 1 + r.below(5);
  ICTL[0] = nlev;
  ICTL[1] = r.below(30);
  ICTL[2] = 1 + r.below(5);
  ICTL[3] = 1 + r.below(5);
  for (double &w : TWIN) w = 0.0;
  const double low = 200.0 + 300.0 * r.unit();
  TWIN[0] = r.below(6) != 0 ? low : 1.0e31;
  TWIN[1] = r.below(6) != 0 ? low + 20.0 + 300.0 * r.unit() : 1.0e31;
  TWIN[2] = r.below(3) != 0 ? 150.0 + 550.0 * r.unit() : 1.0e31;
  TWIN[4] = r.below(3) != 0 ? TWIN[2] + 100.0 * r.unit() : 1.0e31;
  std::int64_t at = 0;
  for (std::int64_t k = 0; k < nlev; ++k) {
    const std::int64_t n = r.below(25);
    NPTS[k] = n;
    IBUB[k] = r.below(n + 2);
    IDEW[k] = r.below(n + 2);
    double T = 150.0 + 400.0 * r.unit(), H = -1000.0 + 4000.0 * r.unit(), X = 0.0;
    for (std::int64_t i = 0; i < n; ++i, ++at) {
      T += 40.0 * r.unit();
      if (r.below(8) == 0) T -= 30.0;
      H += 500.0 * r.unit();
      if (r.below(6) == 0) H += 5000.0 * r.unit();
      X += r.unit() * 0.3;
      TIN[at] = r.below(25) != 0 ? T : r.any_real();
      HIN[at] = r.below(25) != 0 ? H : r.any_real();
      XIN[at] = X > 1.0 ? 1.0 : X;
      YIN[at] = r.below(3) != 0 ? 0.0 : 0.02 * r.unit();
    }
  }
  QQPTHXCURVE(ICTL, TWIN, NPTS, IBUB, IDEW, nullptr, TIN, HIN, XIN, YIN, TOUT, NOUT, IOUT, KOUT, ISTAT);
  d.mix(TOUT, sizeof TOUT);
  d.mix(NOUT, sizeof NOUT);
  d.mix(IOUT, sizeof IOUT);
  d.mix(KOUT, sizeof KOUT);
  d.mix(ISTAT, sizeof ISTAT);
}

// Any block kind and a few that are none; a table's group length within
// the 24 values a group can show, so that VALS holds all G x N values.
void blocks_call(Rng &r, std::int32_t unit) {
  static const std::int64_t KINDS[7] = {2, 3, 31, 32, 33, 34, 35};
  static const std::int64_t GROUPS[7] = {10, 10, 6, 10, 5, 6, 0};
  double VALS[240];
  char NAME[40];
  const std::int64_t pick = r.below(7);
  const std::int64_t KIND = KINDS[pick];
  const std::int64_t N = pick < 2 ? r.below(100000) - 10 : r.below(27) - 2;
  const std::int64_t extent = pick < 2 ? 10 : GROUPS[pick] * (N > 0 ? N : 0);
  for (std::int64_t i = 0; i < 240; ++i) VALS[i] = i < extent ? r.any_real() : VORNEL_UNDEFINED;
  for (char &c : NAME) c = static_cast<char>(32 + r.below(95));
  UUWRITEPSF(&KIND, &unit, &N, VALS, NAME);
}

void run_work(Work &w) {
  while (w.go != nullptr && !w.go->load(std::memory_order_acquire)) {
  }
  Rng r{0x5eed0000u + static_cast<std::uint64_t>(w.thread) * 0x1234567u};
  Digest records;
  std::int32_t unit = -1;
  const int claimed = w.to_file ? vornel_unit_open_free(10, w.path.c_str(), 0, &unit)
                                : vornel_unit_capture_free(10, on_record, &records, &unit);
  if (claimed != 0) {
    w.error = claimed;
    return;
  }
  w.digests.assign(static_cast<std::size_t>(w.calls), 0);
  for (long i = 0; i < w.calls; ++i) {
    Digest d;
    if (w.routines.levels) levels_call(r, d);
    if (w.routines.curves) curves_call(r, d);
    if (w.routines.blocks) blocks_call(r, unit);
    const std::uint64_t rec = records.h;
    d.mix(&rec, sizeof rec);
    w.digests[static_cast<std::size_t>(i)] = d.h;
  }
  const std::int64_t lost = vornel_unit_failures(unit);
  const int closed = vornel_unit_close(unit);
  if (closed != 0 || lost != 0) w.error = closed != 0 ? closed : -1;
  if (w.to_file) {
    Digest f;
    if (FILE *in = std::fopen(w.path.c_str(), "rb")) {
      char buf[4096];
      std::size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) f.mix(buf, got);
      std::fclose(in);
    }
    w.file_digest = f.h;
    std::remove(w.path.c_str());
  }
}

// ---- threads of the platform, started with a given stack size

// What a thread runs: fn(arg). A Thread keeps its job, so it stays where it
// is while its thread runs.
struct Job {
  void (*fn)(void *) = nullptr;
  void *arg = nullptr;
};

#if defined(_WIN32)
DWORD WINAPI thread_main(LPVOID p) {
  const Job &j = *static_cast<const Job *>(p);
  j.fn(j.arg);
  return 0;
}
struct Thread {
  Job job;
  HANDLE h = nullptr;
  bool start(Job j, std::size_t stack) {
    job = j;
    h = CreateThread(nullptr, stack, thread_main, &job, stack != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0,
                     nullptr);
    return h != nullptr;
  }
  void join() {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
};
#else
void *thread_main(void *p) {
  const Job &j = *static_cast<const Job *>(p);
  j.fn(j.arg);
  return nullptr;
}
struct Thread {
  Job job;
  pthread_t t{};
  bool start(Job j, std::size_t stack) {
    job = j;
    pthread_attr_t a;
    pthread_attr_init(&a);
    if (stack != 0 && pthread_attr_setstacksize(&a, stack) != 0) return false;
    const bool ok = pthread_create(&t, &a, thread_main, &job) == 0;
    pthread_attr_destroy(&a);
    return ok;
  }
  void join() { pthread_join(t, nullptr); }
};
#endif

// The job that runs Run on one piece of work.
template <class W, void (*Run)(W &)> Job job_of(W &w) {
  return Job{[](void *p) { Run(*static_cast<W *>(p)); }, &w};
}

// One thread for each piece of work, released together through go (every
// Run waits for it) and then joined. False when a thread could not start;
// those that did are released and joined all the same.
template <class W, void (*Run)(W &)> bool run_together(std::vector<W> &work, std::atomic<bool> &go) {
  std::vector<Thread> running(work.size());
  std::size_t started = 0;
  while (started < work.size() && running[started].start(job_of<W, Run>(work[started]), 0)) ++started;
  go.store(true, std::memory_order_release);
  for (std::size_t i = 0; i < started; ++i) running[i].join();
  return started == work.size();
}

std::string scratch(int run, int thread) {
#if defined(_WIN32)
  char dir[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, dir);
  std::string base = n != 0 && n < MAX_PATH ? dir : ".\\";
  const unsigned long pid = GetCurrentProcessId();
#else
  const char *t = std::getenv("TMPDIR");
  std::string base = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/";
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  return base + "vornel_threads_" + std::to_string(pid) + "_" + std::to_string(run) + "_" +
         std::to_string(thread) + ".psf";
}

std::vector<Work> make_work(int threads, long calls, const Routines &routines, int run) {
  std::vector<Work> work(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    Work &w = work[static_cast<std::size_t>(t)];
    w.thread = t;
    w.calls = calls;
    w.routines = routines;
    w.to_file = t % 2 == 1;
    w.path = scratch(run, t);
  }
  return work;
}

int fail(const char *what) {
  std::printf("FAIL %s\n", what);
  return 1;
}

// All three routines on a thread whose whole stack is 64 KB.
int stack_test(const Routines &routines) {
  constexpr std::size_t STACK = 64 * 1024;
  std::vector<Work> alone = make_work(1, 200, routines, 2);
  std::vector<Work> small = make_work(1, 200, routines, 3);
  alone[0].to_file = small[0].to_file = false;
  run_work(alone[0]);
  Thread th;
  if (!th.start(job_of<Work, run_work>(small[0]), STACK)) return fail("a thread with a 64 KB stack could not start");
  th.join();
  if (alone[0].error != 0 || small[0].error != 0) return fail("a unit call failed on the 64 KB stack");
  if (alone[0].digests != small[0].digests) return fail("the 64 KB stack changed an output");
  std::printf("ok: 200 calls of each routine on a 64 KB stack\n");
  return 0;
}

// Blocks of many threads to one unit: the file holds exactly the blocks
// that the same calls make alone, each whole. A record of another thread
// inside a block would split it or join two, and the blocks would differ.
struct SharedWork {
  int thread = 0;
  long calls = 0;
  std::int32_t unit = -1;
  const std::atomic<bool> *go = nullptr;
};

void keep_record(void *ctx, const char *text, std::size_t length) {
  static_cast<std::vector<std::string> *>(ctx)->emplace_back(text, length);
}

void run_shared(SharedWork &w) {
  while (w.go != nullptr && !w.go->load(std::memory_order_acquire)) {
  }
  Rng r{0xb10c0000u + static_cast<std::uint64_t>(w.thread) * 0x7654321u};
  for (long i = 0; i < w.calls; ++i) blocks_call(r, w.unit);
}

// Blocks of records: a header record (44 characters) or a separator (one
// blank) starts each.
std::vector<std::string> split_blocks(const std::vector<std::string> &records) {
  std::vector<std::string> blocks;
  for (const std::string &rec : records) {
    if (rec.size() == 44 || rec == " " || blocks.empty()) blocks.emplace_back();
    blocks.back() += rec;
    blocks.back() += '\n';
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

int shared_test(int threads, long calls) {
  std::vector<std::string> alone_records;
  std::int32_t unit = -1;
  if (vornel_unit_capture_free(10, keep_record, &alone_records, &unit) != 0) return fail("no free unit");
  std::vector<SharedWork> work(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    work[static_cast<std::size_t>(t)] = SharedWork{t, calls, unit, nullptr};
    run_shared(work[static_cast<std::size_t>(t)]);
  }
  vornel_unit_close(unit);

  const std::string path = scratch(4, 0);
  if (vornel_unit_open_free(10, path.c_str(), 0, &unit) != 0) return fail("no free unit for the file");
  std::atomic<bool> go{false};
  std::vector<SharedWork> together(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) together[static_cast<std::size_t>(t)] = SharedWork{t, calls, unit, &go};
  if (!run_together<SharedWork, run_shared>(together, go)) return fail("a thread could not start");
  std::int64_t lost = -1;
  if (vornel_unit_close_counted(unit, &lost) != 0 || lost != 0) return fail("the shared file lost records");
  std::vector<std::string> file_records;
  if (FILE *in = std::fopen(path.c_str(), "rb")) {
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
      if (c == '\n') {
        file_records.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    std::fclose(in);
  }
  std::remove(path.c_str());
  if (split_blocks(file_records) != split_blocks(alone_records))
    return fail("blocks of several threads on one unit are not the blocks made alone");
  std::printf("ok: %d threads x %ld blocks on one unit, each whole\n", threads, calls);
  return 0;
}

// ---- units claimed and closed by many threads at once

// Half the threads lose one record per connection (two pieces too long to
// join for a callback), half lose none; every close must report exactly
// its own connection's count, however soon another thread claims the unit.
struct ClaimWork {
  int thread = 0;
  long calls = 0;
  const std::atomic<bool> *go = nullptr;
  long wrong = 0;
};

void count_bytes(void *ctx, const char *, std::size_t length) { *static_cast<std::size_t *>(ctx) += length; }

void run_claims(ClaimWork &w) {
  while (!w.go->load(std::memory_order_acquire)) {
  }
  const bool loses = w.thread % 2 == 1;
  static const std::string big(VORNEL_UNIT_BUFFER, 'x');
  const std::int64_t kind = 31, n = 2;
  const double vals[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const char name[VORNEL_NAME_LENGTH] = {};
  std::size_t bytes = 0;
  for (long i = 0; i < w.calls; ++i) {
    std::int32_t unit = -1;
    if (vornel_unit_capture_free(10, count_bytes, &bytes, &unit) != 0) {
      ++w.wrong;
      continue;
    }
    UUWRITEPSF(&kind, &unit, &n, vals, name);
    if (loses) vornel_unit_write(unit, big.data(), big.size(), "y", 1);
    std::int64_t lost = -1;
    if (vornel_unit_close_counted(unit, &lost) != 0 || lost != (loses ? 1 : 0)) ++w.wrong;
  }
}

int claims_test(int threads, long calls) {
  std::atomic<bool> go{false};
  std::vector<ClaimWork> work(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) work[static_cast<std::size_t>(t)] = ClaimWork{t, calls, &go, 0};
  if (!run_together<ClaimWork, run_claims>(work, go)) return fail("a thread could not start");
  long wrong = 0;
  for (const ClaimWork &w : work) wrong += w.wrong;
  if (wrong != 0) {
    std::printf("FAIL %ld closes reported another connection's failures\n", wrong);
    return 1;
  }
  std::printf("ok: %d threads x %ld claims, each close counting its own failures\n", threads, calls);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  long calls = 2000;
  int threads = 8;
  bool stack_only = false;
  bool shared = false;
  bool claims = false;
  Routines routines;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--calls" && i + 1 < argc) {
      calls = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--threads" && i + 1 < argc) {
      threads = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (a == "--routines" && i + 1 < argc) {
      const std::string list = std::string(",") + argv[++i] + ",";
      routines.levels = list.find(",levels,") != std::string::npos;
      routines.curves = list.find(",curves,") != std::string::npos;
      routines.blocks = list.find(",blocks,") != std::string::npos;
    } else if (a == "--stack-only") {
      stack_only = true;
    } else if (a == "--shared-unit") {
      shared = true;
    } else if (a == "--claims") {
      claims = true;
    } else {
      std::fprintf(stderr, "usage: test_threads [--calls N] [--threads T] [--routines levels,curves,blocks] "
                           "[--stack-only] [--shared-unit] [--claims]\n");
      return 2;
    }
  }
  if (stack_only) return stack_test(routines);
  if (shared) return shared_test(threads, calls);
  if (claims) return claims_test(threads, calls);

  // One at a time: every thread's calls in turn, on this thread.
  std::vector<Work> alone = make_work(threads, calls, routines, 0);
  for (Work &w : alone) run_work(w);
  // All at once, released together.
  std::vector<Work> together = make_work(threads, calls, routines, 1);
  std::atomic<bool> go{false};
  for (Work &w : together) w.go = &go;
  if (!run_together<Work, run_work>(together, go)) return fail("a thread could not start");

  int status = 0;
  for (int t = 0; t < threads; ++t) {
    const Work &a = alone[static_cast<std::size_t>(t)], &b = together[static_cast<std::size_t>(t)];
    if (a.error != 0 || b.error != 0) {
      std::printf("FAIL thread %d: a unit call failed (%d one at a time, %d at once)\n", t, a.error, b.error);
      status = 1;
      continue;
    }
    for (long i = 0; i < calls; ++i)
      if (a.digests[static_cast<std::size_t>(i)] != b.digests[static_cast<std::size_t>(i)]) {
        std::printf("FAIL thread %d call %ld: outputs differ from the same call made alone\n", t, i);
        status = 1;
        break;
      }
    if (a.file_digest != b.file_digest) {
      std::printf("FAIL thread %d: its file differs from the one written alone\n", t);
      status = 1;
    }
  }
  if (status == 0)
    std::printf("ok: %d threads x %ld calls (%s%s%s) as made one at a time\n", threads, calls,
                routines.levels ? "levels " : "", routines.curves ? "curves " : "",
                routines.blocks ? "blocks" : "");
  return status;
}
