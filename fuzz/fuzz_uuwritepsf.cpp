// Fuzz target for UUWRITEPSF: every block kind and unknown ones, any group
// length, any values, written through a captured unit. The records are
// compared with the block layout worked out here from the arguments: the
// record shapes (1, 44 or 88 characters), labels, continuation marks, the
// number of records per group, and every field's text.
//
// Input: a kind choice (mostly 2, 3, 31..34, sometimes an unknown kind), a
// unit choice, N (-3..30), the 40 characters of NAME, then the values
// (10 for a header kind, G x N for a table kind).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fieldref.h"
#include "fuzz/harness.h"
#include "vornel/psf_layout.h"
#include "vornel/units.h"
#include "vornel/vornel.h"

namespace {

constexpr std::int32_t CAPTURED = 42;
constexpr std::int32_t UNCONNECTED = 43;

const std::int64_t KINDS[6] = {2, 3, 31, 32, 33, 34};
const std::int64_t UNKNOWN[10] = {0, 1, 4, 5, 30, 35, -1, (std::int64_t{1} << 32) + 2,
                                  (std::int64_t{1} << 32) + 31, 131};
const std::int32_t UNITS[4] = {UNCONNECTED, 12345, INT32_MIN, -1};

std::vector<std::string> records;

void keep(void *, const char *text, std::size_t length) { records.emplace_back(text, length); }

namespace L = vornel::psf_layout;

std::int64_t groups(std::int64_t kind) { return L::groups_of(kind); }
bool scaled(std::int64_t kind, std::int64_t g) { return L::is_scaled(kind, static_cast<int>(g)); }

// The expected text of one field for the stored value v (or the undefined
// text); an empty alt means any well-formed text is accepted (NaN, -inf).
void expect_field(double v, std::string &want, std::string &alt) {
  if (!fuzz::ref_isdef(v)) {
    want = alt = "             *";
  } else if (!std::isfinite(v)) {
    want.clear();
    alt.clear();
  } else {
    want = fuzz::ref_field(14, 1, v, &alt);
  }
}

void check_record(const std::string &r, const std::string &label, const double *store) {
  if (r.size() != 88) fuzz::fail("data record not 88 characters");
  if (r.compare(0, 4, label) != 0) {
    std::fprintf(stderr, "label [%s] want [%s]\n", r.substr(0, 4).c_str(), label.c_str());
    fuzz::fail("record label");
  }
  for (int f = 0; f < 6; ++f) {
    const std::string have = r.substr(static_cast<std::size_t>(4 + 14 * f), 14);
    std::string want, alt;
    expect_field(store[f], want, alt);
    const bool ok = want.empty() ? fuzz::well_formed(have.c_str(), 14) : (have == want || have == alt);
    if (!ok) {
      std::fprintf(stderr, "record [%s]\n field %d value %.17g\n got  [%s]\n want [%s]\n", r.c_str(), f + 1,
                   store[f], have.c_str(), want.c_str());
      fuzz::fail("field text");
    }
  }
}

std::string code(std::int64_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%03lld", static_cast<long long>(c));
  return b;
}

// Records the block must consist of, checked against what was captured.
void check_block(std::int64_t KIND, std::int64_t N, const double *VALS, std::int64_t nvals, const char *NAME) {
  const double U = 1.0e-20;
  if (const L::header_kind *H = L::find_header(KIND)) {
    FUZZ_CHECK(records.size() == static_cast<std::size_t>(1 + H->records));
    FUZZ_CHECK(records[0] == std::string(H->label) + std::string(NAME, 40));
    double s[24];
    for (double &v : s) v = U;
    for (const L::header_field &h : L::header_fields) {
      if (h.kind != KIND) continue;
      double &at = s[h.position() - 1];
      switch (h.source) {
        case L::header_source::count: at = static_cast<double>(N); break;
        case L::header_source::copy: at = VALS[h.index()]; break;
        // The header thousandths are undefined when an input they use is.
        case L::header_source::thousandth:
          at = fuzz::ref_isdef(VALS[h.index()]) ? 0.001 * VALS[h.index()] : U;
          break;
        case L::header_source::difference:
          at = fuzz::ref_isdef(VALS[h.index()]) && fuzz::ref_isdef(VALS[h.less_index()])
                   ? 0.001 * (VALS[h.index()] - VALS[h.less_index()])
                   : U;
          break;
      }
    }
    for (int k = 1; k <= H->records; ++k)
      check_record(records[static_cast<std::size_t>(k)], code(H->codes[k - 1]) + L::header_mark,
                   s + 6 * (k - 1));
    return;
  }
  const std::int64_t G = groups(KIND);
  if (G == 0) {
    FUZZ_CHECK(records.empty());
    return;
  }
  std::int64_t JFIRST = 0, JLAST = 0;
  for (std::int64_t i = 1; i <= N; ++i) {
    if (fuzz::ref_isdef(VALS[N + i - 1])) {
      if (JFIRST == 0) JFIRST = i;
      JLAST = i;
    }
  }
  if (KIND == L::from_first_value_kind && JFIRST > 1) JFIRST = 1;
  const std::int64_t NSHOW = JLAST - JFIRST + 1;
  std::int64_t per_group = 0;
  while (per_group < 4 && 6 * per_group <= NSHOW) ++per_group;
  FUZZ_CHECK(records.size() == static_cast<std::size_t>(1 + G * per_group));
  FUZZ_CHECK(records[0] == " ");
  std::size_t r = 1;
  for (std::int64_t g = 1; g <= G; ++g) {
    double s[24];
    for (double &v : s) v = U;
    for (std::int64_t p = 1; p <= N && p <= 24; ++p) {
      const std::int64_t idx = (g - 1) * N + JFIRST + p - 1;
      // Outside the caller's values the field stays undefined.
      if (idx < 1 || idx > nvals) continue;
      double v = VALS[idx - 1];
      if (scaled(KIND, g) && fuzz::ref_isdef(v)) v = v * 0.001;
      s[p - 1] = v;
    }
    for (std::int64_t k = 1; k <= per_group; ++k, ++r)
      check_record(records[r], code(L::group_code(KIND, static_cast<int>(g))) + L::continuation_mark(static_cast<int>(k)), s + 6 * (k - 1));
  }
}

struct Call {
  fuzz::Guarded<std::int64_t> KIND{1}, N{1};
  fuzz::Guarded<std::int32_t> IUNIT{1};  // the unit is read as 32 bits only
  fuzz::Guarded<double> VALS;
  fuzz::Guarded<char> NAME{40};
  explicit Call(std::int64_t nvals) : VALS(nvals) {}
  void run() { UUWRITEPSF(KIND.data(), IUNIT.data(), N.data(), VALS.data(), NAME.data()); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vornel_unit_capture(CAPTURED, keep, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::int64_t pick = in.count(0, 15);
  const std::int64_t KIND = pick < 12 ? KINDS[pick % 6] : UNKNOWN[in.count(0, 9)];
  const std::int64_t upick = in.count(0, 7);
  const std::int32_t unit = upick < 6 ? CAPTURED : UNITS[upick - 6 + (in.byte() & 1) * 2];
  const std::int64_t N = in.count_or_extreme(-3, 30, true);
  char name[40];
  for (char &ch : name) ch = static_cast<char>(in.byte());

  const std::int64_t G = groups(KIND);
  std::int64_t nvals = 0;
  if (L::is_header_kind(KIND)) nvals = L::header_values;
  else if (G > 0 && N > 0) nvals = G * N;

  Call c(nvals);
  c.KIND[0] = KIND;
  c.N[0] = N;
  c.IUNIT[0] = unit;
  std::memcpy(c.NAME.data(), name, 40);
  for (std::int64_t i = 0; i < nvals; ++i) c.VALS[i] = in.real();
  const std::vector<double> vals(c.VALS.data(), c.VALS.data() + nvals);

  if (std::getenv("FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "UUWRITEPSF(KIND=%lld, IUNIT=%d, N=%lld, VALS[%lld] =", static_cast<long long>(KIND), unit,
                 static_cast<long long>(N), static_cast<long long>(nvals));
    for (double v : vals) std::fprintf(stderr, " %.17g", v);
    std::fprintf(stderr, ", NAME=\"%.40s\")\n", name);
  }
  records.clear();
  c.run();
  FUZZ_CHECK(fuzz::same(c.VALS.data(), vals.data(), nvals));
  FUZZ_CHECK(std::memcmp(c.NAME.data(), name, 40) == 0);
  FUZZ_CHECK(c.KIND[0] == KIND && c.N[0] == N && c.IUNIT[0] == unit);
  if (unit == CAPTURED) {
    check_block(KIND, N, vals.data(), nvals, name);
    FUZZ_CHECK(vornel_unit_failures(CAPTURED) == 0);
  } else {
    FUZZ_CHECK(records.empty());
  }
  const std::vector<std::string> first = records;

  // Another block in between, filling the whole store, then the same
  // call: the same records.
  {
    Call other(240);
    other.KIND[0] = 32;
    other.N[0] = 24;
    other.IUNIT[0] = CAPTURED;
    std::memset(other.NAME.data(), ' ', 40);
    for (int i = 0; i < 240; ++i) other.VALS[i] = 1000.0 + i;
    other.run();
  }
  records.clear();
  c.run();
  FUZZ_CHECK(records == first);
  return 0;
}
