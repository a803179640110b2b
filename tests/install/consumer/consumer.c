/* A host in plain C: pressure levels, one refined curve and a property-file
 * block, against the installed headers and libraries. Exits 0 when every
 * result is the documented one. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vornel/units.h>
#include <vornel/vornel.h>

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer OUT.psf\n");
    return 2;
  }

  /* Levels for a stream from 10 bar to 1 bar. */
  const int64_t opt[2] = {0, 0};
  const double p1 = 1.0e6, p2 = 1.0e5, p3 = 0.0;
  int64_t nlev = 0;
  double plev[VORNEL_MAX_LEVELS];
  QQPTHXCURVEPP(opt, &p1, &p2, &p3, &nlev, plev);
  check(nlev == 5, "QQPTHXCURVEPP: expected 5 levels");
  check(plev[0] == 1.0e6 && fabs(plev[4] - 1.0e5) < 1.0e-6, "QQPTHXCURVEPP: levels");

  /* One level of three liquid points, 6 points wanted. */
  const int64_t ictl[4] = {1, 6, 1, 1};
  const double twin[10] = {290.0, 340.0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int64_t npts[1] = {3}, ibub[1] = {0}, idew[1] = {0};
  const double tin[3] = {300.0, 310.0, 330.0}, hin[3] = {1000.0, 1100.0, 1150.0};
  const double xin[3] = {0.0, 0.0, 0.0}, yin[3] = {0.0, 0.0, 0.0};
  double tout[VORNEL_MAX_OUTPUT];
  int64_t nout[VORNEL_MAX_LEVELS], iout[VORNEL_MAX_OUTPUT], kout[VORNEL_MAX_OUTPUT], istat[10];
  QQPTHXCURVE(ictl, twin, npts, ibub, idew, NULL, tin, hin, xin, yin, tout, nout, iout,
              kout, istat);
  check(nout[0] >= 6 && nout[0] <= VORNEL_MAX_POINTS, "QQPTHXCURVE: point count");
  check(tout[0] == 300.0 && iout[0] == 1 && kout[0] == VORNEL_LIQUID, "QQPTHXCURVE: first point");

  /* A kind-3 header block to a file unit. */
  const int32_t unit = 12;
  const int64_t kind = 3, n = 4;
  double vals[10];
  for (int i = 0; i < 10; ++i) vals[i] = VORNEL_UNDEFINED;
  vals[0] = 123456.0;
  char name[VORNEL_NAME_LENGTH];
  memset(name, ' ', sizeof name);
  memcpy(name, "consumer", 8);
  check(vornel_unit_open(unit, argv[1], 0) == 0, "vornel_unit_open");
  UUWRITEPSF(&kind, &unit, &n, vals, name);
  check(vornel_unit_close(unit) == 0 && vornel_unit_failures(unit) == 0, "vornel_unit_close");

  char line[128] = "";
  FILE *f = fopen(argv[1], "r");
  check(f != NULL && fgets(line, sizeof line, f) != NULL, "reading the property file");
  if (f) fclose(f);
  check(strncmp(line, "301 consumer", 12) == 0, "header record");

  if (failures == 0) printf("consumer: all results as documented\n");
  return failures == 0 ? 0 : 1;
}
