/*
 * host.c -- a host in plain C: it chooses the pressure levels of a stream
 * from 10 bar to 1 bar, refines a two-level flash table and writes the
 * results as a complete property file (both header kinds and all four
 * table kinds), checking what comes back (exit status 1 when a check
 * fails).
 *
 *   host [file.psf]
 *
 * The release tests build it on Linux and, with mingw against Vornel.lib,
 * for Windows; both files must be the same, byte for byte.
 */
#include <stdio.h>
#include <string.h>

#include <vornel/units.h>
#include <vornel/vornel.h>

#define UNIT 12

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "host: %s\n", what);
    ++failures;
  }
}

/* The two levels: the six points of a stream that boils between rows 2 and
 * 5, and three liquid points. */
static const int64_t NPTS[2] = {6, 3}, IBUB[2] = {2, 0}, IDEW[2] = {5, 0};
static const double TIN[9] = {310.0, 330.0, 330.2, 0.05, 360.0, 380.0, 300.0, 310.0, 330.0};
static const double HIN[9] = {1000.0, 1400.0, 1420.0, 1500.0, 3000.0, 2000.0, 1000.0, 1100.0, 1150.0};
static const double XIN[9] = {0.0, 0.0, 0.05, 0.5, 1.0, 1.0, 0.0, 0.0, 0.0};
static const double YIN[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

static double plev[VORNEL_MAX_LEVELS];
static double tout[VORNEL_MAX_OUTPUT];
static int64_t nlev, nout[VORNEL_MAX_LEVELS], iout[VORNEL_MAX_OUTPUT], kout[VORNEL_MAX_OUTPUT];
static int64_t istat[10];

static void choose_levels(void) {
  const int64_t opt[2] = {0, 0};
  const double p1 = 1.0e6, p2 = 1.0e5, p3 = 0.0;
  QQPTHXCURVEPP(opt, &p1, &p2, &p3, &nlev, plev);
  check(nlev == 5 && plev[0] == 1.0e6, "QQPTHXCURVEPP: five levels from 1e6");
}

static void refine(void) {
  const int64_t ictl[4] = {2, 12, 3, 3};
  const double twin[10] = {300.0, 400.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  QQPTHXCURVE(ictl, twin, NPTS, IBUB, IDEW, NULL, TIN, HIN, XIN, YIN, tout, nout, iout, kout,
              istat);
  check(nout[0] > 0 && nout[0] <= VORNEL_MAX_POINTS && nout[1] > 0 &&
            nout[1] <= VORNEL_MAX_POINTS,
        "QQPTHXCURVE: both levels have points");
}

static void write_block(int64_t kind, int64_t n, const double *vals, const char *name) {
  const int32_t unit = UNIT;
  char padded[VORNEL_NAME_LENGTH];
  memset(padded, ' ', sizeof padded);
  memcpy(padded, name, strlen(name));
  UUWRITEPSF(&kind, &unit, &n, vals, padded);
}

/* Values of group G (0-based) of a table block of N values per group. */
static double *group(double *vals, int g, int64_t n) { return vals + g * n; }

static void fill_undefined(double *v, int count) {
  for (int i = 0; i < count; ++i) v[i] = VORNEL_UNDEFINED;
}

static void write_file(void) {
  static double vals[10 * VORNEL_MAX_POINTS];

  /* Headers: the levels, then the first level's counts and status. */
  fill_undefined(vals, 10);
  for (int k = 0; k < 5; ++k) vals[k] = plev[k];
  vals[6] = plev[4];
  write_block(2, nlev, vals, "release consumer");
  fill_undefined(vals, 10);
  vals[0] = 123456.0;
  vals[2] = (double)nout[0] * 1000.0;
  for (int i = 0; i < 3; ++i) vals[7 + i] = (double)istat[i];
  write_block(3, nout[0], vals, "release consumer, level 1");

  /* Kind 31, six groups: temperature, source row and class of each point
   * of the two levels, the shorter level padded with undefined values. */
  const int64_t n = nout[0] > nout[1] ? nout[0] : nout[1];
  fill_undefined(vals, (int)(6 * n));
  for (int level = 0, start = 0; level < 2; start += (int)nout[level], ++level) {
    for (int i = 0; i < nout[level]; ++i) {
      group(vals, 3 * level + 0, n)[i] = tout[start + i];
      group(vals, 3 * level + 1, n)[i] = (double)iout[start + i];
      group(vals, 3 * level + 2, n)[i] = (double)kout[start + i];
    }
  }
  write_block(31, n, vals, "");

  /* Kind 32, ten groups of the five levels, each a fraction of the last. */
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 5; ++k) group(vals, g, 5)[k] = plev[k] / (double)(g + 1);
  }
  write_block(32, 5, vals, "");

  /* Kind 33, five groups: the status, the counts, the first level's
   * temperatures in kelvin, in degrees Celsius and their differences. */
  fill_undefined(vals, 5 * 10);
  for (int i = 0; i < 10; ++i) group(vals, 0, 10)[i] = (double)istat[i];
  for (int k = 0; k < 5; ++k) group(vals, 1, 10)[k] = (double)nout[k];
  for (int i = 0; i < 10 && i < nout[0]; ++i) {
    group(vals, 2, 10)[i] = tout[i];
    group(vals, 3, 10)[i] = tout[i] - 273.15;
    if (i > 0) group(vals, 4, 10)[i] = tout[i] - tout[i - 1];
  }
  write_block(33, 10, vals, "");

  /* Kind 34 with no values: one record of undefined fields per group. */
  write_block(34, 0, vals, "");
}

int main(int argc, char **argv) {
  if (argc > 2) {
    fprintf(stderr, "usage: host [file.psf]\n");
    return 2;
  }
  const char *path = argc > 1 ? argv[1] : "host.psf";
  choose_levels();
  refine();
  check(vornel_unit_open(UNIT, path, 0) == 0, "vornel_unit_open");
  write_file();
  /* The count is read before the unit is released, so it is this file's. */
  int64_t lost = -1;
  check(vornel_unit_close_counted(UNIT, &lost) == 0 && lost == 0,
        "the property file is written in full");
  if (failures == 0) printf("host: %s written\n", path);
  return failures == 0 ? 0 : 1;
}
