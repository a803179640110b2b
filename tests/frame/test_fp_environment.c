/*
 * The three routines under every floating-point environment a host may
 * run in. The same pseudo-random calls (fixed seeds) are made first in the
 * default environment and then in each other rounding mode, with
 * flush-to-zero (and on x86-64 denormals-are-zero, on 64-bit ARM
 * default-NaN mode), with flags already raised, with exceptions trapped
 * where the processor can trap, and with all of these at once. Every call
 * must give the default environment's outputs bit for bit, raise no
 * signal, and leave the control and status registers (MXCSR on x86-64,
 * FPCR and FPSR on 64-bit ARM) exactly as the host set them; a capture
 * callback must be called in the library's own environment.
 *
 *   test_fp_environment [ENV...]   only the named environments (default
 *                                  always runs first, as the reference)
 *
 * Inputs are made in the default environment; the host switches to the
 * environment under test only around each call.
 */
#if !defined(_WIN32)
#define _GNU_SOURCE /* feenableexcept */
#endif
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fenv.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "vornel/units.h"
#include "vornel/vornel.h"

#if !defined(__x86_64__) && !defined(__aarch64__)
int main(void) {
  puts("fp environment: written for the registers of x86-64 and 64-bit ARM; skipped");
  return 77;
}
#else

/* The registers a host sets: control and sticky flags. */
struct fp_regs {
  uint32_t control;
  uint32_t status;
};

struct environment {
  const char *name;
  struct fp_regs regs;
  /* Exceptions the environment traps, for a processor that may refuse
   * them (0: none, or the processor always can). */
  int traps;
};

#if defined(__x86_64__)

/* MXCSR holds the controls and the flags alike; status stays 0. */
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

static const struct fp_regs DEFAULT_REGS = {MX_DEFAULT, 0};

__attribute__((noinline, noipa)) static void set_regs(struct fp_regs r) {
  __asm__ __volatile__("ldmxcsr %0" : : "m"(r.control) : "memory");
}

__attribute__((noinline, noipa)) static struct fp_regs get_regs(void) {
  struct fp_regs r = {0, 0};
  __asm__ __volatile__("stmxcsr %0" : "=m"(r.control) : : "memory");
  return r;
}

/* The library's settings, whatever flags it has raised so far. */
static int library_settings(struct fp_regs r) { return (r.control & ~MX_FLAGS) == MX_DEFAULT; }

static void describe(char *out, size_t size, struct fp_regs r) {
  snprintf(out, size, "MXCSR 0x%04x", (unsigned)r.control);
}

/* All six exceptions unmasked is MXCSR with every mask bit clear. */
static const struct environment ENVIRONMENTS[] = {
    {"default", {MX_DEFAULT, 0}, 0},
    {"upward", {MX_DEFAULT | MX_UP, 0}, 0},
    {"downward", {MX_DEFAULT | MX_DOWN, 0}, 0},
    {"toward-zero", {MX_DEFAULT | MX_ZERO, 0}, 0},
    {"ftz-daz", {MX_DEFAULT | MX_FTZ | MX_DAZ, 0}, 0},
    {"flags-raised", {MX_DEFAULT | MX_FLAGS, 0}, 0},
    /* The traps of a host whose runtime unmasks invalid, divide-by-zero
     * and overflow, and those of one that unmasks all six. */
    {"izo-unmasked", {MX_DEFAULT & ~(MX_IM | MX_ZM | MX_OM), 0}, 0},
    {"unmasked", {MX_DEFAULT & ~MX_MASKS, 0}, 0},
    {"all-upward", {MX_UP | MX_FTZ | MX_DAZ | MX_FLAGS, 0}, 0},
    {"all-downward", {MX_DOWN | MX_FTZ | MX_DAZ, 0}, 0},
    {"all-toward-zero", {MX_ZERO | MX_FTZ | MX_DAZ | MX_FLAGS, 0}, 0},
};

#else /* __aarch64__ */

/* FPCR: rounding mode, flush-to-zero (inputs and results alike: there is
 * no separate denormals-are-zero), default-NaN mode, trap enables. FPSR:
 * the cumulative flags, input-denormal and saturation among them. */
#define CR_UP 0x00400000u
#define CR_DOWN 0x00800000u
#define CR_ZERO 0x00C00000u
#define CR_FZ 0x01000000u
#define CR_DN 0x02000000u
#define CR_IOE 0x00000100u
#define CR_DZE 0x00000200u
#define CR_OFE 0x00000400u
#define CR_TRAPS 0x00009F00u /* IOE DZE OFE UFE IXE IDE */
#define SR_FLAGS 0x0800009Fu /* IOC DZC OFC UFC IXC IDC QC */

static const struct fp_regs DEFAULT_REGS = {0, 0};

__attribute__((noinline, noipa)) static void set_regs(struct fp_regs r) {
  const uint64_t control = r.control, status = r.status;
  __asm__ __volatile__("msr fpcr, %0\n\tmsr fpsr, %1" : : "r"(control), "r"(status) : "memory");
}

__attribute__((noinline, noipa)) static struct fp_regs get_regs(void) {
  uint64_t control, status;
  __asm__ __volatile__("mrs %0, fpcr\n\tmrs %1, fpsr" : "=r"(control), "=r"(status) : : "memory");
  const struct fp_regs r = {(uint32_t)control, (uint32_t)status};
  return r;
}

static int library_settings(struct fp_regs r) { return r.control == 0; }

static void describe(char *out, size_t size, struct fp_regs r) {
  snprintf(out, size, "FPCR 0x%08x FPSR 0x%08x", (unsigned)r.control, (unsigned)r.status);
}

/* Default-NaN mode is a control of its own here: with it every NaN result
 * is the one default NaN, whatever NaN went in. Trap enables are kept only
 * by a processor that can trap; most cannot, and then feenableexcept fails
 * and the trapping environments are skipped. */
static const struct environment ENVIRONMENTS[] = {
    {"default", {0, 0}, 0},
    {"upward", {CR_UP, 0}, 0},
    {"downward", {CR_DOWN, 0}, 0},
    {"toward-zero", {CR_ZERO, 0}, 0},
    {"flush-to-zero", {CR_FZ, 0}, 0},
    {"default-nan", {CR_DN, 0}, 0},
    {"flags-raised", {0, SR_FLAGS}, 0},
    {"izo-unmasked", {CR_IOE | CR_DZE | CR_OFE, 0}, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW},
    {"unmasked", {CR_TRAPS, 0}, FE_ALL_EXCEPT},
    {"all-upward", {CR_UP | CR_FZ | CR_DN, SR_FLAGS}, 0},
    {"all-downward", {CR_DOWN | CR_FZ | CR_DN, 0}, 0},
    {"all-toward-zero", {CR_ZERO | CR_FZ | CR_DN, SR_FLAGS}, 0},
};

#endif
#define N_ENVIRONMENTS (sizeof ENVIRONMENTS / sizeof ENVIRONMENTS[0])

static int same_regs(struct fp_regs a, struct fp_regs b) {
  return a.control == b.control && a.status == b.status;
}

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
  if (!library_settings(get_regs())) ++callback_wrong_env;
  const uint64_t n = length;
  mix(&n, sizeof n);
  mix(text, length);
}

/* ---- one call of each routine in an environment ---- */

static struct fp_regs env_regs;
static long regs_changed;

static void enter(void) { set_regs(env_regs); }

static void leave(void) {
  const struct fp_regs after = get_regs();
  set_regs(DEFAULT_REGS);
  if (!same_regs(after, env_regs)) {
    if (regs_changed < 5) {
      char was[48], now[48], what[120];
      describe(now, sizeof now, after);
      describe(was, sizeof was, env_regs);
      snprintf(what, sizeof what, "%s after the call, %s before", now, was);
      report_fault(what);
    }
    ++regs_changed;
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
static void run(const struct environment *env, struct fp_regs regs, int keep) {
  long differ = 0, differ_kind[N_KINDS] = {0};
  char shown[48];
  current_env = env->name;
  env_regs = regs;
  regs_changed = 0;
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
  describe(shown, sizeof shown, regs);
  printf("%-16s %s: cases differing %ld levels, %ld curves, %ld blocks;"
         " %ld calls changed the registers\n",
         env->name, shown, differ_kind[0], differ_kind[1], differ_kind[2], regs_changed);
  if (differ != 0 || regs_changed != 0 || callback_wrong_env != 0) failed = 1;
}

/* The registers an environment runs with, as the processor keeps them;
 * 0 when it cannot be set up here, which only a trapping environment may
 * be: its trap enables stay clear on a processor that cannot trap. */
static int set_up(const struct environment *env, struct fp_regs *regs) {
#if !defined(_WIN32) && defined(__aarch64__)
  if (env->traps != 0) {
    const int can_trap = feenableexcept(env->traps) != -1;
    set_regs(DEFAULT_REGS);
    if (!can_trap) return 0;
  }
#endif
  set_regs(env->regs);
  *regs = get_regs();
  set_regs(DEFAULT_REGS);
  if (env->traps == 0 && !same_regs(*regs, env->regs)) {
    char wanted_regs[48], kept[48], what[120];
    describe(wanted_regs, sizeof wanted_regs, env->regs);
    describe(kept, sizeof kept, *regs);
    snprintf(what, sizeof what, "set %s, the processor kept %s", wanted_regs, kept);
    current_env = env->name;
    current_kind = "set-up";
    current_case = -1;
    report_fault(what);
    failed = 1;
  }
  return 1;
}

/* A callback that raises flags of its own, divide-by-zero and inexact
 * among them, in a host that traps both where the processor can trap: the
 * library's masks are in force while it runs, and its flags are dropped
 * with the library's on return. */
static volatile double zero = 0.0;
static volatile double sink;

static void raising_record(void *ctx, const char *text, size_t length) {
  (void)ctx;
  (void)text;
  (void)length;
  sink = 1.0 / zero;
  sink = 1.0 / 3.0 + zero;
}

static void raising_callback(const struct environment *env, struct fp_regs regs) {
  static const int64_t KIND = 3, N = 4;
  static const int32_t IUNIT = CAPTURE_UNIT;
  double VALS[10];
  char NAME[40];
  for (int j = 0; j < 10; ++j) VALS[j] = 1.0;
  memset(NAME, ' ', sizeof NAME);
  current_env = env->name;
  current_kind = "raising callback";
  current_case = 0;
  env_regs = regs;
  regs_changed = 0;
  vornel_unit_capture(CAPTURE_UNIT, raising_record, NULL);
  enter();
  UUWRITEPSF(&KIND, &IUNIT, &N, VALS, NAME);
  leave();
  vornel_unit_close(CAPTURE_UNIT);
  printf("%-16s a callback raising divide-by-zero and inexact: %s\n", env->name,
         regs_changed == 0 ? "no trap, registers as before" : "registers changed");
  if (regs_changed != 0) failed = 1;
}

static int wanted(const char *name, int argc, char **argv) {
  if (argc < 2) return 1;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], name) == 0) return 1;
  return 0;
}

int main(int argc, char **argv) {
  catch_faults();
  set_regs(DEFAULT_REGS);
  for (size_t k = 0; k < N_KINDS; ++k) {
    reference[k] = (uint64_t *)calloc((size_t)KINDS[k].count, sizeof(uint64_t));
    if (reference[k] == NULL) return 2;
  }
  run(&ENVIRONMENTS[0], DEFAULT_REGS, 1);
  /* The raising callback runs in the environment that traps everything,
   * or in the default one where the processor cannot trap. */
  const struct environment *callback_env = &ENVIRONMENTS[0];
  struct fp_regs callback_regs = DEFAULT_REGS;
  for (size_t e = 1; e < N_ENVIRONMENTS; ++e) {
    const struct environment *env = &ENVIRONMENTS[e];
    struct fp_regs regs;
    if (!set_up(env, &regs)) {
      if (wanted(env->name, argc, argv))
        printf("%-16s skipped: feenableexcept fails, the processor keeps no trap enables\n",
               env->name);
      continue;
    }
    if (strcmp(env->name, "unmasked") == 0) {
      callback_env = env;
      callback_regs = regs;
    }
    if (wanted(env->name, argc, argv)) run(env, regs, 0);
  }
  if (wanted("callback", argc, argv)) raising_callback(callback_env, callback_regs);
  for (size_t k = 0; k < N_KINDS; ++k) free(reference[k]);
  puts(failed ? "FAIL: the host's environment reached the library" : "fp environment ok");
  return failed;
}

#endif
