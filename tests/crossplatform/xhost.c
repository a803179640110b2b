/*
 * The same pseudo-random calls on every platform: pressure levels, curve
 * tables and property-file blocks made from one integer generator (no
 * floating-point function is used to make an input), passed through the
 * library as a host calls it, and every output digested.
 *
 *   vornel_xhost [LEVELS CURVES BLOCKS] [--each]
 *
 * Prints one line per thousand cases of each kind, "kind first-last
 * digest", the digest a 64-bit FNV-1a of every output bit and every
 * written record, then a line for each of the hardest level ratios; --each
 * prints one line per case throughout, to find the case where two
 * platforms part. Two platforms agree when their outputs
 * are identical text.
 */
#include <inttypes.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornel/units.h"
#include "vornel/vornel.h"

/* ---- inputs ----
 * Every draw is a statement or an initialiser of its own: the order of
 * the operands of one expression is not fixed by C, the order of draws
 * must be. */

static uint64_t state = 0x5eed5eed5eed5eedu;

/* splitmix64 */
static uint64_t next(void) {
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

/* In [0, 1), exactly a multiple of 2^-53. */
static double unit(void) { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }

/* A positive real with a random significand and a binary exponent in
 * lo..hi (normal range). */
static double magnitude(int lo, int hi) {
  const uint64_t e = (uint64_t)(lo + below(hi - lo + 1) + 1023);
  return from_bits((e << 52) | (next() & 0xfffffffffffffu));
}

/* Any real a table or a block may hold: every magnitude and sign, zero,
 * the undefined marker, whole numbers. */
static double any_real(void) {
  switch (below(8)) {
    case 0: return VORNEL_UNDEFINED;
    case 1: return 0.0;
    case 2: return (double)(below(2000001) - 1000000);
    case 3: {
      const double sign = below(2) ? -1.0 : 1.0;
      return sign * magnitude(-1022, 1023);
    }
    default: {
      const double sign = below(4) ? 1.0 : -1.0;
      return sign * magnitude(-40, 60);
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

static void on_record(void *ctx, const char *text, size_t length) {
  (void)ctx;
  const uint64_t n = length;
  mix(&n, sizeof n);
  mix(text, length);
}

/* ---- the three kinds of call ---- */

static double pressure(void) {
  switch (below(16)) {
    case 0: return 0.0;
    case 1: return -magnitude(-4, 30);
    case 2: return 0.1;
    case 3: return magnitude(-1022, 1023);
    default: return magnitude(-4, 30); /* 0.06 to 2e9 */
  }
}

static void levels_case(void) {
  int64_t OPT[2];
  OPT[0] = below(3);
  OPT[1] = below(7) - 1;
  const double P1 = pressure(), P2 = pressure(), P3 = pressure();
  int64_t NLEV = below(7) - 1;
  double PLEV[5];
  QQPTHXCURVEPP(OPT, &P1, &P2, &P3, &NLEV, PLEV);
  mix(&NLEV, sizeof NLEV);
  mix(PLEV, sizeof PLEV);
}

/* A flash table of one to five levels: temperatures and enthalpies rising
 * with noise, a vapour fraction climbing from liquid to vapour, now and
 * then a value of any size; bubble and dew rows in and out of range. */
static void curves_case(void) {
  static int64_t ICTL[4], NPTS[5], IBUB[5], IDEW[5];
  static double TWIN[10], TIN[120], HIN[120], XIN[120], YIN[120];
  static double TOUT[120];
  static int64_t NOUT[5], IOUT[120], KOUT[120], ISTAT[10];
  const int64_t nlev = 1 + below(5);
  ICTL[0] = nlev;
  ICTL[1] = below(30);
  ICTL[2] = 1 + below(5);
  ICTL[3] = 1 + below(5);
  for (int i = 0; i < 10; ++i) TWIN[i] = 0.0;
  const double low = 200.0 + 300.0 * unit();
  TWIN[0] = below(6) ? low : 1.0e31;
  TWIN[1] = below(6) ? low + 20.0 + 300.0 * unit() : 1.0e31;
  TWIN[2] = below(3) ? 150.0 + 550.0 * unit() : 1.0e31;
  TWIN[4] = below(3) ? TWIN[2] + 100.0 * unit() : 1.0e31;
  int64_t at = 0;
  for (int64_t k = 0; k < nlev; ++k) {
    const int64_t n = below(25);
    NPTS[k] = n;
    IBUB[k] = below(n + 2);
    IDEW[k] = below(n + 2);
    double T = 150.0 + 400.0 * unit(), H = -1000.0 + 4000.0 * unit(), X = 0.0;
    for (int64_t i = 0; i < n; ++i, ++at) {
      T += 40.0 * unit();
      if (below(8) == 0) T -= 30.0;
      H += 500.0 * unit();
      if (below(6) == 0) H += 5000.0 * unit();
      X += unit() * 0.3;
      TIN[at] = below(25) ? T : any_real();
      HIN[at] = below(25) ? H : any_real();
      XIN[at] = X > 1.0 ? 1.0 : X;
      YIN[at] = below(3) ? 0.0 : 0.02 * unit();
    }
  }
  QQPTHXCURVE(ICTL, TWIN, NPTS, IBUB, IDEW, NULL, TIN, HIN, XIN, YIN, TOUT, NOUT, IOUT,
              KOUT, ISTAT);
  mix(TOUT, sizeof TOUT);
  mix(NOUT, sizeof NOUT);
  mix(IOUT, sizeof IOUT);
  mix(KOUT, sizeof KOUT);
  mix(ISTAT, sizeof ISTAT);
}

static void blocks_case(void) {
  static const int64_t KINDS[7] = {2, 3, 31, 32, 33, 34, 35};
  static const int64_t GROUPS[7] = {1, 1, 6, 10, 5, 6, 1};
  static double VALS[240];
  char NAME[40];
  const int32_t IUNIT = 21;
  const int64_t pick = below(7);
  const int64_t KIND = KINDS[pick];
  const int64_t N = pick < 2 ? below(100000) - 10 : below(27) - 2;
  const int64_t extent = pick < 2 ? 10 : GROUPS[pick] * (N > 0 ? N : 0);
  for (int64_t i = 0; i < extent; ++i) VALS[i] = any_real();
  for (int i = 0; i < 40; ++i) NAME[i] = (char)(32 + below(95));
  vornel_unit_capture(IUNIT, on_record, NULL);
  UUWRITEPSF(&KIND, &IUNIT, &N, VALS, NAME);
  const int64_t closed = vornel_unit_close(IUNIT);
  mix(&closed, sizeof closed);
}

/* Ratios whose step factors lie closest to a rounding midpoint (the hard
 * cases of tests/levels below 0.95, and fourth roots a hair below one, as
 * (1 + j 2^-51) / 16), each with three, four and five levels fixed: the
 * top 2^1020 makes the ratio exact and the bottom above 0.1. */
static const uint64_t HARD_RATIOS[] = {
    0x002fffffffffffffu, 0x0010000000000001u, 0x002ffffffffffffdu, 0x0010000000000003u,
    0x2800000000000274u, 0x2d9fffffffffff05u, 0x32300000000000eau, 0x146000000000015au,
    0x0cdffffffffffd01u, 0x31f00000000000c4u, 0x2aaffffffffffc21u, 0x002ffffffffffffeu,
    0x0030000000000002u, 0x002ffffffffffffau, 0x0030000000000006u, 0x003000000000000au,
    0x3fb0000000000002u, 0x3fb0000000000006u, 0x3fb000000000000au, 0x3fb000000000003eu,
};
static long hard_index;

static void hard_case(void) {
  const long n = (long)(sizeof HARD_RATIOS / sizeof HARD_RATIOS[0]);
  const double TOP = from_bits((uint64_t)(1020 + 1023) << 52);
  const double P1 = TOP, P2 = from_bits(HARD_RATIOS[hard_index % n]) * TOP, P3 = 0.0;
  int64_t OPT[2] = {1, 0};
  int64_t NLEV = 3 + hard_index / n;
  double PLEV[5];
  QQPTHXCURVEPP(OPT, &P1, &P2, &P3, &NLEV, PLEV);
  mix(&NLEV, sizeof NLEV);
  mix(PLEV, sizeof PLEV);
  ++hard_index;
}

/* Pressures that are no finite number, alone and with others, in every
 * place: counted as not supplied, so the levels are finite and the same
 * bits on every platform (taken as they were, they made NaN levels whose
 * sign and payload differ between x86-64 and ARM). */
static long nonfinite_index;

static void nonfinite_case(void) {
  const double values[] = {HUGE_VAL, -HUGE_VAL, NAN, 0.0, 1.0e6, 1.0e5, 1.0e300};
  const long v = (long)(sizeof values / sizeof values[0]);
  const long i = nonfinite_index++;
  const double P1 = values[i % v], P2 = values[i / v % v], P3 = values[i / (v * v) % v];
  int64_t OPT[2] = {i / (v * v * v) % 2, 0};
  int64_t NLEV = OPT[0] == 1 ? 4 : 0;
  double PLEV[5];
  QQPTHXCURVEPP(OPT, &P1, &P2, &P3, &NLEV, PLEV);
  mix(&NLEV, sizeof NLEV);
  mix(PLEV, sizeof PLEV);
}

static void run(const char *kind, void (*one)(void), long count, int each) {
  long first = 0;
  digest = 0xcbf29ce484222325u;
  for (long i = 0; i < count; ++i) {
    one();
    if (each || (i + 1) % 1000 == 0 || i + 1 == count) {
      printf("%s %ld-%ld %016" PRIx64 "\n", kind, first, i, digest);
      first = i + 1;
      digest = 0xcbf29ce484222325u;
    }
  }
}

int main(int argc, char **argv) {
  long counts[3] = {200000, 30000, 20000};
  int each = 0, given = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--each") == 0) {
      each = 1;
    } else if (given < 3) {
      counts[given++] = strtol(argv[i], NULL, 10);
    } else {
      fprintf(stderr, "usage: vornel_xhost [LEVELS CURVES BLOCKS] [--each]\n");
      return 2;
    }
  }
  run("levels", levels_case, counts[0], each);
  run("curves", curves_case, counts[1], each);
  run("blocks", blocks_case, counts[2], each);
  run("hard", hard_case, 3 * (long)(sizeof HARD_RATIOS / sizeof HARD_RATIOS[0]), 1);
  run("nonfinite", nonfinite_case, 2 * 7 * 7 * 7, 0);
  return 0;
}
