// A block's fields are read one by one (psf_field.h): each text gives the
// values the rule turns into it. What is left is to choose, among those,
// values the writer lays out as the block shows them: for a header, the
// layout's map of VALS slots onto fields; for a table, the group length N
// and first shown value that the undefined fields fit. Every choice is
// proved by writing the block again (psf_rewrite.h).
#include "psfread/psf_decode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/isdef.h"
#include "psfread/psf_field.h"
#include "psfread/psf_rewrite.h"
#include "vornel/psf_layout.h"

namespace vornel::psfread {
namespace {

namespace layout = vornel::psf_layout;

constexpr int FIELDS = layout::fields_per_record;
constexpr int MAX_RECORDS = layout::records_per_group;  // data records of a table group
constexpr std::int64_t MAX_N = layout::values_per_group;  // values of a table group that are stored
constexpr double UNDEFINED = layout::undefined;
// Defined, yet 0.001 times it is undefined: a value of a scaled group that
// counts for the shown stretch of the block but shows as an undefined field.
constexpr double HIDDEN = 1.0e-17;
static_assert(layout::is_defined(HIDDEN) && !layout::is_defined(HIDDEN * layout::scale));

// The count field of a header: N as a real.
std::optional<std::int64_t> header_count(const Record &r, int field) {
  const FieldText f = read_field(r.field(field));
  if (f.form == Form::UNDEFINED) return 10000000000000000;  // above 1e15: undefined
  if (f.form == Form::OVERFLOW) return 100000000000000;     // 15 digits and a point
  if (f.form == Form::FIXED && f.decimals == 0) {
    const auto q = static_cast<std::int64_t>(f.q);
    return f.negative ? -q : q;
  }
  return std::nullopt;
}

// f(x), then f of the doubles next to x, up to k steps either way, nearest
// first; true at the first that holds.
template <typename F>
bool nearest(double x, int k, F f) {
  if (f(x)) return true;
  double up = x, down = x;
  for (int i = 0; i < k; ++i) {
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
    if (f(up) || f(down)) return true;
  }
  return false;
}

// The spacing of doubles at the magnitude of x.
double spacing(double x) {
  const double m = std::fabs(x);
  return std::nextafter(m, HUGE_VAL) - m;
}

bool gives_difference(double v3, double v7, const std::string &text4, double &v3_out, double &v7_out) {
  if (vornel::ISDEF(v7) == 0 || rule_text(layout::scale * (v3 - v7)) != text4) return false;
  v3_out = v3;
  v7_out = v7;
  return true;
}

// The wide search behind difference_pair, for a VALS(3) so large that few
// differences are differences of two doubles near it. Field 3 allows a
// range of VALS(3): where its doubles lie closest (at the range's small end,
// and for an overflow field at the whole thousandths just past -1e15 and
// just beside the difference itself) each difference that field 4 allows is
// tried as the nearest multiple of that spacing, which VALS(3) - VALS(7)
// gives exactly.
bool difference_pair_on_grid(const Record &r, int f3, int f4, const std::vector<double> &ds, Form form3,
                             double &v3_out, double &v7_out) {
  const std::string text3(r.field(f3), FIELD_WIDTH), text4(r.field(f4), FIELD_WIDTH);
  std::vector<double> v3s;
  auto add = [&](double v) {
    nearest(v, 4, [&](double c) {
      if (vornel::ISDEF(c) != 0 && scaled_rule_text(c) == text3) v3s.push_back(c);
      return false;
    });
  };
  for (double x : field_witnesses(r.field(f3))) add(x * 1000.0);
  if (form3 == Form::OVERFLOW) {
    // A field too narrow for 0.001 x VALS(3): a negative whole thousandth of
    // at least 13 digits, VALS(3) at -1e15 or beyond.
    for (double v : {-1.0e15, -1125899906842624.0, -2251799813685248.0, -4503599627370496.0, -9007199254740992.0})
      add(v);
    for (double d : ds)
      for (int k = -8; k <= 8; ++k) add(d + k * spacing(d));
  }
  std::sort(v3s.begin(), v3s.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  v3s.erase(std::unique(v3s.begin(), v3s.end()), v3s.end());
  for (double v3 : v3s)
    for (double d : ds) {
      const double q = spacing(std::max(std::fabs(v3), std::fabs(v3 - d)));
      const double k = std::round(d / q);
      for (double dd : {d, k * q, (k - 1.0) * q, (k + 1.0) * q})
        if (nearest(v3 - dd, 1, [&](double c) { return gives_difference(v3, c, text4, v3_out, v7_out); }))
          return true;
    }
  return false;
}

// The thousandth of a slot a (field f3 of record r) beside the thousandth of
// the difference a - b (field f4), the latter undefined unless both slots
// are defined (in the kind-2 header, fields 3 and 4 of record 204, of
// VALS(3) and VALS(3) - VALS(7)). Finds the two values jointly: the
// difference D ranges over the values that field 4 allows, and VALS(7) =
// VALS(3) - D must itself be defined, which for large differences also
// constrains VALS(3).
bool difference_pair(const Record &r, int f3, int f4, double &v3_out, double &v7_out) {
  const std::string text3(r.field(f3), FIELD_WIDTH), text4(r.field(f4), FIELD_WIDTH);
  const bool def3 = r.defined(f3), def4 = r.defined(f4);
  if (!def4) {
    const auto v3 = def3 ? scaled_field_value(r.field(f3), r.value[f3]) : UNDEFINED;
    if (!v3) return false;
    v3_out = *v3;
    v7_out = UNDEFINED;
    return true;
  }
  const Form form3 = read_field(r.field(f3)).form, form4 = read_field(r.field(f4)).form;
  // Differences whose thousandth gives field 4.
  std::vector<double> ds;
  if (const auto d = product_field_value(r.field(f4), r.value[f4])) ds.push_back(*d);
  for (double x : field_witnesses(r.field(f4))) ds.push_back(x * 1000.0);
  if (form4 == Form::OVERFLOW)
    for (double d : {-1.0e16, -1.0e19, -1.0e22, 1.0e16}) ds.push_back(d);
  // Values of VALS(3) that give field 3, and for a wide field 3 some that
  // leave a defined VALS(7) behind a difference.
  std::vector<double> v3s;
  if (!def3) {
    v3s = {HIDDEN};
  } else if (const auto v = scaled_field_value(r.field(f3), r.value[f3])) {
    v3s.push_back(*v);
  }
  if (form3 == Form::OVERFLOW || form3 == Form::SCIENTIFIC)
    for (double d : ds)
      for (double v7 : {0.0, 1.0e15, -1.0e15}) v3s.push_back(d + v7);
  for (double v3 : v3s) {
    if (vornel::ISDEF(v3) == 0 || scaled_rule_text(v3) != text3) continue;
    std::vector<double> v7s;
    for (double d : ds) v7s.push_back(v3 - d);
    v7s.push_back(1.0e15);
    for (double v7 : v7s) {
      // Nearest first, so that round values come back round.
      if (nearest(v7, 3, [&](double c) { return gives_difference(v3, c, text4, v3_out, v7_out); })) return true;
    }
  }
  return difference_pair_on_grid(r, f3, f4, ds, form3, v3_out, v7_out);
}

// The layout's entry for field f (1-based) of data record k of a header
// kind, if the writer fills that field.
const layout::header_field *filled(std::int64_t kind, int k, int f) {
  for (const layout::header_field &h : layout::header_fields)
    if (h.kind == kind && h.record == k && h.field == f) return &h;
  return nullptr;
}

// The thousandth that a difference field stands beside: of the slot the
// difference subtracts from, in the same record.
const layout::header_field *minuend_of(const layout::header_field &d) {
  for (const layout::header_field &h : layout::header_fields)
    if (h.kind == d.kind && h.record == d.record && h.source == layout::header_source::thousandth &&
        h.slot == d.slot)
      return &h;
  return nullptr;
}

}  // namespace

std::optional<Refusal> decode_header(std::int64_t kind, const std::vector<const Record *> &recs,
                                     DecodedBlock &b) {
  const layout::header_kind &h = *layout::find_header(kind);
  auto record = [&recs](const layout::header_field &f) -> const Record & { return *recs[f.record]; };
  b.values.assign(layout::header_values, UNDEFINED);
  for (const layout::header_field &f : layout::header_fields) {
    if (f.kind != kind || f.source != layout::header_source::count) continue;
    const auto n = header_count(record(f), f.field - 1);
    if (!n)
      return Refusal{record(f).line, field_column(f.field - 1),
                     "field " + std::to_string(f.field) + " holds the block's count, a whole number (\"" +
                         rule_text(4.0) + "\" for 4)"};
    b.n = *n;
  }
  // Fields that a header kind never fills must be undefined.
  for (int k = 1; k <= h.records; ++k)
    for (int f = 1; f <= FIELDS; ++f)
      if (filled(kind, k, f) == nullptr && recs[static_cast<std::size_t>(k)]->defined(f - 1))
        return Refusal{recs[static_cast<std::size_t>(k)]->line, field_column(f - 1),
                       "field " + std::to_string(f) + " of a " + std::to_string(h.codes[k - 1]) +
                           " record is always undefined"};
  for (const layout::header_field &f : layout::header_fields) {
    if (f.kind != kind) continue;
    const Record &r = record(f);
    const int i = f.field - 1;
    switch (f.source) {
      case layout::header_source::count: break;
      case layout::header_source::copy: b.values[static_cast<std::size_t>(f.index())] = r.value[i]; break;
      case layout::header_source::thousandth: {
        bool paired = false;
        for (const layout::header_field &d : layout::header_fields)
          paired = paired || (d.source == layout::header_source::difference && minuend_of(d) == &f);
        if (paired || !r.defined(i)) break;  // a minuend is read with its difference
        const auto v = scaled_field_value(r.field(i), r.value[i]);
        if (!v) return Refusal{r.line, field_column(i), "no value gives this field"};
        b.values[static_cast<std::size_t>(f.index())] = *v;
        break;
      }
      case layout::header_source::difference: {
        const layout::header_field &m = *minuend_of(f);
        if (!difference_pair(r, m.field - 1, i, b.values[static_cast<std::size_t>(f.index())],
                             b.values[static_cast<std::size_t>(f.less_index())]))
          return Refusal{r.line, field_column(i),
                         "fields " + std::to_string(m.field) + " and " + std::to_string(f.field) + " are " +
                             "0.001 x VALS(" + std::to_string(f.slot) + ") and 0.001 x (VALS(" +
                             std::to_string(f.slot) + ") - VALS(" + std::to_string(f.less) +
                             ")); no two values give these texts"};
        break;
      }
    }
  }
  if (!rewrites(b, recs)) return Refusal{recs[0]->line, 1, "the writer makes no header block with these records"};
  return std::nullopt;
}

namespace {

int records_shown(std::int64_t nshow) { return layout::table_records(nshow); }

// The values of a table block of G groups of R records each, laid out as
// the writer lays them out for group length N and first shown value J of
// group 2. False when this layout cannot give the fields.
bool table_layout(std::int64_t kind, int G, int R, const std::vector<std::vector<double>> &V,
                  const std::vector<std::vector<bool>> &def, std::int64_t N, std::int64_t J,
                  std::vector<double> &vals) {
  const std::int64_t total = G * N;
  vals.assign(static_cast<std::size_t>(total), UNDEFINED);
  for (int g = 0; g < G; ++g) {
    for (int p = 1; p <= FIELDS * R; ++p) {
      const bool d = def[g][p - 1];
      const std::int64_t t = g * N + J + p - 1;  // VALS index, 1-based
      if (p > N || t < 1 || t > total) {
        if (d) return false;
        continue;
      }
      vals[static_cast<std::size_t>(t - 1)] = V[g][p - 1];
    }
  }
  if (N == 0) return R == 1;
  double *group2 = vals.data() + N;
  auto stretch = [&](std::int64_t &first, std::int64_t &last) {
    first = last = 0;
    for (std::int64_t i = 1; i <= N; ++i)
      if (vornel::ISDEF(group2[i - 1]) != 0) {
        if (first == 0) first = i;
        last = i;
      }
    if (kind == layout::from_first_value_kind && first > 1) first = 1;
  };
  std::int64_t first, last;
  stretch(first, last);
  // In a scaled group 2 a defined value can show as an undefined field; such
  // a value may open or close the shown stretch.
  if (layout::is_scaled(kind, 2) && J >= 1) {
    if (first != J && (first == 0 || first > J) && vornel::ISDEF(group2[J - 1]) == 0) {
      group2[J - 1] = HIDDEN;
      stretch(first, last);
    }
    const std::int64_t close = J + 6 * (R - 1) - 1;
    if (first == J && records_shown(last - first + 1) < R && close <= N && close > last &&
        vornel::ISDEF(group2[close - 1]) == 0) {
      group2[close - 1] = HIDDEN;
      stretch(first, last);
    }
  }
  // Beyond 24 values a group keeps only its first 24, but every value of
  // group 2 still counts for the stretch: a defined value past the stored
  // ones can stretch it to four records. In kind 34 it can be the only
  // defined value of group 2, the stretch then starting at 1 all the same.
  const bool opens = first == J || (kind == layout::from_first_value_kind && first == 0 && J == 1);
  if (N > MAX_N && R == MAX_RECORDS && opens && J >= 1 && J + MAX_N <= N &&
      (first == 0 || records_shown(last - first + 1) < R)) {
    group2[J + MAX_N - 1] = 1.0;
    stretch(first, last);
  }
  return first == J && records_shown(last - first + 1) == R;
}

}  // namespace

std::optional<Refusal> decode_table(std::int64_t kind, int R, const std::vector<const Record *> &recs,
                                    DecodedBlock &b) {
  const int G = layout::groups_of(kind);
  std::vector<std::vector<double>> V(static_cast<std::size_t>(G));
  std::vector<std::vector<bool>> def(static_cast<std::size_t>(G));
  std::int64_t last_defined = 0;
  for (int g = 0; g < G; ++g) {
    const bool scaled = layout::is_scaled(kind, g + 1);
    for (int k = 0; k < R; ++k) {
      const Record &r = *recs[1 + static_cast<std::size_t>(g * R + k)];
      for (int f = 0; f < FIELDS; ++f) {
        const bool d = r.defined(f);
        double v = r.value[f];
        if (scaled && d) {
          const auto s = scaled_field_value(r.field(f), v);
          if (!s) return Refusal{r.line, field_column(f), "no value of a scaled group gives this field"};
          v = *s;
        }
        V[g].push_back(v);
        def[g].push_back(d);
        if (d) last_defined = std::max<std::int64_t>(last_defined, FIELDS * k + f + 1);
      }
    }
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> layouts;
  if (last_defined == 0) layouts.push_back({0, 0});
  if (last_defined <= MAX_N) layouts.push_back({std::max<std::int64_t>(last_defined, 1), 1});
  for (std::int64_t N = 1; N <= MAX_N; ++N)
    for (std::int64_t J = 0; J <= N; ++J) layouts.push_back({N, J});
  // Hosts may pass more than 24 values a group; only such a layout is left
  // when a four-record block shows fewer than 18 values of group 2.
  if (R == MAX_RECORDS)
    for (std::int64_t N = MAX_N + 1; N <= 2 * MAX_N; ++N)
      for (std::int64_t J = 1; J + MAX_N <= N; ++J) layouts.push_back({N, J});
  b.kind = kind;
  for (const auto &[N, J] : layouts) {
    if (!table_layout(kind, G, R, V, def, N, J, b.values)) continue;
    b.n = N;
    if (rewrites(b, recs)) return std::nullopt;
  }
  return Refusal{recs[0]->line, 1,
                 "the writer makes no kind-" + std::to_string(kind) +
                     " block with these records: the undefined fields fit no group length"};
}

}  // namespace vornel::psfread
