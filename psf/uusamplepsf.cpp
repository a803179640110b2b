// The sample file: made-up but regular values, laid out the way the writer
// reads them, so that every block kind can be seen in one file. The name,
// the sample table and the value array live in the call's frame (about
// 2 KB), so calls may overlap.
#include "psf/uusamplepsf.h"

#include <cstring>

#include "frame/constants.h"
#include "vornel/vornel.h"

namespace vornel {
namespace {

constexpr std::int64_t ROWS = 24;   // rows of the sample table
constexpr int SLOTS = 240;          // ten groups of at most 24 values

struct Sample {
  char SNAME[NAMELEN];
  double TSAMP[ROWS];
  double VSAMP[SLOTS];
};

void clear_values(Sample &S) {
  for (double &v : S.VSAMP) v = UNDEFINED;
}

// f_j(t) of one group of a table block.
enum class Op { PLUS, TIMES };
struct Column {
  Op op;
  double c;
};

double apply(const Column &f, double t) { return f.op == Op::PLUS ? t + f.c : t * f.c; }

constexpr Column P300{Op::PLUS, 300.0}, P900{Op::PLUS, 900.0}, P2000{Op::PLUS, 2000.0},
    P100{Op::PLUS, 100.0}, MILLI{Op::TIMES, 0.001}, KILO{Op::TIMES, 1000.0},
    HECTO{Op::TIMES, 100.0};

constexpr Column F31[] = {P300, P900, P2000, MILLI, MILLI, MILLI};
constexpr Column F32[] = {P300, KILO, MILLI, HECTO, HECTO, HECTO, P100, P100, P100, MILLI};
constexpr Column F33[] = {P300, P900, P2000, MILLI, MILLI};
constexpr Column F34[] = {P300, P900, P2000, MILLI, MILLI, MILLI};

// Reads the sample table and the name; writes VSAMP and one block.
void table_call(Sample &S, const std::int32_t &IUNIT, std::int64_t KIND, std::int64_t a,
                std::int64_t b, const Column *f, int G) {
  clear_values(S);
  const std::int64_t N = b - a + 1;
  for (int j = 1; j <= G; ++j)
    for (std::int64_t i = 1; i <= N; ++i)
      S.VSAMP[(j - 1) * N + i - 1] = apply(f[j - 1], S.TSAMP[a + i - 2]);
  UUWRITEPSF(&KIND, &IUNIT, &N, S.VSAMP, S.SNAME);
}

}  // namespace

void UUSAMPLEPSF(const std::int32_t &IUNIT, const std::int64_t &NROW) {
  // Beyond 24 rows the tables would run past TSAMP and VSAMP; below 4 the
  // kind-33 block has no rows.
  if (NROW < 4 || NROW > ROWS) return;

  Sample S;
  static constexpr char STREAM[] = "My stream name";
  std::memset(S.SNAME, ' ', sizeof S.SNAME);
  std::memcpy(S.SNAME, STREAM, sizeof STREAM - 1);
  for (std::int64_t r = 1; r <= ROWS; ++r) S.TSAMP[r - 1] = 10.0 * static_cast<double>(r);

  clear_values(S);
  S.VSAMP[0] = 10.0;
  S.VSAMP[1] = -160000.0;
  S.VSAMP[2] = 120000.0;
  S.VSAMP[3] = 395.0;
  S.VSAMP[5] = 0.9;
  S.VSAMP[6] = 110000.0;
  S.VSAMP[7] = 315.0;
  S.VSAMP[9] = 0.1;
  std::int64_t KIND = 2;
  const std::int64_t N = 4;
  UUWRITEPSF(&KIND, &IUNIT, &N, S.VSAMP, S.SNAME);

  S.VSAMP[0] = 123456.0;
  KIND = 3;
  UUWRITEPSF(&KIND, &IUNIT, &N, S.VSAMP, S.SNAME);

  table_call(S, IUNIT, 31, 1, 11, F31, 6);
  table_call(S, IUNIT, 32, 1, NROW, F32, 10);
  table_call(S, IUNIT, 33, 4, NROW, F33, 5);
  table_call(S, IUNIT, 34, 1, 8, F34, 6);
}

}  // namespace vornel
