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
])
def test_every_way_in_refuses_in_the_shared_words(key, make, expect):
    with pytest.raises(ValueError) as info:
        make()
    assert str(info.value) == expect.format(_words.WORDS[key])
