// UUWRITEPSF: one block of the property file per call. The block is laid
// out in a static store of 10 groups of 24 positions, six positions to a
// data record, and each record goes to the unit as soon as it is made.
#include <cstring>

#include "frame/constants.h"
#include "frame/isdef.h"
#include "frame/routines.h"
#include "psf/fmtfield.h"
#include "vornel/units.h"

namespace vornel {
namespace {

constexpr int GROUPS = 10;
constexpr int POSITIONS = 24;
constexpr int FIELDS = 6;        // value fields of a data record
constexpr int RECORDS = 4;       // data records of a group at most
constexpr int LABEL = 4;         // code and continuation mark
constexpr std::int64_t WIDTH14 = 2;
constexpr std::int64_t TRAILING_POINT = 1;
constexpr double SCALE = 0.001;  // the scaled groups hold thousands

// Block store, record codes and the record being assembled: static, reset
// at every call.
double STORE[GROUPS * POSITIONS];
char CODES[GROUPS][3];
char RECORD[RECLEN];

// Groups of a table kind and which of them are scaled by 0.001 (bit g-1).
struct TableKind {
  std::int64_t kind;
  int groups;
  unsigned scaled;
};
constexpr TableKind TABLES[] = {
    {31, 6, (1u << 2) | (1u << 4)},
    {32, 10, (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5)},
    {33, 5, (1u << 2) | (1u << 4)},
    {34, 6, (1u << 2) | (1u << 4)},
};

double &position(int g, int p) { return STORE[(g - 1) * POSITIONS + (p - 1)]; }

void set_code(int slot, std::int64_t code) {
  CODES[slot - 1][0] = static_cast<char>('0' + code / 100 % 10);
  CODES[slot - 1][1] = static_cast<char>('0' + code / 10 % 10);
  CODES[slot - 1][2] = static_cast<char>('0' + code % 10);
}

// 0.001 x value, undefined when the value is: a product of the undefined
// marker would otherwise pass for a defined 1e-23 and be written as 0.
double thousandth(double v) { return ISDEF(v) != 0 ? SCALE * v : UNDEFINED; }

// Data record k of group g, under the code in slot `code` and the mark.
void write_record(std::int32_t unit, int g, int k, int code, char mark) {
  std::memcpy(RECORD, CODES[code - 1], 3);
  RECORD[3] = mark;
  std::int64_t written = 0;  // FMTFIELD's count plays no part here
  for (int f = 1; f <= FIELDS; ++f) {
    const double v = position(g, FIELDS * (k - 1) + f);
    FMTFIELD(WIDTH14, TRAILING_POINT, v, RECORD + LABEL + FIELDLEN * (f - 1), written);
  }
  vornel_unit_write(unit, RECORD, RECLEN, nullptr, 0);
}

void header_block(std::int64_t KIND, std::int32_t unit, std::int64_t N, const double *VALS,
                  const char *NAME) {
  const char *label = KIND == 2 ? "201 " : "301 ";
  vornel_unit_write(unit, label, LABEL, NAME, NAMELEN);
  position(1, 1) = static_cast<double>(N);
  int records;
  if (KIND == 2) {
    position(1, 2) = VALS[0];
    position(1, 3) = VALS[5];
    position(1, 4) = VALS[9];
    position(1, 7) = VALS[3];
    position(1, 8) = VALS[7];
    position(1, 9) = thousandth(VALS[2]);
    position(1, 10) = ISDEF(VALS[2]) != 0 && ISDEF(VALS[6]) != 0
                          ? SCALE * (VALS[2] - VALS[6])
                          : UNDEFINED;
    position(1, 13) = VALS[1];
    set_code(1, 202);
    set_code(2, 204);
    set_code(3, 205);
    records = 3;
  } else {
    position(1, 7) = thousandth(VALS[0]);
    set_code(1, 302);
    set_code(2, 303);
    records = 2;
  }
  for (int k = 1; k <= records; ++k) write_record(unit, 1, k, k, ' ');
}

void table_block(const TableKind &T, std::int32_t unit, std::int64_t N, const double *VALS) {
  vornel_unit_write(unit, " ", 1, nullptr, 0);
  for (int g = 1; g <= T.groups; ++g) set_code(g, 10 * T.kind + g);

  // Group 2 decides which stretch of every group is shown.
  std::int64_t JFIRST = 0;
  std::int64_t JLAST = 0;
  for (std::int64_t i = 1; i <= N; ++i) {
    if (ISDEF(VALS[N + i - 1]) != 0) {
      if (JFIRST == 0) JFIRST = i;
      JLAST = i;
    }
  }
  if (T.kind == 34 && JFIRST > 1) JFIRST = 1;
  const std::int64_t NSHOW = JLAST - JFIRST + 1;

  // Position p of group g is VALS((g-1) N + JFIRST + p - 1); a value asked
  // for outside VALS(1) .. VALS(G N) is not the caller's, so it is
  // undefined. N of 0 or less stores nothing; for any N the index is formed
  // without overflow (an index past the 64-bit range lies past the array).
  if (N > 0) {
    std::int64_t total;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(T.groups), N, &total)) total = INT64_MAX;
    const std::int64_t shown = N < POSITIONS ? N : POSITIONS;
    for (int g = 1; g <= T.groups; ++g) {
      const bool scaled = (T.scaled >> (g - 1) & 1u) != 0;
      std::int64_t start;  // the index of position 1
      if (__builtin_mul_overflow(static_cast<std::int64_t>(g - 1), N, &start) ||
          __builtin_add_overflow(start, JFIRST, &start))
        break;
      for (std::int64_t p = 1; p <= shown; ++p) {
        if (start > total - (p - 1)) break;
        const std::int64_t t = start + p - 1;
        if (t < 1) continue;
        const double v = VALS[t - 1];
        position(g, static_cast<int>(p)) = scaled && ISDEF(v) != 0 ? v * SCALE : v;
      }
    }
  }

  for (int g = 1; g <= T.groups; ++g)
    for (int k = 1; k <= RECORDS && FIELDS * (k - 1) <= NSHOW; ++k)
      write_record(unit, g, k, g, " ABC"[k - 1]);
}

}  // namespace
}  // namespace vornel

void vornel::uuwritepsf(const int64_t *KIND, const int32_t *IUNIT, const int64_t *N,
                           const double *VALS, const char *NAME) {
  for (double &v : STORE) v = UNDEFINED;
  std::memset(CODES, ' ', sizeof CODES);

  const std::int64_t kind = *KIND;
  if (kind == 2 || kind == 3) {
    header_block(kind, *IUNIT, *N, VALS, NAME);
    return;
  }
  for (const TableKind &T : TABLES)
    if (T.kind == kind) {
      table_block(T, *IUNIT, *N, VALS);
      return;
    }
}
