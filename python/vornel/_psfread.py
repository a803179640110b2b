"""Reading property files back into blocks.

The reader knows the record shapes and the block structure that the writer
produces and turns every 14-character field into a number. It accepts what
the writer writes and refuses anything it cannot read unambiguously, with
the line and column of the first problem. Whether a number's text is the
layout that the field rule gives for it is the checker's business
(``vornel.psf.check``), not the reader's.
"""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import List, Optional, Tuple, Union

import numpy as np

from ._psflayout import (CONTINUATION, FIELD_WIDTH, FIELDS_PER_RECORD, HEADER_CODES,
                         HEADER_LENGTH, NAME_LENGTH, RECORD_LENGTH, SCALE, SEPARATOR,
                         SCALED_GROUPS, SCALED_HEADER_FIELDS, TABLE_GROUPS, TABLE_KINDS,
                         group_code)
from ._psflayout import HEADER_LABELS as _LABEL_OF_KIND

HEADER_LABELS = {label: kind for kind, label in _LABEL_OF_KIND.items()}
MAX_RECORDS_PER_GROUP = len(CONTINUATION)
FIRST_GROUP_CODES = tuple(group_code(kind, 1) for kind in TABLE_KINDS)


def _either(words) -> str:
    """'a, b or c'."""
    words = list(words)
    return ", ".join(words[:-1]) + " or " + words[-1] if len(words) > 1 else words[0]


_LABELS_TEXT = _either(f'"{label}"' for label in HEADER_LABELS)
_FIRST_GROUPS_TEXT = _either(f"{code:03d}" for code in FIRST_GROUP_CODES)

UNDEFINED_FIELD = b" " * 13 + b"*"
OVERFLOW_FIELD = b"*" * FIELD_WIDTH
# What the field rule writes for a defined value that has no digits.
NAN_FIELD = b"NaN".rjust(FIELD_WIDTH)
MINUS_INFINITY_FIELD = b"-Infinity".rjust(FIELD_WIDTH)

_NUMBER_BYTES = np.zeros(256, dtype=bool)
_NUMBER_BYTES[np.frombuffer(b" 0123456789.-+E", dtype=np.uint8)] = True


class PsfFormatError(ValueError):
    """A file that is not a property file as the writer makes it.

    ``str()`` gives ``FILE:LINE:COLUMN: reason``.

    Attributes
    ----------
    path : str
        The file.
    line, column : int
        Where the first problem is (both from 1), as ``vornel psf check``
        places it.
    reason : str
        What it is.
    """

    def __init__(self, path: str, line: int, column: int, reason: str):
        super().__init__(f"{path}:{line}:{column}: {reason}")
        self.path, self.line, self.column, self.reason = path, line, column, reason


@dataclass(frozen=True, eq=False, repr=False)
class Block:
    """One block of a property file.

    Attributes
    ----------
    kind : int
        2 or 3 (header blocks), 31 to 34 (table blocks).
    name : str or None
        The stream name of a header block, trailing blanks removed; a table
        block carries no name of its own and gets that of the last header
        block before it (None when there is none).
    codes : tuple of int
        The record codes of a header block (202, 204, 205 or 302, 303), the
        group codes of a table block (10 x kind + g).
    values : numpy.ndarray
        float64, one row per code: a header row holds the six fields of its
        record, a table row the fields of all records of its group (6, 12, 18
        or 24). Values stand as the file shows them, scaled groups included
        (see ``unscaled``). NaN where the field is undefined, and also where
        it holds the overflow mark or ``NaN``.
    undefined : numpy.ndarray
        bool, True exactly where the field is the undefined mark.
    line : int
        The line of the block's opening record.
    is_header : bool
        True for kinds 2 and 3.
    """
    kind: int
    name: Optional[str]
    codes: Tuple[int, ...]
    values: np.ndarray
    undefined: np.ndarray
    line: int

    @property
    def is_header(self) -> bool:
        return self.kind in HEADER_CODES

    def unscaled(self) -> np.ndarray:
        """The values with the writer's 0.001 taken back out.

        The scaled groups are unscaled, and the two scaled fields of a kind-2
        header, the one of kind 3. The file keeps only the digits it shows, so
        this is the written value to within their last place, not the host's
        value.

        Returns
        -------
        numpy.ndarray
            float64, shaped as ``values``.
        """
        out = self.values.copy()
        if self.is_header:
            for row, col in SCALED_HEADER_FIELDS[self.kind]:
                out[row, col] = out[row, col] / SCALE
        else:
            for g in SCALED_GROUPS[self.kind]:
                out[g - 1] = out[g - 1] / SCALE
        return out

    def to_frame(self, unscaled: bool = False):
        """The values as a pandas DataFrame.

        Parameters
        ----------
        unscaled : bool, optional
            The values of ``unscaled()`` instead of those the file shows.

        Returns
        -------
        pandas.DataFrame
            One row per code (index ``code``), one column per field position 1,
            2, ... (``field``); kind and name in ``DataFrame.attrs``.

        Raises
        ------
        ImportError
            Without pandas.
        """
        try:
            import pandas as pd
        except ImportError:
            raise ImportError(
                "Block.to_frame() needs pandas, which is not installed "
                "(Debian: apt-get install python3-pandas); the values are in "
                "Block.values as a numpy array") from None
        data = self.unscaled() if unscaled else self.values
        frame = pd.DataFrame(
            data, index=pd.Index(self.codes, name="code"),
            columns=pd.RangeIndex(1, data.shape[1] + 1, name="field"))
        frame.attrs["kind"] = self.kind
        frame.attrs["name"] = self.name
        return frame

    def __repr__(self) -> str:
        rows, cols = self.values.shape
        return (f"Block(kind={self.kind}, name={self.name!r}, codes={self.codes}, "
                f"values {rows}x{cols}, line {self.line})")


_OUTSIDE, _HEADER, _TABLE, _LOST = range(4)


# Of a line longer than any record, only this much is kept: a data record's
# length, the longest record there is. A record with a CR before its line
# feed is one longer and still read whole; of a longer line only its length
# and its first 4 characters (a header label, or a code and mark) are read.
KEEP = RECORD_LENGTH


class _Parse:
    """The record and block scan of one file, the same walk as the tool's
    ``psf check``: every record is classified by its shape and the block
    structure is followed as a small state machine, so that both name the
    same first problem. Fields are converted a batch of records at a time
    (``convert``), with numpy."""

    def __init__(self, path: str):
        self.path = path
        self.data: List[str] = []          # data records of 88 characters not yet converted
        self.data_lines: List[int] = []    # their 1-based line numbers
        self.converted = 0                 # data records converted before them
        self.parts: List[Tuple[np.ndarray, np.ndarray]] = []
        self.field_fault = False           # no value is kept past the first bad field
        # Per sound block: kind, name, codes, opening line, first data
        # record, records per code.
        self.shapes: List[Tuple[int, Optional[str], Tuple[int, ...], int, int, int]] = []
        self.findings: List[Tuple[int, int, str]] = []
        self.crlf_said = self.cr_alone_said = False
        self.state = _OUTSIDE
        self.name: Optional[str] = None    # of the last header block
        self.open_block(_OUTSIDE, 0, 0, None)

    def add(self, line: int, column: int, reason: str) -> None:
        self.findings.append((line, column, reason))

    def lose(self) -> None:
        self.state = _LOST
        self.faulty = True

    def first_final(self) -> Optional[Tuple[int, int, str]]:
        """The first finding, once no later record can bring one before it:
        only the open block can still add findings at lines before the
        current one (at its opening line, when it is found short)."""
        if not self.findings:
            return None
        before = self.opened if self.state in (_HEADER, _TABLE) else None
        final = [f for f in self.findings if before is None or f[0] < before]
        return min(final, key=lambda f: (f[0], f[1])) if final else None

    # -- lines ----------------------------------------------------------------

    def line(self, line: int, text: str, length: int, first_cr: int, ends_cr: bool,
             line_feed: bool = True) -> None:
        """One line: ``text`` is its first KEEP characters, ``length`` its
        length, ``first_cr`` the 1-based column of its first CR (0 for
        none) and ``ends_cr`` whether its last character is a CR."""
        if not line_feed:
            self.add(line, length + 1,
                     "the last record has no line feed: the file ends inside a record")
        runs_together = 0 < first_cr < length
        # A name may end in a CR of its own: a header record keeps it.
        if length and ends_cr and not _is_header(text, length):
            if not self.crlf_said and not runs_together:
                self.add(line, length, "a CR before the line feed: the writer ends records "
                         "with a line feed alone (reported once per file)")
                self.crlf_said = True
            length -= 1
            text = text[:length]
        shaped = length in (1, HEADER_LENGTH, RECORD_LENGTH)
        if runs_together and not shaped:
            if not self.cr_alone_said:
                self.add(line, first_cr, "a CR inside a record: records that end in a CR alone "
                         "are not the writer's, which ends each with a line feed "
                         "(reported once per file)")
                self.cr_alone_said = True
                self.faulty = True
                if self.state != _OUTSIDE:
                    self.lose()
                return
        self.record(line, text, length)

    def record(self, line: int, text: str, length: int) -> None:
        if _is_header(text, length):
            self.open_block(_HEADER, HEADER_LABELS[text[:4]], line, text[4:].rstrip(" "))
            return
        if text[:4] in HEADER_LABELS:
            self.add(line, 1, f"a header record of {length} characters; it has {HEADER_LENGTH}, "
                     f"its label and the {NAME_LENGTH}-character name"
                     + (" (were its trailing blanks stripped?)" if length < HEADER_LENGTH
                        else ""))
            self.open_block(_HEADER, HEADER_LABELS[text[:4]], line, None)
            self.faulty = True
            return
        if not length and (self.state in (_OUTSIDE, _LOST) or self.complete()
                         or (self.state == _TABLE and self.kind == 0)):
            self.add(line, 1, "an empty record: the writer writes none, and a separator holds "
                     "one blank (was it stripped?)")
            self.open_block(_TABLE, 0, line, None)
            self.faulty = self.opened_by_empty = True
            return
        if length == len(SEPARATOR) and text == SEPARATOR:
            self.open_block(_TABLE, 0, line, None)
            return
        if text[:3].isdigit() and text[:3].isascii():
            self.data_record(line, text, length)
            return
        if not length:
            what = "an empty record: the writer writes none"
        elif length == 1:
            what = "a 1-character record is a separator and holds one blank"
        elif length == HEADER_LENGTH:
            what = (f"a {HEADER_LENGTH}-character record is a header record and begins with "
                    f"{_LABELS_TEXT}")
        elif length == RECORD_LENGTH:
            what = "a data record begins with a three-digit record code"
        else:
            what = (f"a record of {length} characters: the writer writes header records "
                    f"({HEADER_LENGTH}), separators ({len(SEPARATOR)}) and data records "
                    f"({RECORD_LENGTH})")
        self.add(line, 1, what)
        # The block cannot be read past a record of no known shape.
        if self.state in (_HEADER, _TABLE):
            self.lose()
        self.faulty = True

    def data_record(self, line: int, text: str, length: int) -> None:
        if length != RECORD_LENGTH:
            self.add(line, min(length, RECORD_LENGTH) + 1,
                     f"a data record of {length} characters; it has {RECORD_LENGTH}")
            self.faulty = True
            index = None
        else:
            # Its fields are checked with those of its batch (convert).
            index = self.converted + len(self.data)
            self.data.append(text)
            self.data_lines.append(line)
        code = int(text[:3])
        mark = text[3] if len(text) > 3 else " "
        # The first group of a table where no separator opened one.
        if (code in FIRST_GROUP_CODES
                and (self.state in (_OUTSIDE, _HEADER)
                     or (self.state == _TABLE and self.kind != 0
                         and code != group_code(self.kind, self.group)))):
            self.add(line, 1, f"group {code:03d} begins a new table block, but no separator "
                     "record (one blank) stands before it")
            self.open_block(_TABLE, 0, line, None)
            self.faulty = True
        if self.state == _OUTSIDE:
            self.add(line, 1, "a data record outside a block: a block opens with a header "
                     "record or a separator")
            self.lose()
            return
        if self.state == _LOST:
            return
        if self.state == _HEADER:
            self.header_record(line, code, mark)
        else:
            self.table_record(line, code, mark)
        if self.state != _LOST:
            self.records.append(index)

    def complete(self) -> bool:
        if self.state == _HEADER:
            return len(self.records) == len(HEADER_CODES[self.kind])
        return (self.state == _TABLE and self.kind != 0
                and self.group == TABLE_GROUPS[self.kind] and self.in_group == self.group_size)

    def header_record(self, line: int, code: int, mark: str) -> None:
        codes = HEADER_CODES[self.kind]
        listed = ", ".join(str(c) for c in codes)
        k = len(self.records)
        if k >= len(codes):
            self.add(line, 1, f"a kind-{self.kind} header block has {len(codes)} data records "
                     f"({listed}); this is one more")
            self.lose()
        elif code != codes[k]:
            self.add(line, 1, f"record code {code:03d} where {codes[k]} belongs (a kind-{self.kind} "
                     f"header block has {listed} in this order)")
            self.lose()
        elif mark != " ":
            self.add(line, 4, f"continuation mark {mark!r} in a header block, where it is a blank")
            self.faulty = True

    def table_record(self, line: int, code: int, mark: str) -> None:
        if mark not in CONTINUATION:
            self.add(line, 4, f"continuation mark {mark!r}: the mark of a data record is a "
                     "blank, A, B or C")
            self.faulty = True

        def expect_mark(k: int) -> None:
            if k <= MAX_RECORDS_PER_GROUP and mark != CONTINUATION[k - 1] and mark in CONTINUATION:
                self.add(line, 4, f"continuation mark {mark!r} on record {k} of group "
                         f"{code:03d}, where it is {CONTINUATION[k - 1]!r}")
                self.faulty = True

        if self.kind == 0:
            if code not in FIRST_GROUP_CODES:
                self.add(line, 1, f"a table block begins with group code {_FIRST_GROUPS_TEXT}, "
                         f"not {code:03d}")
                self.lose()
                return
            self.kind, self.group, self.in_group, self.group_line = code // 10, 1, 1, line
            expect_mark(1)
            return
        base = group_code(self.kind, 0)
        if code == base + self.group:
            self.in_group += 1
            if self.in_group > MAX_RECORDS_PER_GROUP:
                self.add(line, 1, f"group {code:03d} has more than {MAX_RECORDS_PER_GROUP} records")
                self.lose()
                return
            expect_mark(self.in_group)
            return
        groups = TABLE_GROUPS[self.kind]
        if self.group < groups and code == base + self.group + 1:
            self.end_group()
            self.group += 1
            self.in_group, self.group_line = 1, line
            expect_mark(1)
            return
        expected = f"{base + self.group:03d}"
        if self.group < groups:
            expected += f" or {base + self.group + 1:03d}"
        self.add(line, 1, f"record code {code:03d} where {expected} belongs (a kind-{self.kind} "
                 f"block has groups {base + 1} to {base + groups} in this order)")
        self.lose()

    def end_group(self) -> None:
        if self.group == 1:
            self.group_size = self.in_group
        elif self.in_group != self.group_size:
            base = group_code(self.kind, 0)
            records = "record" if self.in_group == 1 else "records"
            self.add(self.group_line, 1, f"group {base + self.group:03d} has {self.in_group} "
                     f"{records} where group {base + 1} has {self.group_size}; every group of "
                     "a block has the same number of records")
            self.faulty = True

    def open_block(self, state: int, kind: int, line: int, name: Optional[str]) -> None:
        self.close_block()
        self.state, self.kind, self.opened, self.opened_name = state, kind, line, name
        self.faulty = self.opened_by_empty = False
        self.group = self.in_group = self.group_size = self.group_line = 0
        self.records: List[Optional[int]] = []

    def close_block(self) -> None:
        state, self.state = self.state, _OUTSIDE
        if state in (_OUTSIDE, _LOST):
            return
        kind, opened = self.kind, self.opened
        if state == _HEADER:
            want = len(HEADER_CODES[kind])
            if len(self.records) < want:
                self.add(opened, 1, f"the kind-{kind} header block ends after "
                         f"{len(self.records)} of its {want} data records")
                return
        elif kind == 0:
            if not self.opened_by_empty:
                self.add(opened, 1, "a separator with no table group after it")
            return
        else:
            self.end_group()
            if self.group < TABLE_GROUPS[kind]:
                self.add(opened, 1, f"the kind-{kind} table block ends after {self.group} of "
                         f"its {TABLE_GROUPS[kind]} groups")
                return
        if self.faulty:
            return
        if state == _HEADER:
            self.name = self.opened_name
            self.shapes.append((kind, self.name, HEADER_CODES[kind], opened, self.records[0], 1))
        else:
            codes = tuple(group_code(kind, g) for g in range(1, TABLE_GROUPS[kind] + 1))
            self.shapes.append((kind, self.name, codes, opened, self.records[0], self.group_size))

    # -- fields ---------------------------------------------------------------

    def convert(self) -> None:
        """Converts the data records read since the last call; the first bad
        field among them becomes a finding, and nothing more is converted
        after one (no later field can come before it)."""
        data, lines = self.data, self.data_lines
        self.converted += len(data)
        self.data, self.data_lines = [], []
        if not data or self.field_fault:
            return
        values, undefined, fault = _fields(data)
        if fault is not None:
            k, reason = fault
            record, field = divmod(k, FIELDS_PER_RECORD)
            text = data[record][4 + FIELD_WIDTH * field:4 + FIELD_WIDTH * (field + 1)]
            self.add(lines[record], 5 + FIELD_WIDTH * field,
                     f"field {field + 1} {text!r} {reason}")
            self.field_fault = True
            self.parts = []
        else:
            self.parts.append((values, undefined))

    def values(self) -> Tuple[np.ndarray, np.ndarray]:
        if not self.parts:
            return np.empty(0), np.empty(0, bool)
        if len(self.parts) == 1:
            return self.parts[0]
        return (np.concatenate([v for v, _ in self.parts]),
                np.concatenate([u for _, u in self.parts]))


_NOT_A_NUMBER = ("is not a number, the undefined field (13 blanks and '*') or the overflow "
                 "field (14 '*')")


def _fields(data: List[str]):
    """Every field of the data records: values, the undefined mask and None,
    or (index, reason) of the first field that is not a number in field
    order (which is line and column order) in place of None."""
    buf = "".join(rec[4:] for rec in data).encode("latin-1")
    text = np.frombuffer(buf, dtype=f"S{FIELD_WIDTH}")
    chars = np.frombuffer(buf, dtype=np.uint8).reshape(-1, FIELD_WIDTH)
    undefined = text == UNDEFINED_FIELD
    no_digits = (text == OVERFLOW_FIELD) | (text == NAN_FIELD)
    minus_infinity = text == MINUS_INFINITY_FIELD
    special = undefined | no_digits | minus_infinity

    blank = chars == 0x20
    # A number stands right-aligned with no blank inside it.
    bad = (~_NUMBER_BYTES[chars].all(axis=1) | blank[:, -1]
           | (~blank[:, :-1] & blank[:, 1:]).any(axis=1)) & ~special
    # 0.ddddddd+eee: a three-digit exponent carries no letter E.
    exp3 = ((chars[:, 1] == ord("0")) & (chars[:, 2] == ord("."))
            & ((chars[:, 10] == ord("+")) | (chars[:, 10] == ord("-"))) & ~special & ~bad)
    faults = [(int(np.argmax(bad)), _NOT_A_NUMBER)] if bad.any() else []

    plain = text.copy()
    plain[special | exp3 | bad] = b"0"
    try:
        values = plain.astype(np.float64)
    except ValueError:
        values = None
        for k in range(len(plain)):
            try:
                float(plain[k])
            except ValueError:
                faults.append((k, "is not a number"))
                break
    for k in np.flatnonzero(exp3):
        t = text[k].decode("ascii")
        try:
            x = float(t[:10] + "E" + t[10:])
        except ValueError:
            faults.append((int(k), "is not a number"))
            break
        if values is not None:
            values[k] = x
    if faults:
        return None, None, min(faults)
    values[undefined | no_digits] = np.nan
    values[minus_infinity] = -np.inf
    return values, undefined, None


def _is_header(text: str, length: int) -> bool:
    return length == HEADER_LENGTH and text[:4] in HEADER_LABELS


# The file is read this much at a time: a line is split off as soon as its
# line feed is read, and only KEEP characters of a longer one are held.
CHUNK = 1 << 20


def _scan(path: str, f) -> _Parse:
    """The whole file's scan, in memory bounded by a block of the file and
    the values read so far; raises the first finding in line and column
    order as soon as no later record can bring one before it."""
    parse = _Parse(path)
    line = 0
    kept, length, first_cr, ends_cr = "", 0, 0, False   # the line being read
    size, nul = 0, -1

    def settle():
        parse.convert()
        first = parse.first_final()
        if first is not None:
            raise PsfFormatError(path, *first)

    while True:
        chunk = f.read(CHUNK)
        if not chunk:
            break
        size += len(chunk)
        nul = chunk.find(b"\0")
        # One byte is one column; a name may carry any single-byte character.
        pieces = (chunk if nul < 0 else chunk[:nul]).decode("latin-1").split("\n")
        for k, piece in enumerate(pieces):
            if not length:
                # The common case: a line that stands whole in this chunk.
                kept, length = piece[:KEEP], len(piece)
                first_cr = piece.find("\r") + 1
            else:
                if not first_cr and "\r" in piece:
                    first_cr = length + piece.find("\r") + 1
                if len(kept) < KEEP:
                    kept += piece[:KEEP - len(kept)]
                length += len(piece)
            if piece:
                ends_cr = piece[-1] == "\r"
            if k == len(pieces) - 1:
                break       # no line feed after it in this chunk
            line += 1
            parse.line(line, kept, length, first_cr, ends_cr)
            kept, length, first_cr, ends_cr = "", 0, 0, False
        if nul >= 0:
            # Nothing past a NUL byte is read, nor the block it stands in
            # closed.
            parse.add(line + 1, length + 1,
                      "a NUL byte: this is a binary file, not a property file")
            break
        settle()
    if not size:
        raise PsfFormatError(path, 1, 1, "the file is empty: a property file holds at least "
                             "one block")
    if nul < 0:
        if length:
            line += 1
            parse.line(line, kept, length, first_cr, ends_cr, line_feed=False)
        parse.close_block()
    parse.convert()
    if parse.findings:
        raise PsfFormatError(path, *min(parse.findings, key=lambda f: (f[0], f[1])))
    return parse


def read(path: Union[str, os.PathLike]) -> List[Block]:
    """Read a property file into its blocks, in file order.

    The file is read a piece at a time and a line is kept only as far as a
    record reaches, so memory grows with the blocks returned and not with
    what the file holds: a stream that never ends (``/dev/zero``, a FIFO of
    garbage) is refused at its first finding as soon as no later record can
    bring one before it.

    Parameters
    ----------
    path : str or os.PathLike
        The file.

    Returns
    -------
    list of Block
        Every block, or nothing is returned.

    Raises
    ------
    OSError
        ``FileNotFoundError`` and the other errors of opening the file.
    PsfFormatError
        A ``ValueError``, with the line and column of the first record or
        field that is not as the writer makes it: an empty or binary file, a
        record of the wrong shape, a block with missing, misordered or extra
        records, a truncated last record, a field that is not a number.
    """
    name = os.fspath(path)
    with open(name, "rb") as f:
        parse = _scan(str(name), f)
    values, undefined = parse.values()
    width = FIELDS_PER_RECORD
    out = []
    for kind, bname, codes, line, first, per_code in parse.shapes:
        lo = first * width
        hi = lo + len(codes) * per_code * width
        shape = (len(codes), per_code * width)
        out.append(Block(kind, bname, codes, values[lo:hi].reshape(shape),
                         undefined[lo:hi].reshape(shape), line))
    return out

