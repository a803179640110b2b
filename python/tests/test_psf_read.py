"""Reading property files back: the writer's files round-trip field by
field, and files the writer could not have made are refused with the line
and column of the first problem."""
import json
import os
import random
import re
import subprocess
import sys
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

import vornel
from vornel import PsfWriter
from vornel._psfread import SCALED_GROUPS
from vornel._lib import find_tool
from vornel.psf import PsfFormatError, read

NAME = "My stream name"
U = None


def expected_row(values, n, scaled):
    """A table group as the file shows it: the group's own values (group 2
    fully defined, so no shift), scaled, then undefined up to the last
    record's end."""
    records = min(4, n // 6 + 1)
    row = np.full(6 * records, np.nan)
    for i, v in enumerate(values[:6 * records]):
        if v is not None:
            row[i] = v * 0.001 if scaled else v
    return row


def close_to_the_shown_digits(got, want):
    # E14.7 keeps 7 significant digits, the fixed layouts at least 10, and
    # a whole number is shown when within 1e-10 of it.
    finite = np.isfinite(want)
    assert np.array_equal(np.isnan(got), np.isnan(want))
    assert np.all(np.abs(got[finite] - want[finite]) <= 5e-8 * np.abs(want[finite]) + 1e-10)


# kind, N: one or four records per group, a multiple of 6, the longest group.
TABLES = [(31, 11), (32, 6), (33, 12), (34, 24), (31, 1), (33, 0)]


def value(g, i):
    """Distinct per group and position, across the magnitude bands."""
    return (1000.0 * g + i + 0.123456789) * 10.0 ** ((g + i) % 9 - 4) * (-1) ** i


def write_file(path):
    with PsfWriter(path, name=NAME) as psf:
        psf.header2(4, [10.0 * i for i in range(1, 11)])
        psf.header3(7, [123456.0])
        for kind, n in TABLES:
            groups = [[value(g, i) for i in range(1, n + 1)]
                      for g in range(1, vornel.psf.TABLE_GROUPS[kind] + 1)]
            groups[0][n // 2:n // 2 + 1] = [U] * min(1, n)
            psf.table(kind, groups)
    return path


def test_every_block_reads_back_with_its_codes_names_and_values(tmp_path):
    blocks = read(write_file(tmp_path / "all.psf"))
    assert [b.kind for b in blocks] == [2, 3] + [k for k, _ in TABLES]
    assert all(b.name == NAME for b in blocks)
    h2, h3 = blocks[0], blocks[1]
    assert h2.codes == (202, 204, 205) and h3.codes == (302, 303)
    np.testing.assert_array_equal(h2.values[0, :4], [4.0, 10.0, 60.0, 100.0])
    np.testing.assert_array_equal(h2.values[1, :4], [40.0, 80.0, 0.03, -0.04])
    np.testing.assert_array_equal(h3.values[:, 0], [7.0, 123.456])
    assert h3.undefined[:, 1:].all() and not h3.undefined[:, 0].any()
    for b, (kind, n) in zip(blocks[2:], TABLES):
        groups = vornel.psf.TABLE_GROUPS[kind]
        assert b.codes == tuple(10 * kind + g for g in range(1, groups + 1))
        assert b.values.shape == (groups, 6 * min(4, n // 6 + 1))
        for g in range(1, groups + 1):
            vals = [value(g, i) for i in range(1, n + 1)]
            if g == 1:
                vals[n // 2:n // 2 + 1] = [U] * min(1, n)
            want = expected_row(vals, n, g in SCALED_GROUPS[kind])
            close_to_the_shown_digits(b.values[g - 1], want)
            assert np.array_equal(b.undefined[g - 1], np.isnan(want))


@pytest.mark.parametrize("seed", range(20))
def test_random_blocks_read_back_whole(tmp_path, random_psf, seed):
    path = random_psf(tmp_path / "r.psf", seed)
    blocks = read(path)
    assert [b.kind for b in blocks] == [2, 3, 31, 32, 33, 34]
    records = sum(1 + b.values.size // 6 for b in blocks)      # opening + data records
    assert records == len(path.read_bytes().splitlines())
    for b in blocks:
        assert b.values.shape == b.undefined.shape
        assert not np.isnan(b.values[~b.undefined]).any()


def test_sample_file_and_its_unscaled_values(repo):
    blocks = read(repo / "tests" / "psf" / "sample_nrow11.psf")
    assert [b.kind for b in blocks] == [2, 3, 31, 32, 33, 34]
    assert [b.line for b in blocks] == [1, 5, 8, 21, 42, 53]
    h2 = blocks[0]
    np.testing.assert_array_equal(h2.values[1, :4], [395.0, 315.0, 120.0, 10.0])
    np.testing.assert_array_equal(h2.unscaled()[1, :4], [395.0, 315.0, 120000.0, 10000.0])
    t31 = blocks[2]
    np.testing.assert_array_equal(t31.values[2, :3], [2.01, 2.02, 2.03])
    np.testing.assert_allclose(t31.unscaled()[2, :3], [2010.0, 2020.0, 2030.0], rtol=1e-15)
    np.testing.assert_array_equal(t31.unscaled()[1], t31.values[1])   # group 2 is not scaled


def test_fields_without_a_plain_decimal_form(tmp_path):
    # A magnitude that needs a three-digit exponent (written without E), a
    # negative whole zero, a whole number too wide for 14 columns, the
    # infinite value.
    path = tmp_path / "extremes.psf"
    vals = [-1.5e200, -2.0e-150, 1.0e15, -np.inf, -123456789012.3, 5.0e-7]
    with PsfWriter(path, name=NAME) as psf:
        psf.table(31, [vals] * 6)
    record = path.read_text().splitlines()[1]
    assert record[4:32] == "-0.1500000+201           -0." and "*" * 14 in record
    block = read(path)[0]
    row = block.values[0]
    np.testing.assert_array_equal(row[[0, 1, 3, 4, 5]],
                                  [-1.5e200, 0.0, -np.inf, -1.234568e11, 5.0e-7])
    assert np.signbit(row[1])
    assert np.isnan(row[2]) and not block.undefined[0, 2]   # overflow: no digits


def test_table_blocks_take_the_name_of_the_header_before_them(tmp_path):
    path = tmp_path / "two.psf"
    with PsfWriter(path) as psf:
        psf.table(33, [[1.0]] * 5)
        psf.header3(1, [1.0], name="first")
        psf.table(33, [[1.0]] * 5)
        psf.header3(1, [1.0], name="second  ")
        psf.table(33, [[1.0]] * 5)
    assert [b.name for b in read(path)] == [None, "first", "first", "second", "second"]


REC = "311 " + "           10." * 6            # a valid data record of group 311
SEP = " "
STAR = " " * 13 + "*"


def table(first=REC, codes=range(311, 317)):
    return [SEP, first] + [f"{c}" + REC[3:] for c in codes if c != 311]


def text(*records, end="\n"):
    return (end.join(records) + end).encode("latin-1")


SAMPLE = (Path(__file__).resolve().parents[2] / "tests" / "psf" / "sample_nrow11.psf").read_bytes()


def sample(change):
    """The sample file with its records (line ends kept) changed."""
    return b"".join(change(SAMPLE.splitlines(keepends=True)))


# Damage and where it shows first: the same line and column as the tool's
# `psf check` gives for it.
DAMAGED = [
    (b"", 1, 1, "the file is empty"),
    (text(*table()[:3]) + b"\x00\x01binary", 4, 1, "a NUL byte"),
    (text(*table())[:-30], 7, 60, "no line feed"),
    (text(*table()) + b"311 " + b"x" * 40, 8, 1, "no separator record"),
    (text("201 " + NAME), 1, 1, "a header record of 18 characters"),
    (text(REC), 1, 1, "no separator record"),
    (text("#!/bin/sh", "echo hello"), 1, 1, "a record of 9 characters"),
    (text(SEP, REC, "311A" + REC[4:], *table()[2:]), 4, 1, "group 312 has 1 record where"),
    (text(SEP, REC, *("%d" % c + REC[3:] for c in (313, 312, 314, 315, 316))), 3, 1,
     "record code 313 where 311 or 312 belongs"),
    (text(*table(), "316A" + REC[4:]), 7, 1, "group 316 has 2 records"),
    (text(SEP), 1, 1, "a separator with no table group"),
    (text(SEP, "351 " + REC[4:]), 2, 1, "311, 321, 331 or 341, not 351"),
    (text("201 " + NAME.ljust(40), "202 " + REC[4:], "204 " + REC[4:]), 1, 1,
     "ends after 2 of its 3 data records"),
    (text(SEP, REC.replace("           10.", "       12.5abc", 1), *table()[2:]), 2, 5,
     "field 1 '       12.5abc' is not a number"),
    (text(SEP, REC[:18] + "12.           " + REC[32:], *table()[2:]), 2, 19, "field 2"),
    (text(SEP, REC[:74] + "      1.2.3.4.", *table()[2:]), 2, 75, "field 6"),
    (text(SEP, REC[:4] + "    **********" + REC[18:], *table()[2:]), 2, 5, "field 1"),
    (text(SEP, "\t" + REC[1:], *table()[2:]), 2, 1, "three-digit record code"),
    (SAMPLE + b"\n", 66, 1, "an empty record"),
    (SAMPLE.replace(b"\n", b"\r\n"), 1, 45, "a CR before the line feed"),
    (SAMPLE.replace(b"\n", b"\r"), 1, 45, "a CR inside a record"),
    (sample(lambda r: r[:8] + [r[8][:30] + b"\r" + r[8][31:]] + r[9:]), 9, 19, "field 2"),
    (sample(lambda r: [x for x in r if not x.startswith(b"313A")]), 13, 1,
     "group 313 has 1 record where group 311 has 2"),
    (sample(lambda r: r[:7] + r[8:]), 8, 1, "no separator record"),
    (sample(lambda r: [r[0].rstrip() + b"\n"] + r[1:]), 1, 1, "were its trailing blanks stripped?"),
    (sample(lambda r: r[:9] + r[8:]), 10, 4, "continuation mark ' ' on record 2"),
    (sample(lambda r: r[:2] + r[3:]), 3, 1, "record code 205 where 204 belongs"),
    (sample(lambda r: r[:4] + [b"202 " + r[1][4:]] + r[4:]), 5, 1, "one more"),
    (sample(lambda r: r[:-1]), 64, 1, "group 346 has 1 record where group 341 has 2"),
    (sample(lambda r: r[:-4]), 53, 1, "ends after 4 of its 6 groups"),
    # Several findings on one block: line, then column, whatever the kind
    # of each and whichever is found first.
    (text(SEP, REC[:74] + "      1.2.3.4.", "312 " + "       12.5abc" + REC[18:], *table()[3:]), 2, 75,
     "field 6"),
    (text(SEP, REC, REC[:3] + "B" + "       12.5abc" + REC[18:], *table()[2:]), 3, 4,
     "continuation mark 'B' on record 2"),
    (text(SEP, REC, REC[:18] + "         1.5.5" + REC[32:]), 1, 1, "ends after 1 of its 6 groups"),
    (text(SEP, REC, "311A" + REC[4:18] + "         1.5.5" + REC[32:], "313 " + REC[4:]), 3, 19,
     "field 2"),
    (text("201 " + NAME.ljust(40), "202 " + REC[4:], "205 " + REC[4:18] + "12.           " + REC[32:]), 3, 1,
     "record code 205 where 204 belongs"),
    # A block that the file ends on its first line: its own finding there,
    # column 1, comes before the CR found at once later on that line.
    (text("201 " + NAME.ljust(40), end="\r\n"), 1, 1, "ends after 0 of its 3 data records"),
    (text(SEP, end="\r\n") + text(REC), 1, 1, "ends after 1 of its 6 groups"),
    # What the reader keeps of a line, a data record, is all it needs: a
    # record with a CR before its line feed is one longer and still read
    # whole (one character less, and its last field would be cut first).
    (sample(lambda r: r[:1] + [x.replace(b"\n", b"\r\n") for x in r[1:]]), 2, 89,
     "a CR before the line feed"),
]


@pytest.mark.parametrize("content, line, column, words", DAMAGED)
def test_refused_with_line_and_column(tmp_path, content, line, column, words):
    path = tmp_path / "bad.psf"
    path.write_bytes(content)
    with pytest.raises(PsfFormatError) as info:
        read(path)
    err = info.value
    assert (err.line, err.column) == (line, column), str(err)
    assert words in str(err)
    assert str(err).startswith(f"{path}:{line}:{column}: ")


@pytest.mark.parametrize("chunk", [1, 2, 7, 88, 89, 4096])
def test_pieces_of_any_size_read_as_the_whole(tmp_path, monkeypatch, chunk):
    import vornel._psfread as psfread
    files = [content for content, _, _, _ in DAMAGED] + [SAMPLE, SAMPLE.replace(b"\n", b"\r\n")]
    whole = []
    for k, content in enumerate(files):
        path = tmp_path / f"f{k}.psf"
        path.write_bytes(content)
        try:
            whole.append([(b.kind, b.line, b.values.tobytes()) for b in read(path)])
        except PsfFormatError as err:
            whole.append(str(err))
    monkeypatch.setattr(psfread, "CHUNK", chunk)
    for k, want in enumerate(whole):
        try:
            got = [(b.kind, b.line, b.values.tobytes()) for b in read(tmp_path / f"f{k}.psf")]
        except PsfFormatError as err:
            got = str(err)
        assert got == want, f"file {k} read {chunk} bytes at a time"


def _tool():
    try:
        return find_tool()
    except OSError:
        return None


@pytest.mark.skipif(_tool() is None, reason="no vornel tool built")
def test_the_tool_places_the_same_damage_where_the_reader_does(tmp_path):
    paths = []
    for k, (content, _, _, _) in enumerate(DAMAGED):
        paths.append(tmp_path / f"bad{k}.psf")
        paths[-1].write_bytes(content)
    res = subprocess.run([str(_tool()), "psf", "check", "--json", "--", *map(str, paths)],
                         capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
    assert res.returncode == 1, res.stderr
    first = {}
    for f in json.loads(res.stdout):
        first.setdefault(f["file"], (f["line"], f["column"]))
    for path in paths:
        with pytest.raises(PsfFormatError) as info:
            read(path)
        assert first[str(path)] == (info.value.line, info.value.column), str(info.value)


def _damaged_sample(rng):
    """The sample with one to three records deleted, repeated, swapped,
    stripped, cut, given a CR, an empty line, or a byte changed or gone."""
    recs = SAMPLE.splitlines(keepends=True)
    for _ in range(rng.randint(1, 3)):
        op, i = rng.randrange(9), rng.randrange(len(recs))
        r = recs[i]
        if op == 0:
            del recs[i]
        elif op == 1:
            recs.insert(i, recs[rng.randrange(len(recs))])
        elif op == 2:
            j = rng.randrange(len(recs))
            recs[i], recs[j] = recs[j], recs[i]
        elif op == 3:
            recs[i] = r.rstrip() + b"\n"
        elif op == 4:
            recs[i] = r.replace(b"\n", b"\r\n")
        elif op == 5:
            recs[i] = r[:rng.randrange(len(r))]
        elif op == 6:
            recs.insert(i, b"\n")
        elif op == 7:
            k = rng.randrange(len(r))
            recs[i] = r[:k] + bytes([rng.choice(b" \r\0*xAB01-.E+")]) + r[k + 1:]
        else:
            k = rng.randrange(len(r))
            recs[i] = r[:k] + r[k + 1:]
    return b"".join(recs)


# What the tool finds and the reader leaves to it: a field whose number is
# not written as the rule writes it, and a block no values make.
_TOOL_ONLY = re.compile(r'field \d "|the writer makes no |no value |fields \d and \d are ')


@pytest.mark.skipif(_tool() is None, reason="no vornel tool built")
def test_random_damage_is_placed_where_the_tool_places_it(tmp_path):
    rng = random.Random(24)
    paths = []
    for k in range(300):
        paths.append(tmp_path / f"d{k}.psf")
        paths[-1].write_bytes(_damaged_sample(rng))
    res = subprocess.run([str(_tool()), "psf", "check", "--json", "--max-findings", "0", "--",
                          *map(str, paths)], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=120)
    found = {}
    for f in json.loads(res.stdout):
        found.setdefault(f["file"], []).append((f["line"], f["column"], f["message"]))
    for path in paths:
        tool = found.get(str(path), [])
        try:
            read(path)
        except PsfFormatError as err:
            at = [i for i, f in enumerate(tool) if f[:2] == (err.line, err.column)]
            assert at, f"{err} is none of the tool's findings {tool[:3]}"
            before = [f for f in tool[:at[0]] if not _TOOL_ONLY.match(f[2])]
            assert not before, f"{err}; the tool finds {before[0]} first"
        else:
            missed = [f for f in tool if not _TOOL_ONLY.match(f[2])]
            assert not missed, f"{path} read, yet the tool finds {missed[0]}"


def test_missing_and_unreadable_files_raise_the_os_error(tmp_path):
    with pytest.raises(FileNotFoundError) as info:
        read(tmp_path / "nope.psf")
    assert info.value.filename == str(tmp_path / "nope.psf")
    with pytest.raises(IsADirectoryError):
        read(tmp_path)


ENDLESS_WRITER = """
import sys
with open(sys.argv[1], "wb") as out:
    try:
        while True:
            out.write(b"garbage " * 9000 + b"\\n")
    except BrokenPipeError:
        pass
"""


def test_endless_input_is_refused_at_its_first_finding(tmp_path):
    with pytest.raises(PsfFormatError, match=r"^/dev/zero:1:1: a NUL byte"):
        read("/dev/zero")
    # A FIFO whose writer never stops: the reader stops at the first
    # finding that nothing later can come before, and closes it.
    fifo = tmp_path / "garbage"
    os.mkfifo(fifo)
    writer = subprocess.Popen([sys.executable, "-c", ENDLESS_WRITER, str(fifo)], stderr=subprocess.DEVNULL)
    try:
        with pytest.raises(PsfFormatError, match=r":1:1: a record of 72000 characters"):
            read(fifo)
        assert writer.wait(timeout=30) == 0
    finally:
        writer.kill()


def test_a_long_line_is_read_in_bounded_memory(tmp_path):
    path = tmp_path / "long.psf"
    with open(path, "wb") as f:
        for _ in range(64):
            f.write(b"garbage " * (2 ** 17))
        f.write(b"\n" + text(*table()))
    tracemalloc.start()
    try:
        with pytest.raises(PsfFormatError, match=r":1:1: a record of 67108864 characters"):
            read(path)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 16 * 2 ** 20, f"{peak / 2 ** 20:.0f} MiB to read a 64 MiB line"


def test_ten_megabytes_of_garbage_are_refused_at_once(tmp_path):
    path = tmp_path / "garbage.psf"
    rng = np.random.default_rng(7)
    path.write_bytes(bytes(rng.integers(0x20, 0x7f, 10 * 2 ** 20, dtype=np.uint8)))
    with pytest.raises(PsfFormatError, match=r":1:1: a record of 10485760 characters"):
        read(path)


def test_to_frame_has_one_row_per_code(tmp_path):
    pd = pytest.importorskip("pandas")
    block = read(write_file(tmp_path / "f.psf"))[2]          # kind 31, N = 11
    frame = block.to_frame()
    assert isinstance(frame, pd.DataFrame)
    assert list(frame.index) == list(range(311, 317)) and frame.index.name == "code"
    assert list(frame.columns) == list(range(1, 13)) and frame.columns.name == "field"
    assert frame.attrs == {"kind": 31, "name": NAME}
    np.testing.assert_array_equal(frame.loc[313].to_numpy(), block.values[2])
    np.testing.assert_array_equal(block.to_frame(unscaled=True).to_numpy(), block.unscaled())


def test_to_frame_without_pandas_names_the_package(tmp_path, monkeypatch):
    block = read(write_file(tmp_path / "f.psf"))[0]
    monkeypatch.setitem(sys.modules, "pandas", None)     # import pandas now fails
    with pytest.raises(ImportError, match="python3-pandas"):
        block.to_frame()
