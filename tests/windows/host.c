/*
 * A minimal Windows host: loads Vornel.dll the way an engineering program
 * does (LoadLibrary and GetProcAddress, no import library), checks the
 * export table from the loader's side, and calls each of the three entry
 * points once through the resolved addresses.
 *
 * Prints one line per failed check and a one-line summary; the exit status
 * is 0 only when every check passed.
 */
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vornel/units.h"
#include "vornel/vornel.h"

/* The types of what the host resolves come from the public headers, so a
 * prototype that drifts from what the host calls cannot go unnoticed. */
typedef __typeof__(&QQPTHXCURVE) qqpthxcurve_fn;
typedef __typeof__(&QQPTHXCURVEPP) qqpthxcurvepp_fn;
typedef __typeof__(&UUWRITEPSF) uuwritepsf_fn;
typedef __typeof__(&vornel_unit_capture) unit_capture_fn;
typedef __typeof__(&vornel_unit_close) unit_close_fn;

/* Written into every output slot before a call: any slot still holding it
 * afterwards was not written, and one past the documented extent must
 * still hold it. */
#define SENTINEL (-7.0)
#define ISENTINEL ((int64_t)-7)

static int checks;
static int failures;

static void check(int ok, const char *what) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAIL: %s\n", what);
  }
}

/* Agreement to six significant figures: the power function of the platform
 * may round the geometric levels differently in the last places. */
static int same6(double x, double expected) {
  const double unit = pow(10.0, floor(log10(fabs(expected))) - 5.0);
  return fabs(x - expected) <= 0.5 * unit;
}

/* Resolves the three exports by name and by ordinal. The ordinals are part
 * of the contract: hosts that bind by ordinal must reach the same code. */
static FARPROC exports[3];

static void check_export_table(HMODULE vornel) {
  static const char *const names[3] = {"QQPTHXCURVE", "QQPTHXCURVEPP",
                                       "UUWRITEPSF"};
  char what[128];
  for (int i = 0; i < 3; ++i) {
    FARPROC by_name = GetProcAddress(vornel, names[i]);
    FARPROC by_ordinal = GetProcAddress(vornel, MAKEINTRESOURCEA(i + 1));
    snprintf(what, sizeof what, "export %s resolves by name", names[i]);
    check(by_name != NULL, what);
    snprintf(what, sizeof what, "ordinal %d resolves to %s", i + 1, names[i]);
    check(by_ordinal != NULL && by_ordinal == by_name, what);
    exports[i] = by_name;
  }
  check(GetProcAddress(vornel, MAKEINTRESOURCEA(4)) == NULL,
        "no export at ordinal 4");
  check(GetProcAddress(vornel, MAKEINTRESOURCEA(0)) == NULL,
        "no export at ordinal 0");
}

struct level_case {
  const char *what;
  int64_t OPT[2];
  double P1, P2, P3;
  int64_t NLEV_IN;
  int64_t NLEV;
  double PLEV[5];
  int exact; /* 1: every slot bit-exact; 0: six significant figures */
};

static const struct level_case level_cases[] = {
    {"QQPTHXCURVEPP 1e6 to 1e5 in five levels",
     {0, 0}, 1000000.0, 100000.0, 0.0, 99, 5,
     {1000000.0, 562341.0, 316228.0, 177828.0, 100000.0}, 0},
    {"QQPTHXCURVEPP with nothing supplied",
     {0, 0}, 0.0, 0.0, 0.0, 99, 2,
     {1050000.0, 200000.0, VORNEL_UNDEFINED, VORNEL_UNDEFINED,
      VORNEL_UNDEFINED}, 1},
};

static void check_levels(qqpthxcurvepp_fn qqpthxcurvepp) {
  char what[160];
  for (size_t c = 0; c < sizeof level_cases / sizeof level_cases[0]; ++c) {
    const struct level_case *t = &level_cases[c];
    int64_t NLEV = t->NLEV_IN;
    double PLEV[6];
    for (int k = 0; k < 6; ++k) PLEV[k] = SENTINEL;
    qqpthxcurvepp(t->OPT, &t->P1, &t->P2, &t->P3, &NLEV, PLEV);

    snprintf(what, sizeof what, "%s: NLEV = %lld (got %lld)", t->what,
             (long long)t->NLEV, (long long)NLEV);
    check(NLEV == t->NLEV, what);
    for (int k = 0; k < 5; ++k) {
      /* The unfilled slots carry the undefined marker exactly. */
      const int exact = t->exact || k >= t->NLEV;
      const int ok = exact ? PLEV[k] == t->PLEV[k] : same6(PLEV[k], t->PLEV[k]);
      snprintf(what, sizeof what, "%s: PLEV(%d) = %.17g (got %.17g)", t->what,
               k + 1, t->PLEV[k], PLEV[k]);
      check(ok, what);
    }
    snprintf(what, sizeof what, "%s: nothing written past PLEV(5)", t->what);
    check(PLEV[5] == SENTINEL, what);
  }
}

/* With no levels every output is as initialised; the status reads "every
 * level" for phase change and second fraction, vacuously. */
static void check_curve_without_levels(qqpthxcurve_fn qqpthxcurve) {
  static const int64_t ICTL[4] = {0, 12, 3, 3};
  static const double TWIN[10] = {300.0, 400.0};
  static const int64_t NONE[1] = {0};
  static const double NO_POINTS[1] = {0.0};
  static const int64_t ISTAT_EXPECTED[10] = {1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
  double TOUT[121];
  int64_t NOUT[6], IOUT[121], KOUT[121], ISTAT[11];
  for (int i = 0; i < 121; ++i) {
    TOUT[i] = SENTINEL;
    IOUT[i] = KOUT[i] = ISENTINEL;
  }
  for (int i = 0; i < 6; ++i) NOUT[i] = ISENTINEL;
  for (int i = 0; i < 11; ++i) ISTAT[i] = ISENTINEL;

  qqpthxcurve(ICTL, TWIN, NONE, NONE, NONE, NULL, NO_POINTS, NO_POINTS,
              NO_POINTS, NO_POINTS, TOUT, NOUT, IOUT, KOUT, ISTAT);

  int outputs_reset = 1;
  for (int i = 0; i < 120; ++i)
    outputs_reset &= TOUT[i] == VORNEL_UNDEFINED && IOUT[i] == 0 && KOUT[i] == 0;
  for (int k = 0; k < 5; ++k) outputs_reset &= NOUT[k] == 0;
  check(outputs_reset,
        "QQPTHXCURVE with NLEV = 0: TOUT undefined, NOUT, IOUT, KOUT zero");
  char what[160];
  for (int i = 0; i < 10; ++i) {
    snprintf(what, sizeof what, "QQPTHXCURVE with NLEV = 0: ISTAT(%d) = %lld (got %lld)",
             i + 1, (long long)ISTAT_EXPECTED[i], (long long)ISTAT[i]);
    check(ISTAT[i] == ISTAT_EXPECTED[i], what);
  }
  check(TOUT[120] == SENTINEL && IOUT[120] == ISENTINEL &&
            KOUT[120] == ISENTINEL && NOUT[5] == ISENTINEL &&
            ISTAT[10] == ISENTINEL,
        "QQPTHXCURVE with NLEV = 0: nothing written past the output extents");
}

/* Records that reach a captured unit. */
struct capture {
  int records;
  char first[128];
  size_t first_length;
};

static void on_record(void *ctx, const char *text, size_t length) {
  struct capture *c = (struct capture *)ctx;
  if (c->records++ == 0) {
    c->first_length = length;
    memcpy(c->first, text, length < sizeof c->first ? length : sizeof c->first);
  }
}

/* An unknown block kind writes nothing; a header block reaches the host
 * through the one vornel_units.dll of the process, which Vornel.dll and
 * the host share (a second copy of the unit table would swallow it). */
static void check_writer(uuwritepsf_fn uuwritepsf) {
  /* Already loaded as a dependency of Vornel.dll when Vornel.dll imports
   * it; this takes a reference to the same module. */
  HMODULE units = LoadLibraryA("vornel_units.dll");
  check(units != NULL, "vornel_units.dll loads");
  if (units == NULL) return;
  unit_capture_fn capture_unit =
      (unit_capture_fn)(void (*)(void))GetProcAddress(units, "vornel_unit_capture");
  unit_close_fn close_unit =
      (unit_close_fn)(void (*)(void))GetProcAddress(units, "vornel_unit_close");
  check(capture_unit != NULL && close_unit != NULL,
        "vornel_units.dll exports vornel_unit_capture and vornel_unit_close");
  if (capture_unit == NULL || close_unit == NULL) {
    FreeLibrary(units);
    return;
  }

  static const int32_t IUNIT = 21;
  static const int64_t N = 4;
  static const char NAME[41] = "WINDOWS HOST STREAM                     ";
  double VALS[10];
  VALS[0] = 123456.0;
  for (int i = 1; i < 10; ++i) VALS[i] = VORNEL_UNDEFINED;
  char what[160];

  static const int64_t unknown_kinds[] = {1, 4, 30, 35};
  for (size_t i = 0; i < sizeof unknown_kinds / sizeof unknown_kinds[0]; ++i) {
    struct capture seen = {0, {0}, 0};
    const int captured = capture_unit(IUNIT, on_record, &seen);
    uuwritepsf(&unknown_kinds[i], &IUNIT, &N, VALS, NAME);
    check(captured == 0 && close_unit(IUNIT) == 0, "unit 21 captured and closed");
    snprintf(what, sizeof what, "UUWRITEPSF kind %lld writes nothing (got %d records)",
             (long long)unknown_kinds[i], seen.records);
    check(seen.records == 0, what);
  }

  static const int64_t KIND = 3;
  struct capture seen = {0, {0}, 0};
  const int captured = capture_unit(IUNIT, on_record, &seen);
  uuwritepsf(&KIND, &IUNIT, &N, VALS, NAME);
  check(captured == 0 && close_unit(IUNIT) == 0, "unit 21 captured and closed");
  check(seen.records > 0 && seen.first_length == 44 &&
            memcmp(seen.first, "301 ", 4) == 0 &&
            memcmp(seen.first + 4, NAME, 40) == 0,
        "UUWRITEPSF kind 3 writes its header record \"301 \" + NAME to the unit");
  FreeLibrary(units);
}

int main(void) {
  HMODULE vornel = LoadLibraryA("Vornel.dll");
  if (vornel == NULL) {
    printf("FAIL: Vornel.dll does not load (error %lu)\n",
           (unsigned long)GetLastError());
    printf("vornel host: FAIL (Vornel.dll not loaded)\n");
    return 1;
  }
  check_export_table(vornel);
  if (exports[0] && exports[1] && exports[2]) {
    check_curve_without_levels((qqpthxcurve_fn)(void (*)(void))exports[0]);
    check_levels((qqpthxcurvepp_fn)(void (*)(void))exports[1]);
    check_writer((uuwritepsf_fn)(void (*)(void))exports[2]);
  }
  check(FreeLibrary(vornel) != 0, "Vornel.dll unloads");

  printf("vornel host: %s, %d of %d checks passed\n",
         failures == 0 ? "PASS" : "FAIL", checks - failures, checks);
  return failures == 0 ? 0 : 1;
}
