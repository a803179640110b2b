// The reader walks the records once. Each record is classified by its
// shape, each data record's fields are checked on their own, and the block
// structure (header records and their codes, separators and their groups)
// is followed as a small state machine. A block without any finding is
// then decoded and written again through UUWRITEPSF: it is sound only when
// the writer gives back exactly its records, so the reader can never
// accept a block the writer cannot make, nor refuse one it made.
#include "tools/psf_read.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "frame/isdef.h"
#include "tools/psf_field.h"
#include "tools/tool.h"
#include "vornel/psf_layout.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace vornel::tool::psf {
namespace {

namespace layout = vornel::psf_layout;

constexpr std::size_t HEADER_LENGTH = layout::header_record_length;
constexpr std::size_t DATA_LENGTH = layout::record_length;
constexpr std::size_t LABEL = layout::label_width;
constexpr int FIELDS = layout::fields_per_record;
constexpr int MAX_RECORDS = layout::records_per_group;  // data records of a table group
constexpr std::int64_t MAX_N = layout::values_per_group;  // values of a table group that are stored
constexpr double UNDEFINED = layout::undefined;
// Defined, yet 0.001 times it is undefined: a value of a scaled group that
// counts for the shown stretch of the block but shows as an undefined field.
constexpr double HIDDEN = 1.0e-17;
// The unit on which blocks are written again for comparison.
constexpr std::int32_t VERIFY_UNIT = 11;
constexpr const char *MARKS = layout::continuation_marks;
constexpr const char *UNDEFINED_FIELD = layout::undefined_field;

int field_column(int f) { return static_cast<int>(LABEL) + 1 + FIELD_WIDTH * f; }

std::string code_text(int code) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", code);
  return b;
}

std::string mark_word(char c) { return "'" + printable(std::string_view(&c, 1)) + "'"; }

struct Record {
  std::string text;  // at most the first 2 x 88 characters of a longer line
  std::int64_t line = 0;
  // Data records: the value of each field that the rule turns into its
  // text (the undefined marker for an undefined field).
  double value[FIELDS] = {};
  const char *field(int f) const { return text.data() + LABEL + FIELD_WIDTH * f; }
  bool defined(int f) const { return std::memcmp(field(f), UNDEFINED_FIELD, FIELD_WIDTH) != 0; }
};

// What a failed decode says, and where.
struct Refusal {
  std::int64_t line = 0;
  std::int64_t column = 1;
  std::string message;
};

// ------------------------------------------------------------ rewriting

void collect(void *ctx, const char *text, std::size_t length) {
  static_cast<std::vector<std::string> *>(ctx)->emplace_back(text, length);
}

// The records UUWRITEPSF writes for one block. This calls the routine itself
// rather than the C++ layer: a file may hold blocks the layer refuses to
// write (more than 24 values a group), and the check must reproduce what
// the library writes for exactly those values.
std::vector<std::string> rewrite(const DecodedBlock &b) {
  std::vector<std::string> out;
  char name[40];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, b.name.data(), std::min(b.name.size(), sizeof name));
  static const double NONE[1] = {UNDEFINED};
  vornel_unit_capture(VERIFY_UNIT, collect, &out);
  UUWRITEPSF(&b.kind, &VERIFY_UNIT, &b.n, b.values.empty() ? NONE : b.values.data(), name);
  vornel_unit_close(VERIFY_UNIT);
  return out;
}

bool rewrites(const DecodedBlock &b, const std::vector<const Record *> &records) {
  const std::vector<std::string> out = rewrite(b);
  if (out.size() != records.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] != records[i]->text) return false;
  return true;
}

// ------------------------------------------------------------ decoding

// The count field of a header: N as a real.
std::optional<std::int64_t> header_count(const Record &r) {
  const FieldText f = read_field(r.field(0));
  if (f.form == Form::UNDEFINED) return 10000000000000000;  // above 1e15: undefined
  if (f.form == Form::OVERFLOW) return 100000000000000;     // 15 digits and a point
  if (f.form == Form::FIXED && f.decimals == 0) {
    const auto q = static_cast<std::int64_t>(f.q);
    return f.negative ? -q : q;
  }
  return std::nullopt;
}

// Fields that a header kind never fills must be undefined.
std::optional<Refusal> empty_fields(const Record &r, int from, const std::string &what) {
  for (int f = from; f < FIELDS; ++f)
    if (r.defined(f))
      return Refusal{r.line, field_column(f),
                     "field " + std::to_string(f + 1) + " of a " + what + " record is always undefined"};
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
bool difference_pair_on_grid(const Record &r204, const std::vector<double> &ds, Form form3, double &v3_out,
                             double &v7_out) {
  const std::string text3(r204.field(2), FIELD_WIDTH), text4(r204.field(3), FIELD_WIDTH);
  std::vector<double> v3s;
  auto add = [&](double v) {
    nearest(v, 4, [&](double c) {
      if (vornel::ISDEF(c) != 0 && scaled_rule_text(c) == text3) v3s.push_back(c);
      return false;
    });
  };
  for (double x : field_witnesses(r204.field(2))) add(x * 1000.0);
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

// Fields 3 and 4 of record 204: 0.001 x VALS(3), and 0.001 x (VALS(3) -
// VALS(7)) when both are defined (undefined otherwise), the difference
// scaled without a defined-value test. Finds the two values jointly: the
// difference D ranges over the values that field 4 allows, and VALS(7) =
// VALS(3) - D must itself be defined, which for large differences also
// constrains VALS(3).
bool difference_pair(const Record &r204, double &v3_out, double &v7_out) {
  const std::string text3(r204.field(2), FIELD_WIDTH), text4(r204.field(3), FIELD_WIDTH);
  const bool def3 = r204.defined(2), def4 = r204.defined(3);
  if (!def4) {
    const auto v3 = def3 ? scaled_field_value(r204.field(2), r204.value[2]) : UNDEFINED;
    if (!v3) return false;
    v3_out = *v3;
    v7_out = UNDEFINED;
    return true;
  }
  const Form form3 = read_field(r204.field(2)).form, form4 = read_field(r204.field(3)).form;
  // Differences whose thousandth gives field 4.
  std::vector<double> ds;
  if (const auto d = product_field_value(r204.field(3), r204.value[3])) ds.push_back(*d);
  for (double x : field_witnesses(r204.field(3))) ds.push_back(x * 1000.0);
  if (form4 == Form::OVERFLOW)
    for (double d : {-1.0e16, -1.0e19, -1.0e22, 1.0e16}) ds.push_back(d);
  // Values of VALS(3) that give field 3, and for a wide field 3 some that
  // leave a defined VALS(7) behind a difference.
  std::vector<double> v3s;
  if (!def3) {
    v3s = {HIDDEN};
  } else if (const auto v = scaled_field_value(r204.field(2), r204.value[2])) {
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
  return difference_pair_on_grid(r204, ds, form3, v3_out, v7_out);
}

std::optional<Refusal> decode_header(std::int64_t kind, const std::vector<const Record *> &recs,
                                     DecodedBlock &b) {
  const Record &first = *recs[1];
  const auto n = header_count(first);
  if (!n)
    return Refusal{first.line, field_column(0),
                   "field 1 holds the block's count, a whole number (\"" + rule_text(4.0) + "\" for 4)"};
  b.n = *n;
  b.values.assign(10, UNDEFINED);
  if (kind == 3) {
    const Record &r303 = *recs[2];
    for (const auto &[r, code] : {std::pair{&first, "302"}, std::pair{&r303, "303"}})
      if (auto e = empty_fields(*r, 1, code)) return e;
    if (r303.defined(0)) {
      const auto v = scaled_field_value(r303.field(0), r303.value[0]);
      if (!v) return Refusal{r303.line, field_column(0), "no value gives this field"};
      b.values[0] = *v;
    }
  } else {
    const Record &r204 = *recs[2], &r205 = *recs[3];
    if (auto e = empty_fields(first, 4, "202")) return e;
    if (auto e = empty_fields(r204, 4, "204")) return e;
    if (auto e = empty_fields(r205, 1, "205")) return e;
    b.values[0] = first.value[1];
    b.values[5] = first.value[2];
    b.values[9] = first.value[3];
    b.values[3] = r204.value[0];
    b.values[7] = r204.value[1];
    b.values[1] = r205.value[0];
    if (!difference_pair(r204, b.values[2], b.values[6]))
      return Refusal{r204.line, field_column(3),
                     "fields 3 and 4 are 0.001 x VALS(3) and 0.001 x (VALS(3) - VALS(7)); no two values give "
                     "these texts"};
  }
  if (!rewrites(b, recs)) return Refusal{recs[0]->line, 1, "the writer makes no header block with these records"};
  return std::nullopt;
}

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
    if (kind == 34 && first > 1) first = 1;
  };
  std::int64_t first, last;
  stretch(first, last);
  // In a scaled group 2 a defined value can show as an undefined field; such
  // a value may open or close the shown stretch.
  if (scaled_group(kind, 2) && J >= 1) {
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
  const bool opens = first == J || (kind == 34 && first == 0 && J == 1);
  if (N > MAX_N && R == MAX_RECORDS && opens && J >= 1 && J + MAX_N <= N &&
      (first == 0 || records_shown(last - first + 1) < R)) {
    group2[J + MAX_N - 1] = 1.0;
    stretch(first, last);
  }
  return first == J && records_shown(last - first + 1) == R;
}

std::optional<Refusal> decode_table(std::int64_t kind, int R, const std::vector<const Record *> &recs,
                                    DecodedBlock &b) {
  const int G = groups_of(kind);
  std::vector<std::vector<double>> V(static_cast<std::size_t>(G));
  std::vector<std::vector<bool>> def(static_cast<std::size_t>(G));
  std::int64_t last_defined = 0;
  for (int g = 0; g < G; ++g) {
    const bool scaled = scaled_group(kind, g + 1);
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

}  // namespace

// ------------------------------------------------------------ the walk

class Reader {
 public:
  Reader(const std::string &file, std::int64_t limit, ReadEvents &events)
      : file_(file), limit_(limit), events_(events) {}

  void feed(const char *data, std::size_t size);
  void finish();

  bool done() const { return done_; }
  bool limit_reached() const { return limit_reached_; }
  std::int64_t records() const { return line_no_; }
  std::int64_t blocks() const { return blocks_; }
  std::int64_t findings() const { return findings_; }

 private:
  enum class State { OUTSIDE, HEADER, TABLE, LOST };

  void add(std::int64_t line, std::int64_t column, const std::string &message);
  void flush(bool all);
  void end_line(bool line_feed);
  void record(std::string_view text, std::size_t length, std::int64_t line);
  void data_record(Record &r, std::size_t length);
  void header_record(Record &r);
  void table_record(Record &r, int code, char mark);
  void open_block(State s, std::int64_t kind, const Record &opener);
  bool complete() const;
  void end_group();
  void close_block();
  void lose() {
    state_ = State::LOST;
    faulty_ = true;
  }

  std::string file_;
  std::int64_t limit_;
  ReadEvents &events_;
  // Findings wait here until no later one can come before them: those of
  // the open block until it closes (it may still be found short), the
  // others until their line ends.
  std::vector<Finding> pending_;
  std::int64_t findings_ = 0, blocks_ = 0;
  bool done_ = false, limit_reached_ = false;

  // The line being read: its first KEEP bytes, its length and last byte.
  static constexpr std::size_t KEEP = 2 * DATA_LENGTH;
  std::string line_;
  std::size_t length_ = 0;
  char last_ = 0;
  std::size_t first_cr_ = 0;  // 1-based column of a CR in the line, 0 for none
  std::int64_t line_no_ = 0;
  std::uint64_t bytes_ = 0;
  bool crlf_reported_ = false, cr_alone_reported_ = false;

  std::vector<Record> records_;  // of the open block, opener first

  State state_ = State::OUTSIDE;
  std::int64_t kind_ = 0;
  bool faulty_ = false;
  bool opened_by_empty_ = false;  // the block's separator reads as stripped to nothing
  int group_ = 0, in_group_ = 0, group_size_ = 0;
  std::int64_t group_line_ = 0;
};

void Reader::add(std::int64_t line, std::int64_t column, const std::string &message) {
  if (done_) return;
  ++findings_;
  if (limit_ > 0 && findings_ > limit_) {
    pending_.push_back({file_, line, 1,
                        "more than " + std::to_string(limit_) +
                            " findings: the rest of the file is not checked (--max-findings 0 lists all)"});
    done_ = limit_reached_ = true;
    return;
  }
  pending_.push_back({file_, line, column, message});
}

void Reader::flush(bool all) {
  if (pending_.empty()) return;
  std::stable_sort(pending_.begin(), pending_.end(), [](const Finding &a, const Finding &b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  const bool open = !all && (state_ == State::HEADER || state_ == State::TABLE);
  const std::int64_t before = open ? records_.front().line : INT64_MAX;
  std::size_t n = 0;
  while (n < pending_.size() && pending_[n].line < before) events_.finding(pending_[n++]);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Reader::feed(const char *data, std::size_t size) {
  for (std::size_t i = 0; i < size && !done_; ++i) {
    const char c = data[i];
    ++bytes_;
    if (c == '\n') {
      end_line(true);
      continue;
    }
    if (c == '\0') {
      ++line_no_;
      add(line_no_, static_cast<std::int64_t>(length_) + 1,
          "a NUL byte: this is a binary file, not a property file");
      done_ = true;
      break;
    }
    if (c == '\r' && first_cr_ == 0) first_cr_ = length_ + 1;
    if (line_.size() < KEEP) line_ += c;
    ++length_;
    last_ = c;
  }
  if (done_) flush(true);
}

void Reader::finish() {
  if (!done_) {
    if (bytes_ == 0) {
      add(1, 1, "the file is empty: a property file holds at least one block");
    } else if (length_ > 0) {
      end_line(false);
    }
  }
  if (!done_) close_block();
  flush(true);
}

namespace {

bool is_header(std::string_view text, std::size_t length) {
  if (length != HEADER_LENGTH) return false;
  for (const layout::header_kind &h : layout::header_kinds)
    if (text.starts_with(h.label)) return true;
  return false;
}

}  // namespace

void Reader::end_line(bool line_feed) {
  ++line_no_;
  const std::int64_t line = line_no_;
  std::string_view text = line_;
  std::size_t length = length_;
  if (!line_feed)
    add(line, static_cast<std::int64_t>(length) + 1, "the last record has no line feed: the file ends inside a record");
  // A name may end in a CR of its own: a header record keeps it.
  // Records that end in a CR alone run together; the last CR of the run
  // says nothing more.
  const bool runs_together = first_cr_ != 0 && first_cr_ < length;
  if (length > 0 && last_ == '\r' && !is_header(text, length)) {
    if (!crlf_reported_ && !runs_together) {
      add(line, static_cast<std::int64_t>(length),
          "a CR before the line feed: the writer ends records with a line feed alone (reported once per file)");
      crlf_reported_ = true;
    }
    --length;
    if (text.size() > length) text.remove_suffix(1);
  }
  // Records that end in a CR alone run together into a line of no record's
  // length: said once, in place of that length. A stray CR in a record of
  // the writer's length is a fault of its field or label, found there.
  const bool shaped = length == 1 || length == HEADER_LENGTH || length == DATA_LENGTH;
  if (runs_together && !shaped && !cr_alone_reported_) {
    add(line, static_cast<std::int64_t>(first_cr_),
        "a CR inside a record: records that end in a CR alone are not the writer's, which ends each "
        "with a line feed (reported once per file)");
    cr_alone_reported_ = true;
    faulty_ = true;
    if (state_ != State::OUTSIDE) lose();
  } else {
    record(text, length, line);
  }
  line_.clear();
  length_ = 0;
  last_ = 0;
  first_cr_ = 0;
  flush(false);
}

namespace {

bool digits3(std::string_view t) {
  return t.size() >= 3 && std::all_of(t.begin(), t.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void Reader::record(std::string_view text, std::size_t length, std::int64_t line) {
  Record r;
  r.text = std::string(text);
  r.line = line;
  if (is_header(text, length)) {
    open_block(State::HEADER, text[0] == '2' ? 2 : 3, r);
    return;
  }
  for (const layout::header_kind &h : layout::header_kinds) {
    if (!text.starts_with(h.label)) continue;
    add(line, 1, "a header record of " + std::to_string(length) + " characters; it has 44, its label and the " +
                     "40-character name" + (length < HEADER_LENGTH ? " (were its trailing blanks stripped?)" : ""));
    open_block(State::HEADER, h.kind, r);
    faulty_ = true;
    return;
  }
  if (length == 0 && (state_ == State::OUTSIDE || state_ == State::LOST || complete() ||
                      (state_ == State::TABLE && kind_ == 0))) {
    add(line, 1, "an empty record: the writer writes none, and a separator holds one blank (was it stripped?)");
    open_block(State::TABLE, 0, r);
    faulty_ = opened_by_empty_ = true;
    return;
  }
  if (length == layout::separator_length && text == layout::separator_record) {
    open_block(State::TABLE, 0, r);
    return;
  }
  if (digits3(text)) {
    data_record(r, length);
    return;
  }
  std::string what;
  if (length == 0)
    what = "an empty record: the writer writes none";
  else if (length == 1)
    what = "a 1-character record is a separator and holds one blank";
  else if (length == HEADER_LENGTH)
    what = "a 44-character record is a header record and begins with \"201 \" or \"301 \"";
  else if (length == DATA_LENGTH)
    what = "a data record begins with a three-digit record code";
  else
    what = "a record of " + std::to_string(length) +
           " characters: the writer writes header records (44), separators (1) and data records (88)";
  add(line, 1, what);
  // The block cannot be read past a record of no known shape; what follows
  // reads as outside it, so that no finding waits on it for long.
  if (state_ == State::HEADER || state_ == State::TABLE) lose();
  faulty_ = true;
}

void Reader::data_record(Record &r, std::size_t length) {
  const std::string_view t = r.text;
  bool sound = true;
  if (length != DATA_LENGTH) {
    add(r.line, static_cast<std::int64_t>(std::min(length, DATA_LENGTH)) + 1,
        "a data record of " + std::to_string(length) + " characters; it has 88");
    sound = false;
  } else {
    for (int f = 0; f < FIELDS; ++f) {
      if (const auto v = field_value(r.field(f))) {
        r.value[f] = *v;
      } else {
        add(r.line, field_column(f), "field " + std::to_string(f + 1) + " " + field_problem(r.field(f)));
        sound = false;
      }
    }
  }
  if (!sound) faulty_ = true;
  const int code = (t[0] - '0') * 100 + (t[1] - '0') * 10 + (t[2] - '0');
  const char mark = t.size() > 3 ? t[3] : ' ';
  // The first group of a table where no separator opened one: the rest
  // reads as that block rather than as damage to the one before.
  const bool new_table = code % 10 == 1 && layout::is_table_kind(code / 10) &&
                         (state_ == State::OUTSIDE || state_ == State::HEADER ||
                          (state_ == State::TABLE && kind_ != 0 && code != 10 * kind_ + group_));
  if (new_table) {
    add(r.line, 1, "group " + code_text(code) +
                       " begins a new table block, but no separator record (one blank) stands before it");
    open_block(State::TABLE, 0, r);
    faulty_ = true;
  }
  switch (state_) {
    case State::OUTSIDE:
      add(r.line, 1, "a data record outside a block: a block opens with a header record or a separator");
      lose();
      return;
    case State::LOST: return;
    case State::HEADER: header_record(r); break;
    case State::TABLE: table_record(r, code, mark); break;
  }
  if (state_ != State::LOST) records_.push_back(r);
}

bool Reader::complete() const {
  if (state_ == State::HEADER)
    return records_.size() - 1 == static_cast<std::size_t>(layout::find_header(kind_)->records);
  return state_ == State::TABLE && kind_ != 0 && group_ == groups_of(kind_) && in_group_ == group_size_;
}

void Reader::header_record(Record &r) {
  const int *codes = layout::find_header(kind_)->codes;
  const auto count = static_cast<std::size_t>(layout::find_header(kind_)->records);
  const std::string list = kind_ == 2 ? "202, 204, 205" : "302, 303";
  const std::size_t k = records_.size() - 1;  // data records so far
  const int code = (r.text[0] - '0') * 100 + (r.text[1] - '0') * 10 + (r.text[2] - '0');
  if (k >= count) {
    add(r.line, 1, "a kind-" + std::to_string(kind_) + " header block has " + std::to_string(count) +
                       " data records (" + list + "); this is one more");
    lose();
    return;
  }
  if (code != codes[k]) {
    add(r.line, 1, "record code " + code_text(code) + " where " + code_text(codes[k]) + " belongs (a kind-" +
                       std::to_string(kind_) + " header block has " + list + " in this order)");
    lose();
    return;
  }
  if (r.text.size() > 3 && r.text[3] != ' ') {
    add(r.line, 4, "continuation mark " + mark_word(r.text[3]) + " in a header block, where it is a blank");
    faulty_ = true;
  }
}

void Reader::table_record(Record &r, int code, char mark) {
  const std::string where = code_text(code);
  if (std::strchr(MARKS, mark) == nullptr || mark == '\0') {
    add(r.line, 4, "continuation mark " + mark_word(mark) + ": the mark of a data record is a blank, A, B or C");
    faulty_ = true;
  }
  auto group_code = [this](int g) { return static_cast<int>(10 * kind_) + g; };
  auto expect_mark = [&](int k) {
    if (k <= MAX_RECORDS && mark != MARKS[k - 1] && std::strchr(MARKS, mark) != nullptr) {
      add(r.line, 4, "continuation mark " + mark_word(mark) + " on record " + std::to_string(k) + " of group " +
                         where + ", where it is " + mark_word(MARKS[k - 1]));
      faulty_ = true;
    }
  };
  if (kind_ == 0) {
    if (code != 311 && code != 321 && code != 331 && code != 341) {
      add(r.line, 1, "a table block begins with group code 311, 321, 331 or 341, not " + where);
      lose();
      return;
    }
    kind_ = code / 10;
    group_ = 1;
    in_group_ = 1;
    group_line_ = r.line;
    expect_mark(1);
    return;
  }
  if (code == group_code(group_)) {
    ++in_group_;
    if (in_group_ > MAX_RECORDS) {
      // No block of the writer is longer; what follows is read as outside.
      add(r.line, 1, "group " + where + " has more than 4 records");
      lose();
      return;
    }
    expect_mark(in_group_);
    return;
  }
  const int G = groups_of(kind_);
  if (group_ < G && code == group_code(group_ + 1)) {
    end_group();
    ++group_;
    in_group_ = 1;
    group_line_ = r.line;
    expect_mark(1);
    return;
  }
  std::string expected = code_text(group_code(group_));
  if (group_ < G) expected += " or " + code_text(group_code(group_ + 1));
  add(r.line, 1, "record code " + where + " where " + expected + " belongs (a kind-" + std::to_string(kind_) +
                     " block has groups " + code_text(group_code(1)) + " to " + code_text(group_code(G)) +
                     " in this order)");
  lose();
}

void Reader::end_group() {
  if (group_ == 1) {
    group_size_ = in_group_;
  } else if (in_group_ != group_size_) {
    add(group_line_, 1, "group " + code_text(static_cast<int>(10 * kind_) + group_) + " has " +
                            std::to_string(in_group_) + (in_group_ == 1 ? " record" : " records") +
                            " where group " + code_text(static_cast<int>(10 * kind_) + 1) + " has " +
                            std::to_string(group_size_) +
                            "; every group of a block has the same number of records");
    faulty_ = true;
  }
}

void Reader::open_block(State s, std::int64_t kind, const Record &opener) {
  close_block();
  state_ = s;
  kind_ = kind;
  faulty_ = false;
  opened_by_empty_ = false;
  group_ = in_group_ = group_size_ = 0;
  records_.assign(1, opener);
}

void Reader::close_block() {
  if (state_ == State::OUTSIDE || state_ == State::LOST) {
    state_ = State::OUTSIDE;
    return;
  }
  const std::int64_t opened = records_.front().line;
  bool complete = true;
  if (state_ == State::HEADER) {
    const std::size_t want = kind_ == 2 ? 3 : 2;
    if (records_.size() - 1 < want) {
      add(opened, 1, "the kind-" + std::to_string(kind_) + " header block ends after " +
                         std::to_string(records_.size() - 1) + " of its " + std::to_string(want) + " data records");
      complete = false;
    }
  } else if (kind_ == 0) {
    if (!opened_by_empty_) add(opened, 1, "a separator with no table group after it");
    complete = false;
  } else {
    end_group();
    if (group_ < groups_of(kind_)) {
      add(opened, 1, "the kind-" + std::to_string(kind_) + " table block ends after " + std::to_string(group_) +
                         " of its " + std::to_string(groups_of(kind_)) + " groups");
      complete = false;
    }
  }
  if (complete && !faulty_) {
    std::vector<const Record *> recs;
    for (const Record &r : records_) recs.push_back(&r);
    DecodedBlock b;
    b.kind = kind_;
    b.line = opened;
    std::optional<Refusal> refused;
    if (state_ == State::HEADER) {
      b.name = std::string(records_.front().text.substr(LABEL));
      refused = decode_header(kind_, recs, b);
    } else {
      refused = decode_table(kind_, group_size_, recs, b);
    }
    if (refused) {
      add(refused->line, refused->column, refused->message);
    } else {
      ++blocks_;
      events_.block(b);
    }
  }
  state_ = State::OUTSIDE;
  records_.clear();
}

int groups_of(std::int64_t kind) { return layout::groups_of(kind); }

bool scaled_group(std::int64_t kind, int g) { return layout::is_scaled(kind, g); }

StreamReader::StreamReader(const std::string &file, std::int64_t limit, ReadEvents &events)
    : reader_(std::make_unique<Reader>(file, limit, events)) {}
StreamReader::~StreamReader() = default;
void StreamReader::feed(const char *data, std::size_t size) { reader_->feed(data, size); }
void StreamReader::finish() { reader_->finish(); }
bool StreamReader::stopped() const { return reader_->done(); }
bool StreamReader::limit_reached() const { return reader_->limit_reached(); }
std::int64_t StreamReader::records() const { return reader_->records(); }
std::int64_t StreamReader::blocks() const { return reader_->blocks(); }
std::int64_t StreamReader::findings() const { return reader_->findings(); }

InputFile::InputFile(const std::string &path, int exit_code) : path_(path), exit_code_(exit_code) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw Failure(path + ": is a directory, not a property file", exit_code);
  in_ = std::fopen(path.c_str(), "rb");
  if (in_ == nullptr) throw Failure(path + ": cannot open: " + std::strerror(errno), exit_code);
  regular_ = std::filesystem::is_regular_file(path, ec);
}

InputFile::~InputFile() {
  if (in_ != nullptr) std::fclose(in_);
}

void InputFile::rewind() {
  if (std::fseek(in_, 0, SEEK_SET) != 0)
    throw Failure(path_ + ": cannot read it again: " + std::strerror(errno), exit_code_);
}

std::size_t InputFile::read(char *buffer, std::size_t size) {
  const std::size_t got = std::fread(buffer, 1, size, in_);
  if (got == 0 && std::ferror(in_) != 0) throw Failure(path_ + ": cannot read: " + std::strerror(errno), exit_code_);
  return got;
}

void feed_file(InputFile &in, StreamReader &reader, const std::function<void(const char *, std::size_t)> &keep) {
  std::vector<char> buffer(1 << 16);
  while (!reader.stopped()) {
    const std::size_t got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (keep) keep(buffer.data(), got);
    reader.feed(buffer.data(), got);
  }
  reader.finish();
}

}  // namespace vornel::tool::psf
