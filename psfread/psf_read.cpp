// The reader walks the records once. Each record is classified by its
// shape, each data record's fields are checked on their own, and the block
// structure (header records and their codes, separators and their groups)
// is followed as a small state machine. A block without any finding is
// then decoded (psf_decode.h) and written again through UUWRITEPSF
// (psf_rewrite.h): it is sound only when the writer gives back exactly its
// records, so the reader can never accept a block the writer cannot make,
// nor refuse one it made. The records come from psf_records.h, in bounded
// pieces.
#include "psfread/psf_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "psfread/psf_block.h"
#include "psfread/psf_decode.h"
#include "psfread/psf_field.h"
#include "psfread/psf_records.h"
#include "vornel/psf_layout.h"

namespace vornel::psfread {
namespace {

namespace layout = vornel::psf_layout;

constexpr std::size_t HEADER_LENGTH = layout::header_record_length;
constexpr std::size_t DATA_LENGTH = layout::record_length;
constexpr std::size_t LABEL = layout::label_width;
constexpr int FIELDS = layout::fields_per_record;
constexpr int MAX_RECORDS = layout::records_per_group;  // data records of a table group
constexpr const char *MARKS = layout::continuation_marks;

std::string code_text(int code) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", code);
  return b;
}

std::string mark_word(char c) {
  std::string w(1, '\'');
  w += printable(std::string_view(&c, 1));
  w += '\'';
  return w;
}

// The header kind whose label opens the text, if any.
const layout::header_kind *header_kind_of(std::string_view text) {
  for (const layout::header_kind &h : layout::header_kinds)
    if (text.starts_with(h.label)) return &h;
  return nullptr;
}

// "202, 204, 205": the record codes of a header kind, in order.
std::string code_list(std::int64_t kind) {
  const layout::header_kind &h = *layout::find_header(kind);
  std::string s;
  for (int k = 0; k < h.records; ++k) s += (k == 0 ? "" : ", ") + code_text(h.codes[k]);
  return s;
}

// The table kind whose groups carry this code, 0 for none.
std::int64_t table_kind_of(int code) {
  for (const layout::table_kind &t : layout::table_kinds)
    if (code > layout::group_code(t.kind, 0) && code <= layout::group_code(t.kind, t.groups)) return t.kind;
  return 0;
}

// Whether the code is that of the first group of a table kind.
bool opens_table(int code) {
  for (const layout::table_kind &t : layout::table_kinds)
    if (code == layout::group_code(t.kind, 1)) return true;
  return false;
}

// "\"201 \" or \"301 \"": the labels of the header records.
std::string header_labels() {
  std::string s;
  const std::size_t n = std::size(layout::header_kinds);
  for (std::size_t i = 0; i < n; ++i)
    s += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + '"' + layout::header_kinds[i].label + '"';
  return s;
}

// "311, 321, 331 or 341".
std::string first_group_codes() {
  std::string s;
  const std::size_t n = std::size(layout::table_kinds);
  for (std::size_t i = 0; i < n; ++i)
    s += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + code_text(layout::group_code(layout::table_kinds[i].kind, 1));
  return s;
}

}  // namespace

// ------------------------------------------------------------ the walk

class Reader : LineSink {
 public:
  Reader(const std::string &file, std::int64_t limit, ReadEvents &events)
      : file_(file), limit_(limit), events_(events), lines_(*this) {}

  void feed(const char *data, std::size_t size);
  void finish();

  bool done() const { return done_; }
  bool limit_reached() const { return limit_reached_; }
  std::int64_t records() const { return lines_.lines(); }
  std::int64_t blocks() const { return blocks_; }
  std::int64_t findings() const { return findings_; }

 private:
  enum class State { OUTSIDE, HEADER, TABLE, LOST };

  void add(std::int64_t line, std::int64_t column, const std::string &message);
  void flush(bool all);
  bool line(const Line &l) override;
  void nul(std::int64_t line, std::int64_t column) override;
  void empty() override;
  void record(std::string_view text, std::size_t length, std::int64_t line);
  void data_record(Record &r, std::size_t length);
  void header_record(Record &r, int code, char mark);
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

  LineSplitter lines_;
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
  lines_.feed(data, size);
  if (done_) flush(true);
}

void Reader::nul(std::int64_t line, std::int64_t column) {
  add(line, column, "a NUL byte: this is a binary file, not a property file");
  done_ = true;
}

void Reader::empty() { add(1, 1, "the file is empty: a property file holds at least one block"); }

void Reader::finish() {
  if (!done_) lines_.finish();
  if (!done_) close_block();
  flush(true);
}

namespace {

bool is_header(std::string_view text, std::size_t length) {
  return length == HEADER_LENGTH && header_kind_of(text) != nullptr;
}

}  // namespace

bool Reader::line(const Line &l) {
  const std::int64_t line = l.number;
  std::string_view text = l.text;
  std::size_t length = l.length;
  if (!l.line_feed)
    add(line, static_cast<std::int64_t>(length) + 1, "the last record has no line feed: the file ends inside a record");
  // A name may end in a CR of its own: a header record keeps it.
  // Records that end in a CR alone run together; the last CR of the run
  // says nothing more.
  const bool runs_together = l.first_cr != 0 && l.first_cr < length;
  if (length > 0 && l.last == '\r' && !is_header(text, length)) {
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
    add(line, static_cast<std::int64_t>(l.first_cr),
        "a CR inside a record: records that end in a CR alone are not the writer's, which ends each "
        "with a line feed (reported once per file)");
    cr_alone_reported_ = true;
    faulty_ = true;
    if (state_ != State::OUTSIDE) lose();
  } else {
    record(text, length, line);
  }
  flush(false);
  return !done_;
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
    open_block(State::HEADER, header_kind_of(text)->kind, r);
    return;
  }
  for (const layout::header_kind &h : layout::header_kinds) {
    if (!text.starts_with(h.label)) continue;
    add(line, 1, "a header record of " + std::to_string(length) + " characters; it has " +
                     std::to_string(HEADER_LENGTH) + ", its label and the " + std::to_string(layout::name_length) +
                     "-character name" + (length < HEADER_LENGTH ? " (were its trailing blanks stripped?)" : ""));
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
    what = "a " + std::to_string(HEADER_LENGTH) + "-character record is a header record and begins with " +
           header_labels();
  else if (length == DATA_LENGTH)
    what = "a data record begins with a three-digit record code";
  else
    what = "a record of " + std::to_string(length) +
           " characters: the writer writes header records (" + std::to_string(HEADER_LENGTH) + "), separators (" +
           std::to_string(layout::separator_length) + ") and data records (" + std::to_string(DATA_LENGTH) + ")";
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
        "a data record of " + std::to_string(length) + " characters; it has " + std::to_string(DATA_LENGTH));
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
  const bool new_table = opens_table(code) &&
                         (state_ == State::OUTSIDE || state_ == State::HEADER ||
                          (state_ == State::TABLE && kind_ != 0 && code != layout::group_code(kind_, group_)));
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
    case State::HEADER: header_record(r, code, mark); break;
    case State::TABLE: table_record(r, code, mark); break;
  }
  if (state_ != State::LOST) records_.push_back(r);
}

bool Reader::complete() const {
  if (state_ == State::HEADER)
    return records_.size() - 1 == static_cast<std::size_t>(layout::find_header(kind_)->records);
  return state_ == State::TABLE && kind_ != 0 && group_ == layout::groups_of(kind_) && in_group_ == group_size_;
}

void Reader::header_record(Record &r, int code, char mark) {
  const layout::header_kind &h = *layout::find_header(kind_);
  const int *codes = h.codes;
  const auto count = static_cast<std::size_t>(h.records);
  const std::string list = code_list(kind_);
  const std::size_t k = records_.size() - 1;  // data records so far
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
  if (mark != ' ') {
    add(r.line, 4, "continuation mark " + mark_word(mark) + " in a header block, where it is a blank");
    faulty_ = true;
  }
}

void Reader::table_record(Record &r, int code, char mark) {
  const std::string where = code_text(code);
  if (std::strchr(MARKS, mark) == nullptr || mark == '\0') {
    add(r.line, 4, "continuation mark " + mark_word(mark) + ": the mark of a data record is a blank, A, B or C");
    faulty_ = true;
  }
  auto group_code = [this](int g) { return layout::group_code(kind_, g); };
  auto expect_mark = [&](int k) {
    if (k <= MAX_RECORDS && mark != MARKS[k - 1] && std::strchr(MARKS, mark) != nullptr) {
      add(r.line, 4, "continuation mark " + mark_word(mark) + " on record " + std::to_string(k) + " of group " +
                         where + ", where it is " + mark_word(MARKS[k - 1]));
      faulty_ = true;
    }
  };
  if (kind_ == 0) {
    if (!opens_table(code)) {
      add(r.line, 1, "a table block begins with group code " + first_group_codes() + ", not " + where);
      lose();
      return;
    }
    kind_ = table_kind_of(code);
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
      add(r.line, 1, "group " + where + " has more than " + std::to_string(MAX_RECORDS) + " records");
      lose();
      return;
    }
    expect_mark(in_group_);
    return;
  }
  const int G = layout::groups_of(kind_);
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
    add(group_line_, 1, "group " + code_text(layout::group_code(kind_, group_)) + " has " +
                            std::to_string(in_group_) + (in_group_ == 1 ? " record" : " records") +
                            " where group " + code_text(layout::group_code(kind_, 1)) + " has " +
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
    const auto want = static_cast<std::size_t>(layout::find_header(kind_)->records);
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
    if (group_ < layout::groups_of(kind_)) {
      add(opened, 1, "the kind-" + std::to_string(kind_) + " table block ends after " + std::to_string(group_) +
                         " of its " + std::to_string(layout::groups_of(kind_)) + " groups");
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

}  // namespace vornel::psfread
