"""The mutation runner's keying of its listings: a change of a text that
occurs more than once is named by its occurrence, an entry without one
covers every occurrence, and an entry that names no mutant any more is
reported rather than silently kept."""
import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mutate  # noqa: E402

# The same line twice, a line of its own, and one holding " | ".
SOURCE = """\
int f(int x) {
  if (x < 3) return 0;
  if (x < 3) return 0;
  return x > 1 ? 1 : 2;
  return (x | 1) < 4 || x;
}
"""
PATH = "lib/f.cpp"


def mutants():
    return mutate.mutants_of(PATH, SOURCE)


def find(line, original, mutated):
    [m] = [m for m in mutants() if m.line == line and m.original == original and m.mutated == mutated]
    return m


def listing(*entries):
    f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    with f:
        f.write("# a comment\n" + "".join(e + "\n" for e in entries))
    try:
        return mutate.listed(f.name)
    finally:
        os.unlink(f.name)


def test_repeated_text_is_numbered_in_file_order():
    first, second = find(2, "<", "<="), find(3, "<", "<=")
    assert (first.occurrence, second.occurrence) == (1, 2)
    assert (first.suffix(), second.suffix()) == (" #1", " #2")
    assert first.key() == second.key() and first.occurrence_key() != second.occurrence_key()
    # A change made once in the file carries no number.
    assert find(4, ">", ">=").suffix() == ""


@pytest.mark.parametrize("entry, listed_lines", [
    # No number: every occurrence of the change of that text.
    ("lib/f.cpp:2:9: < -> <= | if (x < 3) return 0; | why", {2, 3}),
    # A number: that occurrence alone, whatever LINE:COL say.
    ("lib/f.cpp:2:9: < -> <= #2 | if (x < 3) return 0; | why", {3}),
    ("lib/f.cpp:99:1: < -> <= #1 | if (x < 3) return 0; | why", {2}),
    # The source line may hold " | " itself.
    ("lib/f.cpp:5:18: < -> <= | return (x | 1) < 4 || x; | why", {5}),
    # Another change of the same text lists nothing.
    ("lib/f.cpp:2:9: < -> > | if (x < 3) return 0; | why", set()),
])
def test_entries_name_the_mutants_they_prove(entry, listed_lines):
    known = listing(entry)
    got = {m.line for m in mutants() if m.original == "<" and m.mutated == "<=" and mutate.is_listed(m, known)}
    assert got == listed_lines


@pytest.mark.parametrize("entry, stale", [
    ("lib/f.cpp:3:9: < -> <= #2 | if (x < 3) return 0; | why", False),
    ("lib/f.cpp:3:9: < -> <= | if (x < 3) return 0; | why", False),
    # An occurrence past the last one, a source line rewritten, a change
    # that no longer exists: each matches nothing.
    ("lib/f.cpp:3:9: < -> <= #3 | if (x < 3) return 0; | why", True),
    ("lib/f.cpp:3:9: < -> <= | if (x <  3) return 0; | why", True),
    ("lib/f.cpp:4:12: > -> == | return x > 1 ? 1 : 2; | why", True),
])
def test_entries_matching_no_mutant_are_stale(entry, stale):
    known = listing(entry)
    assert bool(mutate.stale_entries(known, mutants())) == stale
    # A run on named files judges their entries, and only theirs.
    assert bool(mutate.stale_entries(known, mutants(), {PATH})) == stale
    assert mutate.stale_entries(known, [], {"lib/other.cpp"}) == []


def test_unreadable_entry_stops_the_run():
    with pytest.raises(SystemExit):
        listing("lib/f.cpp:3:9: < -> <= if (x < 3) return 0; why")
