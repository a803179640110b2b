"""Input the library would not accept is refused in Python, by name."""
import numpy as np
import pytest

import vornel
from vornel import _words

PT = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]
GOOD = dict(levels=[{"points": PT}], target=12, window=(300.0, 400.0), phase_codes=(1, 5))


def call(**change):
    args = dict(GOOD, **change)
    return vornel.refine(args.pop("levels"), **args)


@pytest.mark.parametrize("change, word", [
    (dict(levels=[{"points": PT}] * 6), "^levels has 6 levels; the routine takes at most 5 levels$"),
    (dict(levels=[{"points": PT * 13}]),
     '^level 1: "points" has 26 points; a level holds at most 24 points$'),
    (dict(levels=[{"points": PT}, {"points": PT * 13}]), "level 2: "),
    (dict(target=25), "^target is 25; the points wanted per level are 0 to 24$"),
    (dict(target=-1), "^target is -1; the points wanted per level are 0 to 24$"),
    (dict(target=12.5), "^target must be a whole number, got 12.5$"),
    (dict(target=True), "^target must be a whole number, got a boolean$"),
    (dict(target="12"), "^target must be a whole number, got a string$"),
    # Whole numbers beyond any 64-bit count, written either way.
    (dict(target=1e300), r"^target is 1e\+300, out of range; the points wanted per level"),
    (dict(target=10**400), "^target is a number of 401 digits, out of range; the points"),
    (dict(target=1e16), "^target is 10000000000000000; the points wanted per level are 0 to 24$"),
    (dict(target=-2.0**63), "^target is -9223372036854775808; the points wanted per level"),
    (dict(target=2.0**63), r"^target is 9\.223372036854776e\+18, out of range; the points"),
    (dict(levels=[{"points": PT, "bubble": 3}]),
     '^level 1: "bubble" is 3; a row of this level is 1 to 2 \\(0 = none\\)$'),
    (dict(levels=[{"points": PT, "dew": -1}]),
     '^level 1: "dew" is -1; a row of this level is 1 to 2 \\(0 = none\\)$'),
    (dict(levels=[{"points": [], "dew": 1}]),
     '^level 1: "dew" is 1; the level has no points \\(0 = none\\)$'),
    (dict(levels=[{"points": PT, "dew": "1"}]), 'level 1: "dew" must be a whole number, got a string'),
    (dict(levels=[{"points": [[1.0, 2.0, 3.0, 4.0, 5.0]]}]),
     "level 1, point 1: must be a list of 4 numbers"),
    (dict(levels=[{"points": [PT[0], ["320", 1.0, 0.0, 0.0]]}]),
     "level 1, point 2: temperature must be a number or null, got a string"),
    (dict(levels=[{"points": [PT[0], [float("nan"), 1.0, 0.0, 0.0]]}]),
     "^level 1, point 2: temperature is nan; NaN is no JSON number$"),
    # No JSON number is infinite either, of either sign.
    (dict(levels=[{"points": [PT[0], [330.0, float("-inf"), 0.0, 0.0]]}]),
     "^level 1, point 2: enthalpy is -inf; an infinity is no JSON number$"),
    (dict(levels=[{"points": PT, "pressure": np.float64("inf")}]),
     '^level 1: "pressure" is inf; an infinity is no JSON number$'),
    (dict(levels=[{"points": [PT[0], [320.0, True, 0.0, 0.0]]}]),
     "level 1, point 2: enthalpy must be a number or null, got a boolean"),
    (dict(levels=[{"points": PT}, {"points": [PT[0], PT[1][:3]]}]),
     "level 2, point 2: must be a list of 4 numbers .*got a list of 3"),
    (dict(levels=[{"bubble": 1}]), 'level 1: the field "points" is missing'),
    (dict(levels=[[PT[0], PT[1][:2]]]), "level 1, point 2: 2 values where point 1 has 4"),
    (dict(levels=[[[310.0, "1000"]]]), "level 1, point 1: enthalpy must be a number"),
    (dict(levels="abc"), "levels"),
    (dict(window=(300.0,)), "window"),
    (dict(window=(300.0, float("nan"))),
     r"^window\[2\] is nan; a window temperature must be a finite number \(above 1e30 = not "
     r"supplied\)$"),
    (dict(window=(float("-inf"), 400.0)),
     r"^window\[1\] is -inf; a window temperature must be a finite number"),
    (dict(secondary=(0.0, np.float64("inf"))),
     r"^secondary\[2\] is inf; a window temperature must be a finite number"),
    (dict(window=(300.0, 10**400)), r"^window\[2\] is a number of 401 digits, out of range"),
    (dict(window=(300.0, "400")), r"window\[2\]"),
    (dict(phase_codes=(0, 5)), r"^phase_codes\[1\] is 0; a phase class is 1 liquid, 2 bubble, "
                               r"3 two-phase, 4 dew or 5 vapour$"),
    (dict(phase_codes=None), "^phase_codes: required"),
    (dict(phase_codes=(1, 6)), r"phase_codes\[2\]"),
    (dict(secondary=(1.0, 2.0, 3.0)), "secondary"),
])
def test_refine_refuses(change, word):
    with pytest.raises(ValueError, match=word):
        call(**change)


def test_level_object_with_a_bubble_row_past_its_end_is_refused():
    lev = vornel.Level.from_points(PT, bubble=2)         # 0-based: a third row
    with pytest.raises(ValueError, match="^level 1: bubble is row 3; a row of this level is 1 to 2$"):
        vornel.refine([lev], 12, (300.0, 400.0), phase_codes=(1, 5))


def test_level_columns_of_different_lengths_are_refused():
    lev = vornel.Level.from_points(PT)
    lev.vapour = lev.vapour[:1]
    with pytest.raises(ValueError, match="level 1: vapour must have 2 values"):
        vornel.refine([lev], 12, (300.0, 400.0), phase_codes=(1, 5))


def test_table_without_a_window_is_refused():
    with pytest.raises(ValueError, match="window"):
        vornel.refine({"levels": [], "target": 3, "phase_codes": [1, 5]})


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


def write_table(tmp_path, text):
    path = tmp_path / "t.json"
    path.write_text(text)
    return path


TABLE = ('{"name": "x", "target": %s, "phase_codes": [1, 5], "window": [300.0, 400.0], '
         '"levels": [{"bubble": %s, "points": [[310.0, 1000.0, 0.0, 0.0], %s]}]}')
ROW2 = "[330.0, 1400.0, 0.0, 0.0]"


@pytest.mark.parametrize("target, bubble, row2, word", [
    ('"16"', "0", ROW2, '"target" must be a whole number, got a string'),
    ("16.5", "0", ROW2, '"target" must be a whole number, got 16.5'),
    ("25.0", "0", ROW2, '"target" is 25; the points wanted per level are 0 to 24'),
    ("1e300", "0", ROW2, '"target" is 1e+300, out of range; the points wanted per level are 0 to 24'),
    ("18446744073709551615", "0", ROW2,
     '"target" is 18446744073709551615, out of range; the points wanted per level are 0 to 24'),
    ("16", "3", ROW2, 'level 1: "bubble" is 3; a row of this level is 1 to 2 (0 = none)'),
    ("NaN", "0", ROW2, "not valid JSON: NaN is no JSON number"),
    ("16", "0", "[330.0, Infinity, 0.0, 0.0]", "not valid JSON: Infinity is no JSON number"),
    ("16", '"1"', ROW2, 'level 1: "bubble" must be a whole number, got a string'),
    ("16", "0", '["330", 1400.0, 0.0, 0.0]', "level 1, point 2: temperature must be a number"),
    ("16", "0", "[330.0, 1400.0]", "level 1, point 2: must be a list of 4 numbers"),
    ("16", '0, "dew": 1, "dew": 2', ROW2, 'level 1: the field "dew" is given more than once'),
])
def test_load_table_refuses_with_the_file_and_place(tmp_path, target, bubble, row2, word):
    path = write_table(tmp_path, TABLE % (target, bubble, row2))
    with pytest.raises(ValueError) as info:
        vornel.load_table(path)
    assert str(info.value).startswith(f"{path}: ") and word in str(info.value)


def test_load_table_refuses_a_top_level_field_given_twice(tmp_path):
    path = write_table(tmp_path, (TABLE % ("16", "0", ROW2))[:-1] + ', "target": 3}')
    with pytest.raises(ValueError, match='the field "target" is given more than once'):
        vornel.load_table(path)


def test_load_table_takes_an_integral_real_for_a_count(tmp_path):
    path = write_table(tmp_path, TABLE % ("16.0", "2.0", ROW2))
    table = vornel.load_table(path)
    assert table.target == 16 and type(table.target) is int and table.levels[0].bubble == 1
    assert vornel.refine(table).raw["NOUT"].tolist() == \
        vornel.refine(vornel.load_table(write_table(tmp_path, TABLE % ("16", "2", ROW2)))).raw["NOUT"].tolist()


def test_load_table_takes_null_as_the_undefined_marker(tmp_path):
    path = write_table(tmp_path, TABLE % ("16", "0", "[330.0, 1400.0, null, 0.0]"))
    assert vornel.load_table(path).levels[0].vapour[1] == 1.0e-20


def test_refine_takes_an_integral_real_target():
    assert call(target=12.0).raw["NOUT"].tolist() == call(target=12).raw["NOUT"].tolist()


def run_module(*args):
    import subprocess
    import sys
    return subprocess.run([sys.executable, "-m", "vornel", *args], capture_output=True,
                          text=True)


def test_command_line_tells_its_version_and_the_examples():
    out = run_module("--version")
    assert out.returncode == 0 and out.stdout.strip() == f"vornel {vornel.__version__}"
    out = run_module("examples")
    assert out.returncode == 0
    assert str(vornel.example("water")) in out.stdout.splitlines()
    with pytest.raises(FileNotFoundError, match="water"):
        vornel.example("no such table")


@pytest.mark.parametrize("after, word", [
    # The reading stops at a NUL byte, as the tool's does, wherever it lies.
    ("\x00garbage", "parse error at line 1, column 170: a NUL byte, which JSON text never holds"),
    ("\n\x00", "parse error at line 2, column 1: a NUL byte"),
    (" {}", "not valid JSON: Extra data"),
])
def test_load_table_refuses_anything_after_the_document(tmp_path, after, word):
    path = write_table(tmp_path, TABLE % ("16", "0", ROW2) + after)
    with pytest.raises(ValueError) as info:
        vornel.load_table(path)
    assert word in str(info.value)


# ------------------------------------------------------------ bounded reading

LIMIT = 1 << 20
TABLE_TEXT = TABLE % ("16", "0", ROW2)


def _padded(size, pad=" "):
    return (TABLE_TEXT + "\n").ljust(size, pad)


# Each refused at the byte that shows it, in the tool's words.
BOUNDED = [
    ("nul", "\x00", "not valid JSON: parse error at line 1, column 1: a NUL byte, which JSON "
                    "text never holds"),
    ("no json", "\n  x{}", "not valid JSON: parse error at line 2, column 3: the byte 'x' "
                           "cannot start JSON text"),
    ("binary", "\x7fELF", "not valid JSON: parse error at line 1, column 1: the byte 0x7F "
                          "cannot start JSON text"),
    ("a list", "[" * 100, "line 1, column 1: must hold a JSON object, got a list"),
    ("a string", ' "blocks"', "line 1, column 2: must hold a JSON object, got a string"),
    ("deep", TABLE_TEXT[:-1] + ', "x": ' + "[" * 31 + "]" * 31 + ', "y": ' + "[" * 32 + "]" * 32 + "}",
     "line 1, column 276: a list opened 33 deep; lists and objects nest at most 32 deep here"),
    ("objects", '{"a":' * 40,
     "line 1, column 161: an object opened 33 deep; lists and objects nest at most 32 deep here"),
    # Numbers as the tool's parser reads them: beyond 64 bits a real, beyond
    # every double no number.
    ("beyond 64 bits", TABLE % ("1" + "0" * 30, "0", ROW2),
     '"target" is 1e+30, out of range; the points wanted per level are 0 to 24'),
    ("beyond a double", TABLE % ("-1e999", "0", ROW2),
     "not valid JSON: number overflow parsing '-1e999'"),
    ("digits beyond a double", TABLE % ("1" + "0" * 5000, "0", ROW2),
     f"not valid JSON: number overflow parsing '1{'0' * 5000}'"),
    ("a point beyond a double", TABLE % ("16", "0", "[330.0, -1e999, 0.0, 0.0]"),
     "not valid JSON: number overflow parsing '-1e999'"),
    ("one byte too many", _padded(LIMIT + 1),
     "line 2, column 1048407: byte 1048577; a flash table is at most 1048576 bytes (1 MiB) "
     "of JSON"),
]


@pytest.mark.parametrize("name, text, word", BOUNDED, ids=[b[0] for b in BOUNDED])
def test_load_table_stops_at_the_first_byte_that_shows_it(tmp_path, name, text, word):
    path = tmp_path / "t.json"
    path.write_bytes(text.encode("latin-1"))
    with pytest.raises(ValueError) as info:
        vornel.load_table(path)
    assert str(info.value) == f"{path}: {word}"


def test_load_table_reads_a_document_of_exactly_the_limit(tmp_path):
    from vornel import _jsontable
    assert _jsontable.MAX_BYTES == LIMIT and str(LIMIT) in _words.FLASH_TABLE_SIZE
    assert str(_jsontable.MAX_DEPTH) in _words.JSON_DEPTH
    path = tmp_path / "t.json"
    path.write_text(_padded(LIMIT))
    assert vornel.load_table(path).target == 16
    path.write_text(TABLE_TEXT[:-1] + ', "x": ' + "[" * 31 + "]" * 31 + "}")
    assert vornel.load_table(path).target == 16


def _endless(piece: bytes):
    """A pipe that carries piece again and again, until its reader stops."""
    import os
    import threading
    r, w = os.pipe()
    chunk = piece * (65536 // len(piece) + 1)

    def feed():
        try:
            while True:
                os.write(w, chunk)
        except OSError:
            pass
        finally:
            os.close(w)
    threading.Thread(target=feed, daemon=True).start()
    return r


@pytest.mark.parametrize("piece, word", [
    (b"\x00", "parse error at line 1, column 1: a NUL byte"),
    (b" ", "line 1, column 1048577: byte 1048577; a flash table is at most 1048576 bytes"),
    (b"[", "line 1, column 1: must hold a JSON object, got a list"),
    (b'{"a":', "line 1, column 161: an object opened 33 deep"),
])
def test_load_table_reads_an_endless_stream_in_bounded_memory(piece, word):
    import os
    import tracemalloc
    r = _endless(piece)
    tracemalloc.start()
    try:
        with pytest.raises(ValueError) as info:
            vornel.load_table(f"/dev/fd/{r}")
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
        os.close(r)
    assert word in str(info.value)
    assert peak < 8 * LIMIT


@pytest.mark.parametrize("name, text, word", BOUNDED, ids=[b[0] for b in BOUNDED])
def test_load_table_and_the_tool_refuse_alike(tmp_path, name, text, word):
    import subprocess
    from vornel._lib import find_tool
    try:
        tool = find_tool()
    except OSError as exc:
        pytest.skip(f"no vornel tool: {exc}")
    path = tmp_path / "t.json"
    path.write_bytes(text.encode("latin-1"))
    out = subprocess.run([str(tool), "curve", str(path)], capture_output=True, text=True)
    with pytest.raises(ValueError) as info:
        vornel.load_table(path)
    assert out.returncode == 1 and out.stderr == f"vornel: error: {info.value}\n"
