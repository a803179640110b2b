// psf_writer.hpp -- UUWRITEPSF and the output units in the C++ layer: a
// writer that owns a unit, one member per block kind, every block checked
// against what the file would show before the call.
//
//   vornel::psf_writer out(12, "stream.psf");              // unit 12 connected to the file
//   out.header_3("My stream", 4, std::array{123456.0});
//   out.close();                                           // throws vornel::write_error
//   vornel::psf_writer any(vornel::free_unit, "b.psf");    // the lowest free unit from 10 on
//
// Part of vornel/vornel.hpp, which includes it; a host may include it alone.
#ifndef VORNEL_PSF_WRITER_HPP
#define VORNEL_PSF_WRITER_HPP

// Below C++20 the spans and concepts of this layer would each fail on their
// own; one message says what is wrong instead.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vornel/psf_writer.hpp needs C++20 (-std=c++20 or /std:c++20; the CMake target Vornel::Vornel asks for it)"
#else

#include <vornel/checks.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornel {

// A property file that could not be opened or completely written. what()
// names the file (or "standard output", or the unit); code() is the errno
// value of the failure (generic category), 0 when only records were lost;
// failed_records() the records that did not reach the file.
class write_error : public std::runtime_error {
 public:
  write_error(const std::string &message, std::error_code code, std::int64_t failed_records)
      : std::runtime_error(message), code_(code), failed_records_(failed_records) {}
  std::error_code code() const noexcept { return code_; }
  std::int64_t failed_records() const noexcept { return failed_records_; }

 private:
  std::error_code code_;
  std::int64_t failed_records_;
};

// ------------------------------------------------------------ the writer

enum class block_kind : std::int64_t {
  header_2 = 2,
  header_3 = 3,
  table_31 = 31,
  table_32 = 32,
  table_33 = 33,
  table_34 = 34,
};

// Groups of a table kind (6, 10, 5, 6 for kinds 31..34); 0 for the header
// kinds and for any number that is not a block kind.
constexpr std::int64_t table_groups(std::int64_t kind) noexcept {
  return psf_layout::groups_of(kind);
}

// A block that the file would show other than as the caller gave it: a
// table whose group 2 has no defined value (the routine then shows every
// group shifted by one position), or a value other than the undefined
// marker that the file would show as undefined (above 1e15, +infinity
// included, inside 1e-21..1e-19, or a defined value whose 0.001 x is such a
// number in a scaled place), or a header count above 1e15.
struct undefined_place {
  // Table blocks: the group (1-based) and the position within it (1-based;
  // 0 when the whole of group 2 is undefined). Header blocks: group 1 and
  // the value's number (1 to 10; 0 for the count).
  std::int64_t group = 0;
  std::int64_t position = 0;
  double value = 0.0;
  // "group 3, position 5: 1e+16 would be shown as undefined: ..."
  std::string message{};
};

namespace detail {

// "group 3, position 5: 1e+16 would be shown as undefined: the file shows
// ...", in the words the Python writer uses; `scaling` is the words for a
// scaled place, empty for a place that shows the value as given.
inline std::string shown_undefined(const std::string &where, const std::string &value,
                                   const char *scaling) {
  return where + ": " + value + " would be shown as undefined" + scaling + ": " +
         std::string(words::undefined_field);
}

inline constexpr const char *as_given = "";
inline constexpr const char *group_scaling = " (after the group's scaling by 0.001)";
inline constexpr const char *header_scaling = " (after its scaling by 0.001)";

// The first fault of one value v at a place described by `where`; a
// scaling other than as_given: the file shows 0.001 x v there.
inline std::optional<undefined_place> value_fault(double v, const char *scaling, std::int64_t group,
                                                  std::int64_t position, const std::string &where) {
  const bool scaled = *scaling != '\0';
  if (!psf_layout::is_defined(v)) {
    if (v == psf_layout::undefined) return std::nullopt;
    return undefined_place{group, position, v, shown_undefined(where, shortest_text(v), scaling)};
  }
  if (scaled && !psf_layout::is_defined(psf_layout::scale * v)) {
    return undefined_place{group, position, v, shown_undefined(where, shortest_text(v), scaling)};
  }
  return std::nullopt;
}

}  // namespace detail

// The first place of a block, in the order of the file, that the file would
// show other than as given (see undefined_place), or nothing. `values` is
// what the routine reads: 10 header values, or the G groups of n values of a
// table kind one after another. A header kind reads values 1, 2, 3, 4, 6,
// 7, 8 and 10 (kind 2) or value 1 (kind 3, scaled); of kind 2, values 3 and
// 3 - 7 are scaled. A table with n of 0 or less is the empty block and
// passes.
inline std::optional<undefined_place> find_undefined(block_kind kind, std::int64_t n,
                                                     std::span<const double> values) {
  const auto k = static_cast<std::int64_t>(kind);
  const auto at = [&](std::size_t i) { return i < values.size() ? values[i] : VORNEL_UNDEFINED; };
  if (psf_layout::is_header_kind(k)) {
    // The filled fields in the order of the records.
    for (const psf_layout::header_field &f : psf_layout::header_fields) {
      if (f.kind != k) continue;
      const std::string where = "value " + std::to_string(f.slot);
      std::optional<undefined_place> fault;
      switch (f.source) {
        case psf_layout::header_source::count:
          if (!psf_layout::is_defined(static_cast<double>(n))) {
            fault = undefined_place{1, 0, static_cast<double>(n),
                                    "count = " + std::to_string(n) +
                                        " would be shown as undefined: " +
                                        std::string(words::undefined_count)};
          }
          break;
        case psf_layout::header_source::copy:
        case psf_layout::header_source::thousandth:
          fault = detail::value_fault(at(static_cast<std::size_t>(f.index())),
                                      f.source == psf_layout::header_source::thousandth
                                          ? detail::header_scaling
                                          : detail::as_given,
                                      1, f.slot, where);
          break;
        case psf_layout::header_source::difference: {
          const double a = at(static_cast<std::size_t>(f.index()));
          const double b = at(static_cast<std::size_t>(f.less_index()));
          fault = detail::value_fault(b, detail::as_given, 1, f.less, "value " + std::to_string(f.less));
          if (!fault && psf_layout::is_defined(a) && psf_layout::is_defined(b) &&
              !psf_layout::is_defined(psf_layout::scale * (a - b))) {
            const std::string ta = detail::shortest_text(a), tb = detail::shortest_text(b);
            fault = undefined_place{
                1, f.less, b,
                detail::shown_undefined("values " + std::to_string(f.slot) + " and " +
                                            std::to_string(f.less),
                                        ta + " - " + tb, detail::header_scaling)};
          }
          break;
        }
      }
      if (fault) return fault;
    }
    return std::nullopt;
  }
  const std::int64_t groups = table_groups(k);
  if (groups == 0 || n <= 0) return std::nullopt;
  const auto N = static_cast<std::size_t>(n);
  bool group_2_defined = false;
  for (std::size_t i = 0; i < N; ++i) {
    group_2_defined = group_2_defined || psf_layout::is_defined(at(N + i));
  }
  if (!group_2_defined) {
    return undefined_place{2, 0, VORNEL_UNDEFINED,
                           "group 2: none of its " + std::to_string(n) + " values is defined; " +
                               std::string(words::undefined_group_2)};
  }
  for (std::int64_t g = 1; g <= groups; ++g) {
    for (std::int64_t p = 1; p <= n; ++p) {
      const double v = at(static_cast<std::size_t>((g - 1) * n + p - 1));
      const std::string where = "group " + std::to_string(g) + ", position " + std::to_string(p);
      const char *scaling =
          psf_layout::is_scaled(k, static_cast<int>(g)) ? detail::group_scaling : detail::as_given;
      if (auto f = detail::value_fault(v, scaling, g, p, where)) {
        return f;
      }
    }
  }
  return std::nullopt;
}

// The tag of the writer that writes to standard output.
struct standard_output_t {
  explicit standard_output_t() = default;
};
inline constexpr standard_output_t standard_output{};

// The tag of a writer that claims the lowest unconnected unit from `first`
// to 99 itself: vornel::free_unit, or vornel::free_unit_t{20}.
struct free_unit_t {
  std::int32_t first = limits::first_free_unit;
};
inline constexpr free_unit_t free_unit{};

// A property file: one output unit, connected for the writer's lifetime.
//
//   psf_writer(unit, path)      connects unit (0..99, not connected yet) to
//                               the file, created or truncated (or appended
//                               to with append = true);
//   psf_writer(unit, record)    connects unit to record(text), called once
//                               per record without its line feed, from
//                               inside the library's call: it must not call
//                               into Vornel itself;
//   psf_writer(standard_output) writes through unit 6, which the process
//                               connects to standard output: close() flushes
//                               it and leaves it connected;
//   psf_writer(free_unit, path) and psf_writer(free_unit, record) claim the
//                               lowest unconnected unit from 10 on
//                               (free_unit_t{first}: from first on) and
//                               connect it, in one step; unit() tells which.
//
// Every block method refuses, with limit_error, a block in which
// find_undefined() finds a place ("values: group 2 has no defined value,
// ..."); given psf_writer::allow_undefined as its last argument it writes
// the block as the routine does.
//
// Construction throws write_error when the file cannot be opened, the unit
// is already connected (two writers on one unit would take each other's
// records; the check and the connection are one step of the units library,
// so no other thread can connect the unit in between), or no unit is free. close() flushes and disconnects, then throws write_error when any
// record was lost. The destructor closes a writer not closed yet and
// discards the outcome.
class psf_writer {
 public:
  psf_writer(std::int32_t unit, std::string path, bool append = false)
      : unit_(unit), label_(std::move(path)) {
    check_unit(unit_, "unit", words::unit);
    connected(vornel_unit_open_new(unit_, label_.c_str(), append ? 1 : 0), true);
  }

  psf_writer(std::int32_t unit, std::function<void(std::string_view)> record)
      : unit_(unit), label_("unit " + std::to_string(unit)) {
    check_unit(unit_, "unit", words::unit);
    capture_ = make_capture(std::move(record));
    connected(vornel_unit_capture_new(unit_, &capture::deliver, capture_.get()), false);
  }

  psf_writer(free_unit_t from, std::string path, bool append = false)
      : unit_(-1), label_(std::move(path)) {
    check_unit(from.first, "first", words::first_unit);
    const int rc = vornel_unit_open_free(from.first, label_.c_str(), append ? 1 : 0, &unit_);
    none_free(rc, from.first);
    connected(rc, true);
  }

  psf_writer(free_unit_t from, std::function<void(std::string_view)> record) : unit_(-1) {
    check_unit(from.first, "first", words::first_unit);
    capture_ = make_capture(std::move(record));
    const int rc = vornel_unit_capture_free(from.first, &capture::deliver, capture_.get(), &unit_);
    none_free(rc, from.first);
    label_ = "unit " + std::to_string(unit_);
    connected(rc, false);
  }

  explicit psf_writer(standard_output_t)
      : unit_(limits::standard_output_unit), label_("standard output"), standard_(true) {
    const int rc = vornel_unit_flush(unit_);
    if (rc != 0) {
      throw write_error(label_ + ": unit 6 is not connected: " + message_of(rc),
                        std::error_code(rc, std::generic_category()), 0);
    }
    // Unit 6 stays connected from one writer to the next: only the records
    // lost from now on are this writer's.
    failures_before_ = vornel_unit_failures(unit_);
    open_ = true;
  }

  psf_writer(const psf_writer &) = delete;
  psf_writer &operator=(const psf_writer &) = delete;

  psf_writer(psf_writer &&other) noexcept
      : unit_(other.unit_),
        label_(std::move(other.label_)),
        standard_(other.standard_),
        failures_before_(other.failures_before_),
        open_(std::exchange(other.open_, false)),
        capture_(std::move(other.capture_)) {}

  psf_writer &operator=(psf_writer &&other) noexcept {
    if (this != &other) {
      release();
      unit_ = other.unit_;
      label_ = std::move(other.label_);
      standard_ = other.standard_;
      failures_before_ = other.failures_before_;
      open_ = std::exchange(other.open_, false);
      capture_ = std::move(other.capture_);
    }
    return *this;
  }

  ~psf_writer() { release(); }

  // The tag that asks a block method to write the block exactly as the
  // routine does, although find_undefined() finds a place that the file
  // shows other than as given.
  struct allow_undefined_t {
    explicit allow_undefined_t() = default;
  };
  static constexpr allow_undefined_t allow_undefined{};

  // Header blocks: the 40-character name (at most 40 printable ASCII
  // characters, padded with blanks), the count written as the block's first
  // value, and up to 10 values; missing values are undefined. Kind 3 reads
  // values[0] only.
  void header_2(std::string_view name, std::int64_t count, std::span<const double> values) {
    write_header(block_kind::header_2, name, count, values, true);
  }
  void header_3(std::string_view name, std::int64_t count, std::span<const double> values) {
    write_header(block_kind::header_3, name, count, values, true);
  }
  void header_2(std::string_view name, std::int64_t count, std::span<const double> values,
                allow_undefined_t) {
    write_header(block_kind::header_2, name, count, values, false);
  }
  void header_3(std::string_view name, std::int64_t count, std::span<const double> values,
                allow_undefined_t) {
    write_header(block_kind::header_3, name, count, values, false);
  }

  // Table blocks: n values per group (0 to 24) and the groups one after
  // another, exactly G x n values (G = 6, 10, 5, 6 for kinds 31..34).
  void table_31(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_31, n, values, true); }
  void table_32(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_32, n, values, true); }
  void table_33(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_33, n, values, true); }
  void table_34(std::int64_t n, std::span<const double> values) { write_table(block_kind::table_34, n, values, true); }
  void table_31(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_31, n, values, false); }
  void table_32(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_32, n, values, false); }
  void table_33(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_33, n, values, false); }
  void table_34(std::int64_t n, std::span<const double> values, allow_undefined_t) { write_table(block_kind::table_34, n, values, false); }

  // Any kind by its number: n is the count of a header kind and the group
  // size of a table kind; the name is used by the header kinds only.
  void write(block_kind kind, std::int64_t n, std::span<const double> values,
             std::string_view name = {}) {
    write_kind(kind, n, values, name, true);
  }
  void write(block_kind kind, std::int64_t n, std::span<const double> values,
             std::string_view name, allow_undefined_t) {
    write_kind(kind, n, values, name, false);
  }

  // Writes the buffered records now; throws write_error when that fails.
  void flush() {
    require_open();
    const int rc = vornel_unit_flush(unit_);
    if (rc != 0) fail(rc);
  }

  // Flushes and disconnects the unit (standard output: flushes only); throws
  // write_error when a record did not reach the file. A second close does
  // nothing.
  void close() {
    if (!open_) return;
    open_ = false;
    int rc = 0;
    std::int64_t failed = 0;
    if (standard_) {
      rc = vornel_unit_flush(unit_);
      failed = failures();
    } else {
      // The count is read while the unit is still held: once released, the
      // unit may be another writer's, with failures of its own.
      rc = vornel_unit_close_counted(unit_, &failed);
    }
    if (failed > 0 || rc != 0) fail(rc, failed);
    rethrow_from_record();
  }

  std::int32_t unit() const noexcept { return unit_; }
  bool is_open() const noexcept { return open_; }
  // The file's path, "standard output" or "unit N": what messages name.
  const std::string &label() const noexcept { return label_; }
  // Records of this writer lost so far (buffered records count once their
  // write failed).
  std::int64_t failures() const noexcept { return vornel_unit_failures(unit_) - failures_before_; }

 private:
  // The record callback's state; it stays where it is when the writer moves.
  struct capture {
    std::function<void(std::string_view)> record;
    std::exception_ptr error;
    // Called from inside the library: nothing may escape from here. After
    // a failure the remaining records are dropped; the writer rethrows the
    // exception once the library has returned.
    static void deliver(void *ctx, const char *text, std::size_t length) noexcept {
      auto *self = static_cast<capture *>(ctx);
      if (self->error) return;
      try {
        self->record(std::string_view(text, length));
      } catch (...) {
        self->error = std::current_exception();
      }
    }
  };

  static std::string message_of(int rc) { return std::generic_category().message(rc); }

  static void check_unit(std::int32_t unit, const char *argument, std::string_view limit) {
    if (unit < 0 || unit > limits::max_unit) {
      throw limit_error(argument, std::to_string(unit) + "; " + std::string(limit));
    }
  }

  static std::unique_ptr<capture> make_capture(std::function<void(std::string_view)> record) {
    if (!record) throw std::invalid_argument("record: an empty function");
    auto c = std::make_unique<capture>();
    c->record = std::move(record);
    return c;
  }

  static void none_free(int rc, std::int32_t first) {
    if (rc != EMFILE) return;
    throw write_error("unit: " + words::fill(words::no_free_unit, first),
                      std::make_error_code(std::errc::too_many_files_open), 0);
  }

  // The outcome of connecting: a unit in use is left to its owner
  // (connecting it would close the owner's file under it).
  void connected(int rc, bool file) {
    if (rc == EBUSY) {
      throw write_error("unit " + std::to_string(unit_) + ": already connected; " +
                            std::string(words::unit_taken),
                        std::make_error_code(std::errc::device_or_resource_busy), 0);
    }
    if (rc != 0) {
      throw write_error(label_ + (file ? ": cannot open for writing: " : ": cannot connect: ") +
                            message_of(rc),
                        std::error_code(rc, std::generic_category()), 0);
    }
    open_ = true;
  }

  void require_open() const {
    if (!open_) throw std::logic_error(label_ + ": the property file is closed");
  }

  [[noreturn]] void fail(int rc, std::int64_t failed = 0) const {
    const std::error_code ec(rc, std::generic_category());
    if (failed > 0) {
      throw write_error(label_ + ": " + std::to_string(failed) + " records could not be written" +
                            (rc != 0 ? " (" + message_of(rc) + ")" : std::string()),
                        ec, failed);
    }
    throw write_error(label_ + ": write failed: " + message_of(rc), ec, failed);
  }

  void rethrow_from_record() {
    if (capture_ && capture_->error) std::rethrow_exception(std::exchange(capture_->error, nullptr));
  }

  void release() noexcept {
    if (!open_) return;
    open_ = false;
    if (standard_) {
      vornel_unit_flush(unit_);
    } else {
      vornel_unit_close(unit_);
    }
  }

  void write_kind(block_kind kind, std::int64_t n, std::span<const double> values,
                  std::string_view name, bool refuse_undefined) {
    if (kind == block_kind::header_2 || kind == block_kind::header_3) {
      write_header(kind, name, n, values, refuse_undefined);
    } else {
      write_table(kind, n, values, refuse_undefined);
    }
  }

  // A block that the file would show other than as given is refused, unless
  // the caller asked for the routine's own reading of it.
  static void refuse_undefined_place(block_kind kind, std::int64_t n,
                                     std::span<const double> values) {
    const std::optional<undefined_place> f = find_undefined(kind, n, values);
    if (!f) return;
    const bool header = kind == block_kind::header_2 || kind == block_kind::header_3;
    const bool count = header && f->position == 0;
    const bool group_2 = !header && f->position == 0;
    throw limit_error(count ? "count" : "values",
                      f->message + "; pass " +
                          (count || group_2 ? "" : "vornel::undefined for a value that is undefined, or ") +
                          "psf_writer::allow_undefined to write the block as the routine lays it out");
  }

  void write_header(block_kind kind, std::string_view name, std::int64_t count,
                    std::span<const double> values, bool refuse_undefined) {
    require_open();
    detail::check_name(name);
    if (values.size() > limits::header_values) {
      throw limit_error("values", std::to_string(values.size()) + " values; " +
                                      std::string(words::header_values));
    }
    if (refuse_undefined) refuse_undefined_place(kind, count, values);
    std::array<char, VORNEL_NAME_LENGTH> NAME;
    NAME.fill(' ');
    name.copy(NAME.data(), name.size());
    std::array<double, limits::header_values> VALS;
    VALS.fill(VORNEL_UNDEFINED);
    for (std::size_t i = 0; i < values.size(); ++i) VALS[i] = values[i];
    call(kind, count, VALS.data(), NAME.data());
  }

  void write_table(block_kind kind, std::int64_t n, std::span<const double> values,
                   bool refuse_undefined) {
    require_open();
    const std::int64_t groups = table_groups(static_cast<std::int64_t>(kind));
    if (groups == 0) {
      throw limit_error("kind", std::to_string(static_cast<std::int64_t>(kind)) + "; " +
                                    std::string(words::kind));
    }
    detail::check_range(n, 0, limits::max_group_values, "n", words::group);
    const auto want = static_cast<std::size_t>(groups * n);
    if (values.size() != want) {
      throw limit_error("values", std::to_string(values.size()) + " values; " +
                                      words::table_values_of(static_cast<std::int64_t>(kind), groups, n));
    }
    if (refuse_undefined) refuse_undefined_place(kind, n, values);
    // The routine reads nothing of an empty block, but takes an address.
    static constexpr double none[1] = {VORNEL_UNDEFINED};
    static constexpr char blank_name[VORNEL_NAME_LENGTH] = {};
    call(kind, n, values.empty() ? none : values.data(), blank_name);
  }

  void call(block_kind kind, std::int64_t n, const double *VALS, const char *NAME) {
    const auto KIND = static_cast<std::int64_t>(kind);
    const std::int32_t IUNIT = unit_;
    UUWRITEPSF(&KIND, &IUNIT, &n, VALS, NAME);
    rethrow_from_record();
  }

  std::int32_t unit_;
  std::string label_;
  bool standard_ = false;
  std::int64_t failures_before_ = 0;
  bool open_ = false;
  std::unique_ptr<capture> capture_;
};


// ------------------------------------------------------------ codes as text

// "kind 31"; a number that is no block kind too ("kind 7").
inline std::string to_string(block_kind k) {
  return "kind " + std::to_string(static_cast<std::int64_t>(k));
}


inline std::ostream &operator<<(std::ostream &out, block_kind k) { return out << to_string(k); }

namespace detail {
template <> inline constexpr bool is_code<block_kind> = true;
}  // namespace detail

}  // namespace vornel

#endif  // C++20

#endif  // VORNEL_PSF_WRITER_HPP
