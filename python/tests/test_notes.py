"""The notes of a refinement: what the output means where the window's
closeness thresholds screen rows, the window is far wider than the data, or
the table contradicts itself. Python's notes are the tool's and the C++
layer's, word for word; the contradictions also warn, with a warning class
a caller can make an error."""
import copy
import json
import subprocess
import warnings

import pytest

import vornel

README = {"name": "six points", "target": 12, "phase_codes": [3, 3], "window": [300.0, 400.0],
          "secondary": [0.0, 0.0],
          "levels": [{"pressure": 1.0e6, "bubble": 2, "dew": 5,
                      "points": [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0],
                                 [340.0, 1900.0, 0.35, 0.0], [350.0, 2500.0, 0.7, 0.0],
                                 [360.0, 3000.0, 1.0, 0.0], [380.0, 3200.0, 1.0, 0.0]]}]}

CLOSE = "screened as near the bubble or dew point: within "
WIDE = ("the window is more than 10 times as wide as the table's temperatures, 310 to 380 K: "
        "the closeness thresholds it sets measure the rows by the window, not by the data")
REPEAT = "repeat one another exactly: the routine takes each as a row of its own"


def table(window=None, **level):
    t = copy.deepcopy(README)
    if window is not None:
        t["window"] = list(window)
    t["levels"][0].update(level)
    return t


def repeated():
    t = table()
    t["levels"][0]["points"][3] = list(t["levels"][0]["points"][2])
    return t


def falling():
    # The rows in falling enthalpy order: the bubble row comes after the dew
    # row, and lies below it in enthalpy.
    t = table(bubble=5, dew=2)
    t["levels"][0]["points"].reverse()
    return t


def falling_swapped():
    t = falling()
    t["levels"][0].update(bubble=2, dew=5)
    return t


def empty_after():
    t = table()
    t["levels"].append({"points": []})
    return t


# (name, table, notes, the ones that warn)
CASES = [
    ("readme", table(), [], []),
    ("window 250 to 2000 K", table((250.0, 2000.0)),
     [WIDE, f"level 1: rows 3, 4 {CLOSE}17.5 K and 1750 in enthalpy of it, the closeness "
            "thresholds that a window 1750 K wide sets"], []),
    ("window 250 to 1e6 K", table((250.0, 1.0e6)),
     [WIDE, f"level 1: rows 1, 3, 4, 6 {CLOSE}9997.5 K and 999750 in enthalpy of it, the "
            "closeness thresholds that a window 999750 K wide sets"], []),
    ("window 0 to 1e6 K", table((0.0, 1.0e6)),
     [WIDE, f"level 1: rows 1, 3, 4, 6 {CLOSE}10000 K and 1000000 in enthalpy of it, the "
            "closeness thresholds that a window 1000000 K wide sets"], []),
    ("window 305 to 340 K", table((305.0, 340.0)), [], []),
    ("bubble above dew", table(bubble=5, dew=2),
     ["level 1: the bubble row 5 lies above the dew row 2 in enthalpy: in enthalpy order the "
      "curve meets the dew point first, and its classes run from dew point to bubble point"], [0]),
    ("rows repeated", repeated(), [f"level 1: rows 3, 4 {REPEAT}"], [0]),
    ("rows in falling enthalpy", falling(), [], []),
    ("rows in falling enthalpy, bubble above dew", falling_swapped(),
     ["level 1: the bubble row 2 lies above the dew row 5 in enthalpy: in enthalpy order the "
      "curve meets the dew point first, and its classes run from dew point to bubble point"], [0]),
    ("a bubble row and no dew row", table(dew=None), [], []),
    ("no levels", dict(README, levels=[]),
     ["the table has no levels: what the status codes say of every level, they say of none"],
     [0]),
    ("a level without points", empty_after(),
     ["level 2: the routine returns no point for this level: what the status codes say of it "
      "rests on its input rows alone"], [0]),
    ("identical rows, bubble and dew marked",
     dict(README, levels=[{"bubble": 1, "dew": 3, "points": [[330.0, 1000.0, 0.5, 0.0]] * 3}]),
     [f"level 1: row 2 {CLOSE}1 K and 100 in enthalpy of it, the closeness thresholds that a "
      "window 100 K wide sets",
      f"level 1: rows 1, 2, 3 {REPEAT}",
      "level 1: the routine returns no point for this level: what the status codes say of it "
      "rests on its input rows alone"], [1, 2]),
]


@pytest.mark.parametrize("name, t, notes, warned", CASES, ids=[c[0] for c in CASES])
def test_refine_notes_what_the_output_means(name, t, notes, warned):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = vornel.refine(t)
    assert r.notes == notes
    assert [str(w.message) for w in caught if w.category is vornel.TableWarning] == \
        [notes[i] for i in warned]


@pytest.mark.parametrize("name, t, notes, warned", CASES, ids=[c[0] for c in CASES])
def test_the_tool_notes_the_same(tmp_path, name, t, notes, warned):
    from vornel._lib import find_tool
    try:
        tool = find_tool()
    except OSError as exc:
        pytest.skip(f"no vornel tool: {exc}")
    path = tmp_path / "t.json"
    path.write_text(json.dumps(t))
    out = subprocess.run([str(tool), "curve", "--json", str(path)], capture_output=True,
                         text=True, check=True)
    assert json.loads(out.stdout).get("notes", []) == notes
    text = subprocess.run([str(tool), "curve", str(path)], capture_output=True, text=True,
                          check=True).stdout
    shown = [line.strip()[len("note: "):] for line in text.splitlines()
             if line.strip().startswith("note: ")]
    assert shown == [n.split(": ", 1)[1] if n.startswith("level ") else n for n in notes]


@pytest.mark.parametrize("name, t, notes, warned", CASES, ids=[c[0] for c in CASES])
def test_levels_of_the_callers_own_are_noted_alike(name, t, notes, warned):
    # A copy of the table holds no block of the reader's: the call packs
    # the levels itself.
    own = copy.deepcopy(vornel.table_from_dict(t))
    assert own._packed is None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = vornel.refine(own)
    assert r.notes == notes
    assert [str(w.message) for w in caught if w.category is vornel.TableWarning] == \
        [notes[i] for i in warned]


def test_a_caller_can_make_the_warning_an_error():
    with warnings.catch_warnings():
        warnings.simplefilter("error", vornel.TableWarning)
        with pytest.raises(vornel.TableWarning, match="the bubble row 5 lies above the dew row 2"):
            vornel.refine(table(bubble=5, dew=2))
    assert issubclass(vornel.TableWarning, UserWarning)


def test_the_notes_leave_the_output_as_it_is():
    # The routine's output stands: the dew point comes first in enthalpy
    # order, as the note says.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vornel.TableWarning)
        swapped = vornel.refine(table(bubble=5, dew=2))
    phases = swapped.levels[0].phase
    assert phases.index(vornel.PhaseClass.DEW) < phases.index(vornel.PhaseClass.BUBBLE)
    assert swapped.levels[0].temperature[phases.index(vornel.PhaseClass.DEW)] == 330.0


@pytest.mark.filterwarnings("ignore::vornel.TableWarning")
def test_every_row_a_closeness_note_names_is_screened_out():
    # The notes compute the routine's thresholds; on random tables and
    # windows (some far wider than the data) each row they name is one the
    # routine screened, and windows of a wide span are the ones noted.
    import re
    import numpy as np
    from test_refine import random_table
    rng = np.random.default_rng(34)
    named = 0
    for _ in range(200):
        t = random_table(rng)
        if rng.random() < 0.3:
            t["window"] = [t["window"][0], t["window"][0] + rng.uniform(500.0, 1e6)]
        r = vornel.refine(t)
        for note in r.notes:
            m = re.match(r"level (\d+): rows? ([\d, ]+) screened as near", note)
            if m:
                k = int(m.group(1)) - 1
                rows = [int(j) - 1 for j in m.group(2).split(", ")]
                assert not set(rows) & set(r.levels[k].kept), note
                named += len(rows)
    assert named > 20
