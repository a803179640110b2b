"""The package's sentences for limits and refusals (vornel._words) are those
of the installed C++ table include/vornel/words.hpp, which the C++ layer and
the vornel tool use: a small C++ program prints the table and the test
compares it with the Python copy, and the messages of each way in are built
from it."""

import numpy as np
import pytest

import vornel
from vornel import _words

PROGRAM = r"""
#include <cstdio>
#include <string_view>
#include <vornel/words.hpp>
static void text(std::string_view s) {
  std::putchar('"');
  for (char c : s) {
    if (c == '"' || c == '\\') std::putchar('\\');
    std::putchar(c);
  }
  std::putchar('"');
}
int main() {
  std::printf("{");
  const char *sep = "";
  for (const auto &e : vornel::words::table) {
    std::printf("%s", sep);
    text(e.key);
    std::printf(": ");
    text(e.text);
    sep = ", ";
  }
  std::printf("}\n");
}
"""


@pytest.fixture(scope="module")
def header(tmp_path_factory):
    from conftest import cpp_json
    return cpp_json(tmp_path_factory.mktemp("words"), PROGRAM)


def test_the_python_copy_is_the_cpp_table(header):
    assert _words.WORDS == header


def test_each_sentence_states_the_limit_the_package_checks():
    # The numbers in the words are the numbers the checks use.
    from vornel import _table
    assert str(_table.MAX_LEVELS) in _words.LEVELS and str(_table.MAX_POINTS) in _words.POINTS
    assert f"0 to {_table.MAX_POINTS}" in _words.TARGET


# The same refusal through each way into the package: the limit's sentence
# whole, the level and row counted from 1.
PT = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]
BASE = {"target": 4, "window": [300.0, 400.0], "phase_codes": [1, 5]}


@pytest.mark.parametrize("key, make, expect", [
    ("target", lambda: vornel.refine(dict(BASE, levels=[], target=30)), "\"target\" is 30; {}"),
    ("target", lambda: vornel.refine([PT], 30, (300.0, 400.0), phase_codes=(1, 5)),
     "target is 30; {}"),
    ("levels", lambda: vornel.refine(dict(BASE, levels=[{"points": PT}] * 6)),
     '"levels" has 6 levels; {}'),
    ("levels", lambda: vornel.refine([PT] * 6, 4, (300.0, 400.0), phase_codes=(1, 5)),
     "levels has 6 levels; {}"),
    ("points", lambda: vornel.refine(dict(BASE, levels=[{"points": []}, {"points": PT * 13}])),
     'level 2: "points" has 26 points; {}'),
    ("points", lambda: vornel.refine([PT, PT * 13], 4, (300.0, 400.0), phase_codes=(1, 5)),
     "level 2: the level has 26 points; {}"),
    ("phase_class", lambda: vornel.refine(dict(BASE, levels=[], phase_codes=[1, 6])),
     '"phase_codes"[2] is 6; {}'),
    ("pressure", lambda: vornel.pressure_levels(1e6, float("nan")), "p2 is nan; {}"),
    ("fixed", lambda: vornel.pressure_levels(1e6, fixed=np.array(7)), "fixed is 7; {}"),
    ("two_numbers", lambda: vornel.refine(dict(BASE, levels=[], window=[300.0])),
     '"window" {}, got a list of 1'),
    ("two_phase_classes", lambda: vornel.refine(dict(BASE, levels=[], phase_codes=5)),
     '"phase_codes" {}'),
    ("point_row", lambda: vornel.refine(dict(BASE, levels=[{"points": [PT[0], [330.0]]}])),
     "level 1, point 2: {}, got a list of 1"),
])
def test_every_way_in_refuses_in_the_shared_words(key, make, expect):
    with pytest.raises(ValueError) as info:
        make()
    assert str(info.value) == expect.format(_words.WORDS[key])


# The writer's refusals: the sentence that states the limit, after the place
# and what was given, as the C++ layer and the tool word them.
def _writer_refusal(action):
    from vornel.psf import PsfWriter
    with PsfWriter() as w:
        with pytest.raises(ValueError) as info:
            action(w)
    return str(info.value)


U = None
ALLOW = "pass allow_undefined=True to write the block as the routine lays it out"


@pytest.mark.parametrize("action, expect", [
    (lambda w: w.header3(1, [1.0], name="x" * 41), "name has 41 characters; {name_length}"),
    (lambda w: w.header3(1, [1.0], name="a\nb"),
     "name: character 2 is not printable ASCII; {name_ascii}"),
    (lambda w: w.header2(1, [1.0] * 11), "values: 11 values; {header_values}"),
    (lambda w: w.header2(2**64, []),
     "count is 18446744073709551616, out of range; "
     "a whole number here is -9223372036854775808 to 9223372036854775807"),
    (lambda w: w.header2(10**16, []), "count = 10000000000000000 would be shown as undefined: "
     "{undefined_count}; " + ALLOW),
    (lambda w: w.header2(1, [1e16]), "value 1: 1e+16 would be shown as undefined: "
     "{undefined_field}; pass None for a value that is undefined, or " + ALLOW),
    (lambda w: w.block(7, 1, []), "kind is 7; {kind}"),
    (lambda w: w.block(35, 1, []), "kind is 35; {kind}"),
    (lambda w: w.block(31, 25, []), "n is 25; {group}"),
    (lambda w: w.block(32, 2, [1.0] * 19),
     "values: 19 values; kind 32 takes 10 groups of n = 2, that is 20"),
    (lambda w: w.table(3, [[1.0]] * 6), "kind is 3; {table_kind}"),
    (lambda w: w.table(33, [[1.0]] * 6), "groups: 6 groups; kind 33 takes 5 groups"),
    (lambda w: w.table(31, [[1.0] * 25] * 6), "groups: 25 values each; {group}"),
    (lambda w: w.table(31, [[1.0]] * 5 + [[1.0, 2.0]]),
     "group 6: 2 values, group 1 has 1; {same_length}"),
    (lambda w: w.table(31, [[1.0], [U], [1.0], [1.0], [1.0], [1.0]]),
     "group 2: none of its 1 values is defined; {undefined_group_2} (" + ALLOW + ")"),
])
def test_the_writer_refuses_in_the_shared_words(action, expect):
    assert _writer_refusal(action) == expect.format(**_words.WORDS)


def test_a_taken_unit_is_refused_in_the_shared_words():
    from vornel.psf import PsfWriter
    with PsfWriter() as first:
        with pytest.raises(ValueError) as info:
            PsfWriter(unit=first.unit)
    assert str(info.value) == f"unit {first.unit}: already connected; {_words.UNIT_TAKEN}"
    with pytest.raises(ValueError) as info:
        PsfWriter(unit=100)
    assert str(info.value) == f"unit is 100; {_words.UNIT}"


# The numbers in messages and notes, as vornel/shortest_text.hpp writes them
# for the C++ layer and the tool (and the .NET binding's test lists them).
@pytest.mark.parametrize("x, text", [
    (100000.0, "100000"), (99999.99999999999, "99999.99999999999"), (0.0001, "0.0001"),
    (1e-05, "1e-05"), (2e15, "2e+15"), (1.5e-17, "1.5e-17"),
    (1234567890123456.0, "1234567890123456"), (-0.0, "-0"),
    (0.30000000000000004, "0.30000000000000004"), (5e-324, "5e-324"),
    (8849.713914333784, "8849.713914333784"), (2.0**-1017, "7.120236347223045e-307"),
    (1.7976931348623157e308, "1.7976931348623157e+308"), (float("inf"), "inf"),
    (float("nan"), "nan"),
])
def test_numbers_are_written_as_the_cpp_layer_writes_them(x, text):
    from vornel import _checks
    assert _checks.exact(x) == text
