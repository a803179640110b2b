"""Input the library would not accept is refused in Python, by name."""
import pytest

import vornel

PT = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]
GOOD = dict(levels=[{"points": PT}], target=12, window=(300.0, 400.0))


def call(**change):
    args = dict(GOOD, **change)
    return vornel.refine(args.pop("levels"), **args)


@pytest.mark.parametrize("change, word", [
    (dict(levels=[{"points": PT}] * 6), "at most 5"),
    (dict(levels=[{"points": PT * 13}]), r"levels\[1\]: 26 points, at most 24"),
    (dict(levels=[{"points": PT}, {"points": PT * 13}]), r"levels\[2\]"),
    (dict(target=25), "target"),
    (dict(target=-1), "target"),
    (dict(target=12.5), "target"),
    (dict(target=True), "target"),
    (dict(levels=[{"points": PT, "bubble": 3}]), r"levels\[1\]\.bubble"),
    (dict(levels=[{"points": PT, "dew": -1}]), r"levels\[1\]\.dew"),
    (dict(levels=[{"points": [[1.0, 2.0, 3.0, 4.0, 5.0]]}]), r"levels\[1\]: points"),
    (dict(levels=[{"bubble": 1}]), r"levels\[1\]"),
    (dict(levels="abc"), "levels"),
    (dict(window=(300.0,)), "window"),
    (dict(window=(300.0, float("nan"))), r"window\[1\]"),
    (dict(phase_codes=(0, 5)), r"phase_codes\[0\]"),
    (dict(phase_codes=(1, 6)), r"phase_codes\[1\]"),
    (dict(secondary=(1.0, 2.0, 3.0)), "secondary"),
])
def test_refine_refuses(change, word):
    with pytest.raises(ValueError, match=word):
        call(**change)


def test_level_object_with_a_bubble_row_past_its_end_is_refused():
    lev = vornel.Level.from_points(PT, bubble=2)
    with pytest.raises(ValueError, match=r"levels\[1\]\.bubble = 2"):
        vornel.refine([lev], 12, (300.0, 400.0))


def test_level_columns_of_different_lengths_are_refused():
    lev = vornel.Level.from_points(PT)
    lev.vapour = lev.vapour[:1]
    with pytest.raises(ValueError, match=r"levels\[1\]\.vapour"):
        vornel.refine([lev], 12, (300.0, 400.0))


def test_table_without_a_window_is_refused():
    with pytest.raises(ValueError, match="window"):
        vornel.refine({"levels": [], "target": 3})


def test_missing_library_directory_is_reported(tmp_path):
    import subprocess
    import sys
    import os
    env = dict(os.environ, VORNEL_LIBRARY_PATH=str(tmp_path))
    code = "import vornel; vornel.pressure_levels(1e6)"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                         text=True, cwd=os.path.dirname(os.path.dirname(__file__)))
    assert out.returncode != 0
    assert "LibraryNotFound" in out.stderr and str(tmp_path) in out.stderr


def test_raw_pointer_refuses_a_read_only_output(tmp_path):
    import numpy as np
    raw = vornel.raw
    path = tmp_path / "tout.bin"
    np.zeros(120).tofile(path)
    frozen = np.zeros(120)
    frozen.flags.writeable = False
    for array in (np.memmap(path, dtype=np.float64, mode="r"), frozen,
                  np.frombuffer(bytes(960), dtype=np.float64)):
        with pytest.raises(ValueError, match="read-only; an output argument needs a writable"):
            raw.ptr(array, output=True)
        raw.ptr(array)                          # as an input it is fine
    raw.ptr(np.memmap(path, dtype=np.float64, mode="r+"), output=True)
    with pytest.raises(TypeError, match="numpy array"):
        raw.ptr([1.0, 2.0])
