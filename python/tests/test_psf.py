"""The property-file writer: records in memory and on disk, the golden
sample file, and write failures."""
import ctypes
import errno
import gc
import os
import re
import signal
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import vornel
from vornel import PsfWriteError, PsfWriter

NAME = "My stream name"
STAR = " " * 13 + "*"


def captured(**kw):
    return PsfWriter(name=NAME, **kw)


def test_a_count_the_file_shows_as_undefined_is_written_when_allowed():
    # As the C++ layer and .NET write it: the count's field undefined.
    with captured() as psf:
        psf.header2(10**16, [], allow_undefined=True)
    assert len(psf.records) == 4 and psf.records[1].startswith("202 " + STAR)


def test_header_blocks_match_the_worked_records():
    with captured() as psf:
        psf.header2(4, [10.0 * i for i in range(1, 11)])
        psf.header3(4, [123456.0])
    r = psf.records
    assert r[0].rstrip() == "201 " + NAME and r[0].endswith(" " * 26)
    assert r[1] == "202             4.           10.           60.          100." + STAR * 2
    assert r[2] == "204            40.           80.  0.0300000000 -0.0400000000" + STAR * 2
    assert r[3] == "205            20." + STAR * 5
    assert r[4].rstrip() == "301 " + NAME
    assert r[5:] == ["302             4." + STAR * 5, "303   123.45600000" + STAR * 5]


def test_none_stands_for_the_undefined_marker():
    vals = [10.0 * i for i in range(1, 11)]
    vals[0] = vals[9] = None
    with captured() as psf:
        psf.header2(4, vals)
    assert psf.records[1] == "202             4." + STAR + "           60." + STAR * 3


def groups(kind, n, value=lambda g, i: 1000.0 * g + i):
    count = vornel.psf.TABLE_GROUPS[kind]
    return [[value(g, i) for i in range(1, n + 1)] for g in range(1, count + 1)]


@pytest.mark.parametrize("kind, n, per_group, labels", [
    (31, 11, 2, ["311 ", "311A"]),
    (31, 12, 3, ["311 ", "311A", "311B"]),
    (31, 24, 4, ["311 ", "311A", "311B", "311C"]),
    (31, 0, 1, ["311 "]),
    (32, 6, 2, ["321 ", "321A"]),
])
def test_table_blocks_have_their_record_counts(kind, n, per_group, labels):
    with captured() as psf:
        psf.table(kind, groups(kind, n))
    r = psf.records
    assert r[0] == " "
    ngroups = vornel.psf.TABLE_GROUPS[kind]
    assert len(r) == 1 + ngroups * per_group
    assert [x[:4] for x in r[1:1 + per_group]] == labels
    assert all(len(x) == 88 for x in r[1:])


def test_table_31_shows_the_scaled_groups():
    with captured() as psf:
        psf.table(31, groups(31, 11))
    r = psf.records
    assert r[1] == "311 " + "".join(f"{1000 + i:13d}." for i in range(1, 7))
    assert r[2] == "311A" + "".join(f"{1000 + i:13d}." for i in range(7, 12)) + STAR
    assert r[5].startswith("313   3.0010000000")
    assert r[21 - 12].startswith("315   5.0010000000")


def test_tenth_group_of_kind_32_is_labelled_330():
    with captured() as psf:
        psf.table(32, groups(32, 6))
    assert psf.records[-2].startswith("330         10001.")


def test_flat_block_equals_table():
    flat = [v for g in groups(33, 12) for v in g]
    with captured() as a:
        a.block(33, 12, flat)
    with captured() as b:
        b.table(33, groups(33, 12))
    assert a.records == b.records


def sample_blocks(psf, nrow):
    """The sample property file, block for block as the library's sample
    writer lays it out."""
    U = None
    v = [10.0, -160000.0, 120000.0, 395.0, U, 0.9, 110000.0, 315.0, U, 0.1]
    psf.header2(4, v)
    psf.header3(4, [123456.0] + v[1:])
    t = [10.0 * r for r in range(1, 25)]
    plus = lambda c: (lambda x: x + c)
    times = lambda c: (lambda x: x * c)
    table = [
        (31, 1, 11, [plus(300.0), plus(900.0), plus(2000.0)] + [times(0.001)] * 3),
        (32, 1, nrow, [plus(300.0), times(1000.0), times(0.001)] + [times(100.0)] * 3
         + [plus(100.0)] * 3 + [times(0.001)]),
        (33, 4, nrow, [plus(300.0), plus(900.0), plus(2000.0)] + [times(0.001)] * 2),
        (34, 1, 8, [plus(300.0), plus(900.0), plus(2000.0)] + [times(0.001)] * 3),
    ]
    for kind, a, b, fs in table:
        psf.table(kind, [[f(t[r - 1]) for r in range(a, b + 1)] for f in fs])


def golden_files():
    d = Path(os.environ.get("VORNEL_PSF_GOLDEN_DIR",
                            Path(__file__).resolve().parents[2] / "tests" / "psf"))
    return sorted(p for p in d.glob("*") if p.suffix.lower() == ".psf") if d.is_dir() else []


@pytest.mark.skipif(not golden_files(), reason="no golden sample file in tests/psf yet")
@pytest.mark.parametrize("golden", golden_files(), ids=lambda p: p.name)
def test_writer_reproduces_the_golden_sample_file(golden, tmp_path):
    m = re.search(r"(\d+)", golden.stem)
    nrow = int(m.group(1)) if m and 4 <= int(m.group(1)) <= 24 else 11
    out = tmp_path / "sample.psf"
    with PsfWriter(out, name=NAME) as psf:
        sample_blocks(psf, nrow)
    assert out.read_bytes() == golden.read_bytes()


def test_file_unit_writes_line_feed_records_and_appends(tmp_path):
    out = tmp_path / "s.psf"
    with PsfWriter(out, name=NAME) as psf:
        psf.header3(4, [123456.0])
    first = out.read_bytes()
    assert first.count(b"\n") == 3 and b"\r" not in first
    with PsfWriter(out, name=NAME, append=True) as psf:
        psf.header3(4, [123456.0])
    assert out.read_bytes() == first * 2
    with PsfWriter(out, name=NAME) as psf:
        pass
    assert out.read_bytes() == b""


def test_write_failure_raises_an_oserror_with_the_errno():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with pytest.raises(PsfWriteError) as info:
        with PsfWriter("/dev/full", name=NAME) as psf:
            psf.header3(4, [123456.0])
    assert isinstance(info.value, OSError)
    assert info.value.errno == errno.ENOSPC
    assert info.value.failures == 3
    assert info.value.filename == "/dev/full"


def test_flush_reports_the_failure_early():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    psf = PsfWriter("/dev/full", name=NAME)
    psf.header3(4, [1.0])
    with pytest.raises(PsfWriteError):
        psf.flush()
    with pytest.raises(PsfWriteError):
        psf.close()
    psf.close()  # a second close does nothing


def test_unopenable_path_raises_the_open_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        PsfWriter(tmp_path / "no" / "such" / "dir.psf")


def test_units_are_handed_out_and_returned():
    a, b = PsfWriter(), PsfWriter()
    assert a.unit != b.unit
    with pytest.raises(ValueError, match="unit"):
        PsfWriter(unit=a.unit)
    a.close(), b.close()
    with PsfWriter(unit=a.unit) as c:
        c.header3(1, [1.0])
    assert len(c.records) == 3


def test_exception_inside_the_block_closes_the_unit():
    with pytest.raises(KeyError):
        with PsfWriter(unit=42) as psf:
            raise KeyError("x")
    assert vornel.raw.vornel_unit_close(42) == errno.EBADF  # already disconnected


@pytest.mark.parametrize("action, word", [
    (lambda w: w.table(35, groups(31, 3)), "kind is 35"),
    (lambda w: w.block(5, 1, []), "kind is 5"),
    (lambda w: w.table(31, groups(31, 25)), "groups: 25 values each"),
    (lambda w: w.table(31, groups(32, 3)), "groups"),
    (lambda w: w.table(31, [[1.0]] * 5 + [[1.0, 2.0]]), "group 6: 2 values, group 1 has 1"),
    (lambda w: w.header2(4, [1.0] * 11), "values"),
    (lambda w: w.header2(4, ["a"]), "values, value 1 must be a real number"),
    (lambda w: w.header2(4, [1.0, "2.5"]), "value 2 must be a real number"),
    (lambda w: w.table(31, [[1.0, True]] * 6), "group 1, value 2"),
    (lambda w: w.header2(4.5, [1.0]), "count"),
    (lambda w: w.header2(4, [1.0], name="x" * 41), "name"),
    (lambda w: w.header2(4, [1.0], name="Ωmega"), "name"),
    (lambda w: w.block(31, 2, [1.0] * 11), "values"),
    (lambda w: w.header3(4, [np.array(True)]), "value 1 must be a real number"),
    (lambda w: w.header3(4, [np.bool_(True)]), "value 1 must be a real number"),
    (lambda w: w.header3(4, [np.array([1.0])]), "value 1 must be a real number"),
    (lambda w: w.table(31, [[1.0, np.ma.masked]] * 6), "group 1, value 2"),
])
def test_writer_refuses(action, word):
    with captured() as psf:
        with pytest.raises(ValueError, match=word):
            action(psf)
    assert psf.records == []


@pytest.mark.parametrize("write", [
    lambda w, x: w.header3(x(4), [x(123456.0)]),
    lambda w, x: w.header2(x(4), [x(10.0 * i) for i in range(1, 11)]),
    lambda w, x: w.table(31, [[x(310.0), x(320.0)]] + [[x(1.0), None]] * 5),
    lambda w, x: w.block(x(32), x(1), [x(1.0)] * 10),
], ids=["header3", "header2", "table", "block"])
def test_numpy_numbers_are_taken_in_value_lists(write):
    # A numpy scalar or 0-d array is the number it holds, in a list of
    # values as anywhere else.
    for x in (np.array, np.float64, lambda v: np.array(v, dtype=np.float32)):
        with captured() as plain, captured() as numpy:
            write(plain, lambda v: v)
            write(numpy, x)
        assert numpy.records == plain.records and plain.records


@pytest.mark.parametrize("kw, word", [(dict(unit=100), "unit"), (dict(unit=-1), "unit"),
                                      (dict(name="n" * 41), "name")])
def test_writer_refuses_bad_construction(kw, word):
    with pytest.raises(ValueError, match=word):
        PsfWriter(**kw)


def test_a_block_to_a_number_that_is_no_unit_is_counted_and_the_writer_sends_none():
    from ctypes import byref, c_int32, c_int64
    from vornel import raw
    before = raw.vornel_unit_stray_records()
    vals = raw.np.zeros(10)
    raw.UUWRITEPSF(byref(c_int64(3)), byref(c_int32(100)), byref(c_int64(4)), raw.ptr(vals),
                   b" " * 40)
    assert raw.vornel_unit_stray_records() == before + 3
    with pytest.raises(ValueError, match="unit"):
        PsfWriter(unit=-1)
    assert raw.vornel_unit_stray_records() == before + 3


def test_forty_character_name_is_written_whole():
    name = "N" * 40
    with PsfWriter(name=name) as psf:
        psf.header3(1, [1.0])
    assert psf.records[0] == "301 " + name


@pytest.mark.parametrize("name, place", [
    ("line\nfeed", 5), ("tab\there", 4), ("nul\0", 4), ("caf\u00e9", 4), ("\u03a9mega", 1),
    (b"caf\xe9", 4), (b"bell\x07", 5), ("del\x7f", 4),
])
def test_names_that_would_break_the_header_record_are_refused(name, place):
    with pytest.raises(ValueError, match=f"name: character {place} is not printable ASCII"):
        PsfWriter(name=name)
    with captured() as psf:
        with pytest.raises(ValueError, match=f"character {place}"):
            psf.header3(1, [1.0], name=name)
    assert psf.records == []


@pytest.mark.parametrize("name", ["x" * 41, b"x" * 41, "a\nb", b"caf\xe9", 5])
def test_the_writer_words_a_bad_name_as_a_table_does(name):
    # One refusal, whichever way the name reaches the file.
    with pytest.raises(ValueError) as writer:
        PsfWriter(name=name)
    text = name.decode("latin-1") if isinstance(name, bytes) else name
    with pytest.raises(ValueError) as table:
        vornel.refine(vornel.Table(levels=[vornel.Level.from_points([[310.0, 1000.0, 0.0, 0.0],
                                                                     [330.0, 1400.0, 0.0, 0.0]])],
                                   target=4, window=(300.0, 400.0), phase_codes=(1, 5),
                                   name=text))
    assert str(writer.value) == str(table.value)


def test_name_length_counts_characters():
    with pytest.raises(ValueError,
                       match="^name has 41 characters; a stream name holds at most 40 characters$"):
        PsfWriter(name="x" * 41)
    with PsfWriter(name=" ~" * 20) as psf:      # the printable edges, 40 of them
        psf.header3(1, [1.0])
    assert psf.records[0] == "301 " + " ~" * 20


@pytest.mark.parametrize("count", [2 ** 64 + 4, 2 ** 63, -(2 ** 63) - 1, 1e30, float("inf"),
                                   10 ** 15 + 1])
def test_header_counts_outside_64_bits_are_refused(count):
    with captured() as psf:
        with pytest.raises(ValueError, match="count"):
            psf.header2(count, [1.0])
        with pytest.raises(ValueError, match="count"):
            psf.header3(count, [1.0])
    assert psf.records == []


def test_header_count_is_written_exactly_up_to_the_64_bit_edge():
    with captured() as psf:
        psf.header3(4.0, [1.0])                 # an integral real is a count
        psf.header3(-(2 ** 63), [1.0])
        psf.header3(10 ** 15, [1.0])
    assert psf.records[1] == "302             4." + STAR * 5
    assert psf.records[4][:4] == "302 " and psf.records[7][4:18] != STAR


def test_a_unit_connected_elsewhere_is_refused_and_left_connected(tmp_path):
    raw = vornel.raw
    other = tmp_path / "other.psf"
    assert raw.vornel_unit_open(37, os.fsencode(other), 0) == 0
    try:
        for kw in (dict(), dict(path=tmp_path / "mine.psf")):
            with pytest.raises(ValueError, match="unit 37: already connected"):
                PsfWriter(unit=37, **kw)
        assert not (tmp_path / "mine.psf").exists()
        raw.vornel_unit_write(37, b"still mine", 10, None, 0)
    finally:
        assert raw.vornel_unit_close(37) == 0
    assert other.read_bytes() == b"still mine\n"


def test_standard_output_unit_survives_a_refused_writer():
    raw = vornel.raw
    with pytest.raises(ValueError, match="unit 6: already connected"):
        PsfWriter(unit=6)
    assert raw.vornel_unit_flush(6) == 0        # still connected


def test_a_writer_without_a_unit_takes_a_free_one(tmp_path):
    raw = vornel.raw
    assert raw.vornel_unit_open(10, os.fsencode(tmp_path / "ten.psf"), 0) == 0
    try:
        with PsfWriter() as psf:
            assert psf.unit != 10 and 10 <= psf.unit <= 99
    finally:
        raw.vornel_unit_close(10)


U = 1.0e-20


def block_of(kind, n, change=None, fill=1.0):
    g = [[fill + i for i in range(n)] for _ in range(vornel.psf.TABLE_GROUPS[kind])]
    if change:
        change(g)
    return g


def setting(g_, i, v):
    def change(g):
        g[g_ - 1][i - 1] = v
    return change


def undefined_row(g_):
    def change(g):
        g[g_ - 1] = [None] * len(g[g_ - 1])
    return change


@pytest.mark.parametrize("kind, n, change, words", [
    (31, 3, undefined_row(2), "group 2: none of its 3 values is defined"),
    (34, 1, setting(2, 1, 5e-20), "group 2: none of its 1 values"),
    (32, 2, setting(1, 2, 1e16), r"group 1, position 2: 1e\+16 would be shown as undefined"),
    (31, 4, setting(6, 4, float("inf")), "group 6, position 4: inf would be shown"),
    (33, 2, setting(4, 1, 5e-20), "group 4, position 1: 5e-20 would be shown"),
    (31, 2, setting(1, 1, 1.0000000000000001e-20 * 1.5), "group 1, position 1"),
    # a scaled group: shown as 0.001 x the value
    (31, 2, setting(3, 2, 5e-17), r"group 3, position 2: 5e-17 would be shown as undefined "
                                   r"\(after the group's scaling"),
    (32, 2, setting(2, 1, 2e15), r"group 2, position 1: 2e\+15 would be shown"),
])
def test_table_blocks_the_file_would_show_otherwise_are_refused(kind, n, change, words):
    with captured() as psf:
        with pytest.raises(ValueError, match=words):
            psf.table(kind, block_of(kind, n, change))
        with pytest.raises(ValueError, match="allow_undefined=True"):
            psf.block(kind, n, [v for g in block_of(kind, n, change) for v in g])
        psf.table(kind, block_of(kind, n, change), allow_undefined=True)
    assert psf.records[0] == " " and len(psf.records) > 1


@pytest.mark.parametrize("kind, n, change", [
    (31, 0, None),                              # the empty block
    (31, 3, setting(2, 1, None)),               # group 2 defined somewhere
    (31, 3, setting(1, 2, U)),                  # the marker itself, on purpose
    (32, 2, setting(1, 1, 1e15)),               # the edges are still numbers
    (32, 2, setting(1, 1, 1e-19)),
    (32, 2, setting(1, 1, 1e-21)),
    (31, 2, setting(3, 1, 5e-16)),              # scaled: shown as 5e-19, a number
    (31, 2, setting(1, 1, -1e30)),              # no negative value is undefined
    (31, 2, setting(1, 1, float("-inf"))),
    (31, 2, setting(1, 1, float("nan"))),
])
def test_table_blocks_the_file_shows_as_given_are_written(kind, n, change):
    with captured() as psf:
        psf.table(kind, block_of(kind, n, change))
    assert psf.records[0] == " "


def header_values(i=None, v=None, **more):
    vals = [10.0 * k for k in range(1, 11)]
    if i is not None:
        vals[i - 1] = v
    for k, x in more.items():
        vals[int(k[1:]) - 1] = x
    return vals


@pytest.mark.parametrize("kind, values, words", [
    (2, header_values(1, 1e16), r"value 1: 1e\+16 would be shown as undefined: "),
    (2, header_values(2, float("inf")), "value 2: inf would be shown"),
    (2, header_values(4, 5e-20), "value 4: 5e-20 would be shown"),
    (2, header_values(6, 2e15), r"value 6: 2e\+15 would be shown"),
    (2, header_values(8, 1.5e-20), "value 8: 1.5e-20"),
    (2, header_values(10, 1e20), "value 10: 1e\\+20"),
    # shown as 0.001 x the value, and as 0.001 x (value 3 - value 7)
    (2, header_values(3, 5e-17), r"value 3: 5e-17 would be shown as undefined \(after its "
                                 r"scaling by 0\.001\)"),
    (2, header_values(7, 1e16), r"value 7: 1e\+16 would be shown"),
    (2, header_values(3, 1e16), r"value 3: 1e\+16 would be shown"),   # tested before scaling
    (2, header_values(v3=3e-16, v7=2.5e-16), r"values 3 and 7: 3e-16 - 2.5e-16 .* \(after its "
                                                 r"scaling"),
    (3, [5e-17], r"value 1: 5e-17 would be shown as undefined \(after its scaling"),
    (3, [1e18], "value 1: 1e\\+18"),
])
def test_header_values_the_file_would_show_otherwise_are_refused(kind, values, words):
    write = {2: "header2", 3: "header3"}[kind]
    with captured() as psf:
        with pytest.raises(ValueError, match=words):
            getattr(psf, write)(4, values)
        with pytest.raises(ValueError, match="allow_undefined=True"):
            psf.block(kind, 4, values)
        getattr(psf, write)(4, values, allow_undefined=True)
    assert psf.records[0].startswith(f"{kind}01 ") and len(psf.records) == {2: 4, 3: 3}[kind]


@pytest.mark.parametrize("kind, values", [
    (2, header_values(1, None)),                # undefined on purpose
    (2, header_values(1, U)),
    (2, header_values(5, 1e30)),                # values 5 and 9 are never shown
    (2, header_values(9, float("inf"))),
    (2, header_values(1, 1e15)),                # the edges are still numbers
    (2, header_values(2, 1e-19)),
    (2, header_values(3, 5e-16)),               # scaled: shown as 5e-19, a number
    (2, header_values(v3=1e15, v7=-1e15)),      # 0.001 x (value 3 - value 7) is a number
    (2, header_values(v3=None, v7=1e14)),       # no difference of an undefined value
    (2, header_values(4, float("-inf"))),
    (3, [1e15, 1e30]),                          # kind 3 shows value 1 alone
])
def test_header_values_the_file_shows_as_given_are_written(kind, values):
    with captured() as psf:
        getattr(psf, {2: "header2", 3: "header3"}[kind])(4, values)
    assert len(psf.records) == {2: 4, 3: 3}[kind]


def test_allowed_undefined_group_2_is_written_as_the_routine_writes_it():
    raw_records = []
    cb = vornel.raw.RECORD_CALLBACK(
        lambda _c, t, n: raw_records.append(ctypes.string_at(t, n).decode()))
    assert vornel.raw.vornel_unit_capture(55, cb, None) == 0
    vals = np.array([v for g in block_of(31, 3, undefined_row(2)) for v in
                     [U if x is None else x for x in g]] + [U] * 200)
    vornel.raw.UUWRITEPSF(ctypes.byref(ctypes.c_int64(31)), ctypes.byref(ctypes.c_int32(55)),
                          ctypes.byref(ctypes.c_int64(3)), vornel.raw.ptr(vals), b" " * 40)
    vornel.raw.vornel_unit_close(55)
    with captured() as psf:
        psf.table(31, block_of(31, 3, undefined_row(2)), allow_undefined=True)
    assert psf.records == raw_records


class _Tick(Exception):
    """Raised by the test's timer handler."""


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer")
def test_a_signal_handler_that_raises_during_a_write_loses_nothing():
    """A timer whose handler raises while a memory writer is inside the
    routine: every block reaches the records whole, each call that
    returned has its block, an interrupted call says so by raising, and
    nothing is reported as ignored. The handler raises only when it runs
    inside the writer's call, so that the test's own loop is never hit."""
    write_code = PsfWriter._write.__code__

    def on_alarm(_signum, frame):
        while frame is not None:
            if frame.f_code is write_code:
                raise _Tick
            frame = frame.f_back

    ignored = []
    hook, sys.unraisablehook = sys.unraisablehook, ignored.append
    old = signal.signal(signal.SIGALRM, on_alarm)
    returned, ticks = [], 0
    psf = PsfWriter()
    # A writer of an earlier test that the collector finalises inside this
    # loop's write would take the handler's raise in its __del__.
    gc.collect()
    gc.disable()
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.0005, 0.0005)
        deadline = time.monotonic() + 1.0
        k = 0
        while time.monotonic() < deadline:
            k += 1
            try:
                psf.table(31, [[float(k), 1000.0 * g + 1.0] for g in range(1, 7)])
                returned.append(k)
            except _Tick:
                ticks += 1
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0, 0)
        signal.signal(signal.SIGALRM, old)
        gc.enable()
        sys.unraisablehook = hook
    psf.close()
    assert not ignored, ignored[0].exc_value
    assert ticks > 0, "the timer never interrupted a write"
    records = psf.records
    assert len(records) % 7 == 0
    seen = []
    for at in range(0, len(records), 7):
        block = records[at:at + 7]
        assert block[0] == " "
        k = int(float(block[1][4:18]))
        assert [r[:4] for r in block[1:]] == [f"31{g} " for g in range(1, 7)]
        # Groups 3 and 5 are shown scaled by 0.001.
        assert all(int(float(block[g][4:18])) == k for g in (1, 2, 4, 6)), block
        seen.append(k)
    assert seen == sorted(set(seen))
    assert set(returned) <= set(seen)


def test_close_reports_only_its_own_units_losses(tmp_path):
    """Writers on good files beside writers on a full device, on threads:
    a close reports its own losses, never those of a writer that took the
    unit after it."""
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    wrong = []
    rounds = 400

    def work(full):
        for _ in range(rounds):
            psf = PsfWriter("/dev/full" if full else os.devnull)
            psf.header3(4, [1.0])
            try:
                psf.close()
                if full:
                    wrong.append("a full device went unreported")
            except PsfWriteError as e:
                if not full or e.failures != 3:
                    wrong.append(f"{'full' if full else 'good'} writer: {e} ({e.failures})")

    threads = [threading.Thread(target=work, args=(t % 2 == 1,)) for t in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not wrong, (len(wrong), wrong[:3])


@pytest.mark.parametrize("kind, rows", [
    (31, [[1.0] * 24] * 6),
    (31, [[1.0] * 6] * 6),
    (31, [[1.0] * 12] * 6),
    (32, [[1.0] * 18] * 10),
    (33, [[2.0] * 12, [None, None] + [1.0] * 10] + [[3.0] * 12] * 3),
    (34, [[1.0] * 8, [None, None] + [1.0] * 5 + [None]] + [[4.0] * 8] * 4),
    (31, [[]] * 6),
    (32, [[1.0, 2.0, 3.0], [None, 5.0, None]] + [[1.0] * 3] * 8),
])
def test_the_writer_knows_how_many_records_a_block_makes(kind, rows):
    """What a memory writer checks its records against is what the routine
    writes, for every stretch of group 2 the record rule turns on."""
    from vornel.psf import _records_of
    with PsfWriter() as psf:
        psf.table(kind, rows)
        n = len(rows[0])
        flat = np.array([v if v is not None else 1e-20 for r in rows for v in r] + [1e-20] * 24)
        assert len(psf.records) == _records_of(kind, n, flat)
        psf.header2(4, [1.0] * 10)
        psf.header3(4, [1.0])
        assert len(psf.records) == _records_of(kind, n, flat) + 4 + 3
