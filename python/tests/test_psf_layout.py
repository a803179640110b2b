"""The package's own table of the property-file layout agrees with the
installed C++ header include/vornel/psf_layout.h, which the writer, the
tool and the C++ layer use: a small C++ program prints the header's values
and the test compares them with vornel._psflayout."""

import pytest

from vornel import _psflayout as L

PROGRAM = r"""
#include <cstdio>
#include <vornel/psf_layout.h>
namespace P = vornel::psf_layout;
static const char *source(P::header_source s) {
  switch (s) {
    case P::header_source::count: return "count";
    case P::header_source::copy: return "copy";
    case P::header_source::thousandth: return "scaled";
    case P::header_source::difference: return "difference";
  }
  return "?";
}
int main() {
  std::printf("{\"field_width\": %d, \"fields_per_record\": %d, \"label\": %d, \"record\": %d,"
              " \"name\": %d, \"header_record\": %d, \"separator\": \"%s\", \"group\": %d,"
              " \"marks\": \"%s\", \"undefined\": %.17g, \"high\": %.17g, \"band_low\": %.17g,"
              " \"band_high\": %.17g, \"scale\": %.17g, \"header_values\": %d, \"tables\": [",
              P::field_width, P::fields_per_record, P::label_width, P::record_length,
              P::name_length, P::header_record_length, P::separator_record, P::values_per_group,
              P::continuation_marks, P::undefined, P::defined_high, P::defined_band_low,
              P::defined_band_high, P::scale, P::header_values);
  const char *sep = "";
  for (const auto &t : P::table_kinds) {
    std::printf("%s[%lld, %d, [", sep, static_cast<long long>(t.kind), t.groups);
    const char *s2 = "";
    for (int g = 1; g <= t.groups; ++g)
      if (P::is_scaled(t.kind, g)) { std::printf("%s%d", s2, g); s2 = ", "; }
    std::printf("]]");
    sep = ", ";
  }
  std::printf("], \"headers\": [");
  sep = "";
  for (const auto &h : P::header_kinds) {
    std::printf("%s[%lld, \"%s\", [", sep, static_cast<long long>(h.kind), h.label);
    for (int r = 0; r < h.records; ++r) std::printf("%s%d", r ? ", " : "", h.codes[r]);
    std::printf("]]");
    sep = ", ";
  }
  std::printf("], \"fields\": [");
  sep = "";
  for (const auto &f : P::header_fields) {
    std::printf("%s[%lld, %d, %d, \"%s\", %d, %d]", sep, static_cast<long long>(f.kind),
                f.record, f.field, source(f.source), f.slot, f.less);
    sep = ", ";
  }
  std::printf("]}\n");
}
"""


@pytest.fixture(scope="module")
def header(tmp_path_factory):
    from conftest import cpp_json
    return cpp_json(tmp_path_factory.mktemp("layout"), PROGRAM)


def test_widths_marks_and_bands_agree(header):
    assert (L.FIELD_WIDTH, L.FIELDS_PER_RECORD, L.LABEL_LENGTH, L.RECORD_LENGTH,
            L.NAME_LENGTH, L.HEADER_LENGTH, L.SEPARATOR, L.MAX_GROUP, L.CONTINUATION) == \
        (header["field_width"], header["fields_per_record"], header["label"], header["record"],
         header["name"], header["header_record"], header["separator"], header["group"],
         header["marks"])
    assert (L.UNDEFINED, L.DEF_HIGH, L.DEF_BAND_LOW, L.DEF_BAND_HIGH, L.SCALE,
            L.HEADER_VALUES) == \
        (header["undefined"], header["high"], header["band_low"], header["band_high"],
         header["scale"], header["header_values"])


def test_block_kinds_groups_and_scaled_groups_agree(header):
    assert {k: (g, tuple(s)) for k, g, s in header["tables"]} == \
        {k: (L.TABLE_GROUPS[k], L.SCALED_GROUPS[k]) for k in L.TABLE_KINDS}
    assert {k: (label, tuple(codes)) for k, label, codes in header["headers"]} == \
        {k: (L.HEADER_LABELS[k], L.HEADER_CODES[k]) for k in L.HEADER_KINDS}


def test_header_fields_agree(header):
    def ours(what):
        if what == "count":
            return ("count", 0, 0)
        if isinstance(what, int):
            return ("copy", what + 1, 0)
        if what[0] == "scaled":
            return ("scaled", what[1] + 1, 0)
        return ("difference", what[1] + 1, what[2] + 1)
    mine = sorted((k, r + 1, f + 1, *ours(w)) for k, fields in L.HEADER_FIELDS.items()
                  for (r, f), w in fields.items())
    assert mine == sorted(tuple(x) for x in header["fields"])
