/*
 * The three routines under every floating-point environment a host may
 * run in. The same pseudo-random calls (fixed seeds) are made first in the
 * default environment and then with all exceptions unmasked, in each other
 * rounding mode, with flush-to-zero and denormals-are-zero, with flags
 * already raised, and with all of these at once. Every call must give the
 * default environment's outputs bit for bit, raise no signal, and leave
 * MXCSR exactly as the host set it; a capture callback must be called in
 * the library's own environment.
 *
 *   test_fp_environment [ENV...]   only the named environments (default
 *                                  always runs first, as the reference)
 *
 * Inputs are made in the default environment; the host switches to the
 * environment under test only around each call.
 */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "vornel/units.h"
#include "vornel/vornel.h"

#if !defined(__x86_64__)
int main(void) {
  puts("fp environment: MXCSR tests are for x86-64; skipped");
  return 77;
}
#else

/* ---- MXCSR ---- */

#define MX_DEFAULT 0x1F80u
#define MX_FLAGS 0x003Fu     /* IE DE ZE OE UE PE */
#define MX_DAZ 0x0040u
#define MX_MASKS 0x1F80u     /* IM DM ZM OM UM PM */
#define MX_IM 0x0080u
#define MX_ZM 0x0200u
#define MX_OM 0x0400u
#define MX_DOWN 0x2000u
#define MX_UP 0x4000u
#define MX_ZERO 0x6000u
#define MX_FTZ 0x8000u

__attribute__((noinline, noipa)) static void set_mxcsr(uint32_t v) {
  __asm__ __volatile__("ldmxcsr %0" : : "m"(v) : "memory");
}

__attribute__((noinline, noipa)) static uint32_t get_mxcsr(void) {
  uint32_t v;
  __asm__ __volatile__("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}

struct environment {
  const char *name;
  uint32_t mxcsr;
};

/* All six exceptions unmasked is MXCSR with every mask bit clear. */
static const struct environment ENVIRONMENTS[] = {
    {"default", MX_DEFAULT},
    {"upward", MX_DEFAULT | MX_UP},
    {"downward", MX_DEFAULT | MX_DOWN},
    {"toward-zero", MX_DEFAULT | MX_ZERO},
    {"ftz-daz", MX_DEFAULT | MX_FTZ | MX_DAZ},
    {"flags-raised", MX_DEFAULT | MX_FLAGS},
    /* The traps of a host whose runtime unmasks invalid, divide-by-zero
     * and overflow, and those of one that unmasks all six. */
    {"izo-unmasked", MX_DEFAULT & ~(MX_IM | MX_ZM | MX_OM)},
    {"unmasked", MX_DEFAULT & ~MX_MASKS},
    {"all-upward", MX_UP | MX_FTZ | MX_DAZ | MX_FLAGS},
    {"all-downward", MX_DOWN | MX_FTZ | MX_DAZ},
    {"all-toward-zero", MX_ZERO | MX_FTZ | MX_DAZ | MX_FLAGS},
};
#define N_ENVIRONMENTS (sizeof ENVIRONMENTS / sizeof ENVIRONMENTS[0])

/* What a fault report names: the call under way. */
static const char *volatile current_env = "none";
static const char *volatile current_kind = "none";
static volatile long current_case = -1;

static void report_fault(const char *what) {
  char line[200];
  const int n = snprintf(line, sizeof line, "FAIL: %s in %s case %ld under %s\n", what,
                         current_kind, current_case, current_env);
  fwrite(line, 1, n > 0 ? (size_t)n : 0, stdout);
  fflush(stdout);
}

#if defined(_WIN32)
static LONG WINAPI on_exception(EXCEPTION_POINTERS *info) {
  char what[64];
  snprintf(what, sizeof what, "exception 0x%08lx",
           (unsigned long)info->ExceptionRecord->ExceptionCode);
  report_fault(what);
  ExitProcess(3);
  return EXCEPTION_CONTINUE_SEARCH;
}
static void catch_faults(void) { AddVectoredExceptionHandler(1, on_exception); }
#else
static void on_signal(int sig) {
  report_fault(sig == SIGFPE ? "signal SIGFPE" : "signal");
  _exit(3);
}
static void catch_faults(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGFPE, &sa, NULL);
}
#endif

/* ---- inputs: one integer generator, so every platform makes the same ---- */

static uint64_t state;

static uint64_t next(void) { /* splitmix64 */
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

static int64_t below(int64_t n) { return (int64_t)(next() % (uint64_t)n); }

static double from_bits(uint64_t b) {
  double x;
  memcpy(&x, &b, sizeof x);
  return x;
}

static double unit(void) { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }

/* Values that make a routine divide 0/0 or x/0, overflow, underflow or
 * read a denormal: NaNs of both signs (one signalling), infinities,
 * subnormals, the smallest normal, the largest finite, the undefined
 * marker, zeros. */
static double special(void) {
  switch (below(10)) {
    case 0: return from_bits(0x7ff8000000000000u);
    case 1: return from_bits(0xfff8000000000000u);
    case 2: return from_bits(0x7ff0000000000001u);
    case 3: return from_bits(0x7ff0000000000000u);
    case 4: return from_bits(0xfff0000000000000u);
    case 5: return from_bits(next() & 0x000fffffffffffffu);
    case 6: return from_bits(0x8000000000000000u | (next() & 0x000fffffffffffffu));
    case 7: return below(2) ? from_bits(0x0010000000000000u) : from_bits(0x7fefffffffffffffu);
    case 8: return VORNEL_UNDEFINED;
    default: return below(2) ? 0.0 : -0.0;
  }
}

/* Any real: every exponent, realistic magnitudes, whole numbers, specials. */
static double any_real(void) {
  switch (below(8)) {
    case 0: return special();
    case 1: return (double)(below(2000001) - 1000000);
    case 2: return from_bits(next() & 0x7fffffffffffffffu) * (below(2) ? 1.0 : -1.0);
    case 3: return (double)below(1000000) / 1000.0; /* decimals that round at the field's end */
    default: {
      const uint64_t e = (uint64_t)(below(100) - 40 + 1023);
      return from_bits((below(4) ? 0u : 0x8000000000000000u) | (e << 52) |
                       (next() & 0x000fffffffffffffu));
    }
  }
}

/* ---- digests ---- */

static uint64_t digest;

static void mix(const void *data, size_t n) {
  const unsigned char *p = (const unsigned char *)data;
  for (size_t i = 0; i < n; ++i) {
    digest ^= p[i];
    digest *= 0x100000001b3u;
  }
}

/* The capture callback runs inside UUWRITEPSF: it must find the library's
 * control settings (whatever flags the library has raised so far). */
static long callback_calls, callback_wrong_env;

static void on_record(void *ctx, const char *text, size_t length) {
  (void)ctx;
  ++callback_calls;
  if ((get_mxcsr() & ~MX_FLAGS) != MX_DEFAULT) ++callback_wrong_env;
  const uint64_t n = length;
  mix(&n, sizeof n);
  mix(text, length);
}

/* ---- one call of each routine in an environment ---- */

static uint32_t env_mxcsr;
static long mxcsr_changed;

static void enter(void) { set_mxcsr(env_mxcsr); }

static void leave(void) {
  const uint32_t after = get_mxcsr();
  set_mxcsr(MX_DEFAULT);
  if (after != env_mxcsr) {
    if (mxcsr_changed < 5) {
      char what[96];
      snprintf(what, sizeof what, "MXCSR 0x%04x after the call, 0x%04x before",
               (unsigned)after, (unsigned)env_mxcsr);
      report_fault(what);
    }
    ++mxcsr_changed;
  }
}

static double pressure(void) {
  switch (below(12)) {
    case 0: return special();
    case 1: return 0.1;
    case 2: return -(double)below(1000000);
    default: return 1.0e4 + 1.0e7 * unit();
  }
}

static void levels_case(long i) {
  int64_t OPT[2];
  double P1, P2, P3;
  int64_t NLEV;
  double PLEV[5];
  if (i == 0) { /* the stream from 10 bar to 1 bar */
    OPT[0] = 0;
    OPT[1] = 0;
    P1 = 1.0e6;
    P2 = 1.0e5;
    P3 = 0.0;
    NLEV = 0;
  } else {
    OPT[0] = below(3);
    OPT[1] = below(7) - 1;
    P1 = pressure();
    P2 = pressure();
    P3 = pressure();
    NLEV = below(7) - 1;
  }
  enter();
  QQPTHXCURVEPP(OPT, &P1, &P2, &P3, &NLEV, PLEV);
  leave();
  mix(&NLEV, sizeof NLEV);
  mix(PLEV, sizeof PLEV);
}

/* A flash table of one to five levels. Temperature and enthalpy rise with
 * noise; a pure fluid's phase change holds the temperature for a run of
 * points, and now and then two points share an enthalpy too. Points now
 * and then hold a NaN, an infinity, a subnormal or any other real. */
static void curves_case(long i) {
  static int64_t ICTL[4], NPTS[5], IBUB[5], IDEW[5];
  static double TWIN[10], TIN[120], HIN[120], XIN[120], YIN[120];
  static double TOUT[120];
  static int64_t NOUT[5], IOUT[120], KOUT[120], ISTAT[10];
  (void)i;
  const int64_t nlev = 1 + below(5);
  ICTL[0] = nlev;
  ICTL[1] = below(30);
  ICTL[2] = 1 + below(5);
  ICTL[3] = 1 + below(5);
  for (int j = 0; j < 10; ++j) TWIN[j] = 0.0;
  const double low = 250.0 + 200.0 * unit();
  /* Narrow windows as well as wide ones. */
  const double width = below(3) ? 20.0 + 300.0 * unit() : 0.5 * unit();
  TWIN[0] = below(6) ? low : 1.0e31;
  TWIN[1] = below(6) ? low + width : 1.0e31;
  TWIN[2] = below(3) ? 150.0 + 550.0 * unit() : 1.0e31;
  TWIN[4] = below(3) ? TWIN[2] + 100.0 * unit() : 1.0e31;
  if (below(20) == 0) TWIN[below(5)] = special();
  int64_t at = 0;
  for (int64_t k = 0; k < nlev; ++k) {
    const int64_t n = below(25);
    NPTS[k] = n;
    const int64_t bub = below(n + 1);
    const int64_t dew = bub + below(n + 2 - bub);
    IBUB[k] = below(8) ? bub : below(n + 2);
    IDEW[k] = below(8) ? dew : below(n + 2);
    const int pure = below(2) == 0;
    double T = 250.0 + 200.0 * unit(), H = -1000.0 + 4000.0 * unit();
    for (int64_t j = 1; j <= n; ++j, ++at) {
      const int two_phase = j > bub && j < dew;
      if (!(pure && (two_phase || j == dew))) T += below(5) ? 40.0 * unit() : 0.0;
      if (below(10)) H += two_phase ? 2000.0 * unit() : 300.0 * unit();
      const double X = j <= bub ? 0.0 : j >= dew ? 1.0 : (double)(j - bub) / (double)(dew - bub);
      TIN[at] = T;
      HIN[at] = H;
      XIN[at] = X;
      YIN[at] = below(3) ? 0.0 : 0.02 * unit();
      switch (below(40)) {
        case 0: TIN[at] = special(); break;
        case 1: HIN[at] = special(); break;
        case 2: XIN[at] = special(); break;
        case 3: YIN[at] = special(); break;
        case 4: TIN[at] = any_real(); break;
        case 5: HIN[at] = any_real(); break;
        default: break;
      }
    }
  }
  enter();
  QQPTHXCURVE(ICTL, TWIN, NPTS, IBUB, IDEW, NULL, TIN, HIN, XIN, YIN, TOUT, NOUT, IOUT,
              KOUT, ISTAT);
  leave();
  mix(TOUT, sizeof TOUT);
  mix(NOUT, sizeof NOUT);
  mix(IOUT, sizeof IOUT);
  mix(KOUT, sizeof KOUT);
  mix(ISTAT, sizeof ISTAT);
}

#define CAPTURE_UNIT 23

static void blocks_case(long i) {
  static const int64_t KINDS[6] = {2, 3, 31, 32, 33, 34};
  static const int64_t GROUPS[6] = {1, 1, 6, 10, 5, 6};
  static double VALS[240];
  char NAME[40];
  const int32_t IUNIT = CAPTURE_UNIT;
  const int64_t pick = below(6);
  const int64_t KIND = KINDS[pick];
  const int64_t N = pick < 2 ? below(1000) : 1 + below(24);
  const int64_t extent = pick < 2 ? 10 : GROUPS[pick] * N;
  (void)i;
  for (int64_t j = 0; j < extent; ++j) VALS[j] = below(4) ? any_real() : special();
  for (int j = 0; j < 40; ++j) NAME[j] = (char)(32 + below(95));
  enter();
  UUWRITEPSF(&KIND, &IUNIT, &N, VALS, NAME);
  leave();
}

/* ---- runs ---- */

struct kind {
  const char *name;
  void (*one)(long);
  long count;
  uint64_t seed;
};

static const struct kind KINDS[] = {
    {"levels", levels_case, 3000, 0x1e7e15u},
    {"curves", curves_case, 4000, 0xc0ffeeu},
    {"blocks", blocks_case, 1500, 0xb10c5u},
};
#define N_KINDS (sizeof KINDS / sizeof KINDS[0])

static uint64_t *reference[N_KINDS];
static int failed;

/* Runs every case of every kind in one environment; the default run keeps
 * each case's digest as the reference. */
static void run(const struct environment *env, int keep) {
  long differ = 0, differ_kind[N_KINDS] = {0};
  current_env = env->name;
  env_mxcsr = env->mxcsr;
  mxcsr_changed = 0;
  callback_calls = 0;
  callback_wrong_env = 0;
  vornel_unit_capture(CAPTURE_UNIT, on_record, NULL);
  for (size_t k = 0; k < N_KINDS; ++k) {
    current_kind = KINDS[k].name;
    state = KINDS[k].seed;
    for (long i = 0; i < KINDS[k].count; ++i) {
      current_case = i;
      digest = 0xcbf29ce484222325u;
      KINDS[k].one(i);
      if (keep) {
        reference[k][i] = digest;
      } else if (digest != reference[k][i]) {
        if (differ < 5) report_fault("outputs differ from the default environment's");
        ++differ;
        ++differ_kind[k];
      }
    }
  }
  vornel_unit_close(CAPTURE_UNIT);
  if (callback_calls == 0 || callback_wrong_env != 0) {
    char what[96];
    snprintf(what, sizeof what, "%ld of %ld capture callbacks outside the library's environment",
             callback_wrong_env, callback_calls);
    current_kind = "blocks";
    current_case = -1;
    report_fault(what);
  }
  printf("%-16s MXCSR 0x%04x: cases differing %ld levels, %ld curves, %ld blocks;"
         " %ld calls changed MXCSR\n",
         env->name, (unsigned)env->mxcsr, differ_kind[0], differ_kind[1], differ_kind[2],
         mxcsr_changed);
  if (differ != 0 || mxcsr_changed != 0 || callback_wrong_env != 0) failed = 1;
}

/* A callback that raises flags of its own, divide-by-zero and inexact
 * among them, in a host that traps both: the library's masks are in force
 * while it runs, and its flags are dropped with the library's on return. */
static volatile double zero = 0.0;
static volatile double sink;

static void raising_record(void *ctx, const char *text, size_t length) {
  (void)ctx;
  (void)text;
  (void)length;
  sink = 1.0 / zero;
  sink = 1.0 / 3.0 + zero;
}

static void raising_callback(void) {
  static const int64_t KIND = 3, N = 4;
  static const int32_t IUNIT = CAPTURE_UNIT;
  double VALS[10];
  char NAME[40];
  for (int j = 0; j < 10; ++j) VALS[j] = 1.0;
  memset(NAME, ' ', sizeof NAME);
  current_env = "unmasked";
  current_kind = "raising callback";
  current_case = 0;
  env_mxcsr = MX_DEFAULT & ~MX_MASKS;
  mxcsr_changed = 0;
  vornel_unit_capture(CAPTURE_UNIT, raising_record, NULL);
  enter();
  UUWRITEPSF(&KIND, &IUNIT, &N, VALS, NAME);
  leave();
  vornel_unit_close(CAPTURE_UNIT);
  printf("%-16s a callback raising divide-by-zero and inexact: %s\n", "unmasked",
         mxcsr_changed == 0 ? "no trap, MXCSR as before" : "MXCSR changed");
  if (mxcsr_changed != 0) failed = 1;
}

static int wanted(const char *name, int argc, char **argv) {
  if (argc < 2) return 1;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], name) == 0) return 1;
  return 0;
}

int main(int argc, char **argv) {
  catch_faults();
  set_mxcsr(MX_DEFAULT);
  for (size_t k = 0; k < N_KINDS; ++k) {
    reference[k] = (uint64_t *)calloc((size_t)KINDS[k].count, sizeof(uint64_t));
    if (reference[k] == NULL) return 2;
  }
  run(&ENVIRONMENTS[0], 1);
  for (size_t e = 1; e < N_ENVIRONMENTS; ++e)
    if (wanted(ENVIRONMENTS[e].name, argc, argv)) run(&ENVIRONMENTS[e], 0);
  if (wanted("callback", argc, argv)) raising_callback();
  for (size_t k = 0; k < N_KINDS; ++k) free(reference[k]);
  puts(failed ? "FAIL: the host's environment reached the library" : "fp environment ok");
  return failed;
}

#endif
