// UUWRITEPSF: one block of the property file per call. The block is laid
// out in a store of 10 groups of 24 positions, six positions to a data
// record, in the call's own frame (about 2 KB), so calls may overlap. The
// records are made first and reach the unit together, so that a block
// stands whole in the file even when other threads write to the same unit.
#include <cstring>

#include "frame/constants.h"
#include "frame/isdef.h"
#include "frame/routines.h"
#include "psf/fmtfield.h"
#include "vornel/psf_layout.h"
#include "vornel/units.h"

namespace vornel {
namespace {

namespace L = psf_layout;

constexpr int GROUPS = L::max_groups;
constexpr int POSITIONS = L::values_per_group;
constexpr int FIELDS = L::fields_per_record;
constexpr int LABEL = L::label_width;
constexpr double SCALE = L::scale;
static_assert(L::undefined == UNDEFINED && L::record_length == RECLEN &&
                  L::field_width == FIELDLEN && L::name_length == NAMELEN,
              "the layout and the frame agree");

// The most records one block has: a table block of 10 groups of 4.
constexpr int MAX_RECORDS = 1 + GROUPS * L::records_per_group;

// Block store, record codes and the block's records as they are made.
struct Block {
  double STORE[GROUPS * POSITIONS];
  char CODES[GROUPS][L::code_width];
  char RECORD[MAX_RECORDS][RECLEN];
  vornel_unit_record pieces[MAX_RECORDS];
  int made = 0;

  double &position(int g, int p) { return STORE[(g - 1) * POSITIONS + (p - 1)]; }

  void set_code(int slot, int code) {
    CODES[slot - 1][0] = static_cast<char>('0' + code / 100 % 10);
    CODES[slot - 1][1] = static_cast<char>('0' + code / 10 % 10);
    CODES[slot - 1][2] = static_cast<char>('0' + code % 10);
  }

  void add(const char *a, std::size_t alen, const char *b, std::size_t blen) {
    pieces[made] = vornel_unit_record{a, alen, b, blen};
    ++made;
  }
};

// 0.001 x value, undefined when the value is: a product of the undefined
// marker would otherwise pass for a defined 1e-23 and be written as 0.
double thousandth(double v) { return ISDEF(v) != 0 ? SCALE * v : UNDEFINED; }

double header_value(const L::header_field &h, std::int64_t N, const double *VALS) {
  switch (h.source) {
    case L::header_source::count:
      return static_cast<double>(N);
    case L::header_source::copy:
      return VALS[h.index()];
    case L::header_source::thousandth:
      return thousandth(VALS[h.index()]);
    case L::header_source::difference:
      break;
  }
  const double a = VALS[h.index()];
  const double b = VALS[h.less_index()];
  return ISDEF(a) != 0 && ISDEF(b) != 0 ? SCALE * (a - b) : UNDEFINED;
}

// Data record k of group g, under the code in slot `code` and the mark:
// reads the store and the codes, adds one record to the block.
void make_record(Block &B, int g, int k, int code, char mark) {
  char *RECORD = B.RECORD[B.made];
  std::memcpy(RECORD, B.CODES[code - 1], L::code_width);
  RECORD[L::code_width] = mark;
  std::int64_t written = 0;  // FMTFIELD's count plays no part here
  for (int f = 1; f <= FIELDS; ++f) {
    const double v = B.position(g, FIELDS * (k - 1) + f);
    FMTFIELD(L::width14_selector, L::trailing_point_style, v, RECORD + LABEL + FIELDLEN * (f - 1),
             written);
  }
  B.add(RECORD, RECLEN, nullptr, 0);
}

// Reads N, VALS and NAME; writes group 1 of the store, the codes and the
// block's records.
void header_block(Block &B, const L::header_kind &H, std::int64_t N, const double *VALS,
                  const char *NAME) {
  B.add(H.label, LABEL, NAME, NAMELEN);
  for (const L::header_field &h : L::header_fields)
    if (h.kind == H.kind) B.position(1, h.position()) = header_value(h, N, VALS);
  for (int k = 1; k <= H.records; ++k) B.set_code(k, H.codes[k - 1]);
  for (int k = 1; k <= H.records; ++k) make_record(B, 1, k, k, L::header_mark);
}

// Reads N and VALS; writes the store, the codes and the block's records.
void table_block(Block &B, const L::table_kind &T, std::int64_t N, const double *VALS) {
  B.add(L::separator_record, L::separator_length, nullptr, 0);
  for (int g = 1; g <= T.groups; ++g) B.set_code(g, L::group_code(T.kind, g));

  // Group 2 decides which stretch of every group is shown.
  std::int64_t JFIRST = 0;
  std::int64_t JLAST = 0;
  for (std::int64_t i = 1; i <= N; ++i) {
    if (ISDEF(VALS[N + i - 1]) != 0) {
      if (JFIRST == 0) JFIRST = i;
      JLAST = i;
    }
  }
  if (T.kind == L::from_first_value_kind && JFIRST > 1) JFIRST = 1;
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
        B.position(g, static_cast<int>(p)) = scaled && ISDEF(v) != 0 ? v * SCALE : v;
      }
    }
  }

  const int records = L::table_records(NSHOW);
  for (int g = 1; g <= T.groups; ++g)
    for (int k = 1; k <= records; ++k) make_record(B, g, k, g, L::continuation_mark(k));
}

// Any other kind makes no record and writes nothing.
void write_block(std::int64_t kind, std::int32_t unit, std::int64_t N, const double *VALS,
                 const char *NAME) {
  Block B;
  for (double &v : B.STORE) v = UNDEFINED;
  std::memset(B.CODES, ' ', sizeof B.CODES);

  if (const L::header_kind *H = L::find_header(kind))
    header_block(B, *H, N, VALS, NAME);
  else if (const L::table_kind *T = L::find_table(kind))
    table_block(B, *T, N, VALS);
  if (B.made != 0) vornel_unit_write_block(unit, B.pieces, static_cast<std::size_t>(B.made));
}

}  // namespace
}  // namespace vornel

void vornel::uuwritepsf(const int64_t *KIND, const int32_t *IUNIT, const int64_t *N,
                        const double *VALS, const char *NAME) {
  vornel::write_block(*KIND, *IUNIT, *N, VALS, NAME);
}
