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
import re
from dataclasses import dataclass
from typing import List, Optional, Tuple, Union

import numpy as np

from ._psflayout import (CONTINUATION, FIELD_WIDTH, FIELDS_PER_RECORD, HEADER_CODES,
                         HEADER_LENGTH, RECORD_LENGTH, SCALE,
                         SCALED_GROUPS, SCALED_HEADER_FIELDS, TABLE_GROUPS)
from ._psflayout import HEADER_LABELS as _LABEL_OF_KIND

DATA_LENGTH = RECORD_LENGTH
HEADER_LABELS = {label: kind for kind, label in _LABEL_OF_KIND.items()}
MAX_RECORDS_PER_GROUP = len(CONTINUATION)

UNDEFINED_FIELD = b" " * 13 + b"*"
OVERFLOW_FIELD = b"*" * FIELD_WIDTH
# What the field rule writes for a defined value that has no digits.
NAN_FIELD = b"NaN".rjust(FIELD_WIDTH)
MINUS_INFINITY_FIELD = b"-Infinity".rjust(FIELD_WIDTH)

# Control bytes that never stand in a text record (tab, line feed and
# carriage return excepted, so that those get their own messages).
_BINARY = re.compile(rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]")

_NUMBER_BYTES = np.zeros(256, dtype=bool)
_NUMBER_BYTES[np.frombuffer(b" 0123456789.-+E", dtype=np.uint8)] = True


class PsfFormatError(ValueError):
    """A file that is not a property file as the writer makes it.

    ``path``, ``line`` and ``column`` (both 1-based; ``column`` 0 when the
    whole file is meant) locate the first problem; ``reason`` says what it
    is. ``str()`` gives ``FILE:LINE:COLUMN: reason``.
    """

    def __init__(self, path: str, line: int, column: int, reason: str):
        super().__init__(f"{path}:{line}:{column}: {reason}")
        self.path, self.line, self.column, self.reason = path, line, column, reason


@dataclass(frozen=True, eq=False, repr=False)
class Block:
    """One block of a property file.

    ``kind``: 2 or 3 (header blocks), 31 to 34 (table blocks).
    ``name``: the stream name of a header block, trailing blanks removed;
    a table block carries no name of its own and gets that of the last
    header block before it (``None`` when there is none).
    ``codes``: the record codes of a header block (202, 204, 205 or 302,
    303), the group codes of a table block (10 x kind + g).
    ``values``: float64, one row per code: a header row holds the six
    fields of its record, a table row the fields of all records of its
    group (6, 12, 18 or 24). Values stand as the file shows them, scaled
    groups included (see ``unscaled``). NaN where the field is undefined,
    and also where it holds the overflow mark or ``NaN``.
    ``undefined``: True exactly where the field is the undefined mark.
    ``line``: the line of the block's opening record.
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
        """The values with the writer's 0.001 taken back out of the scaled
        groups (and the two scaled fields of a kind-2 header, the one of
        kind 3). The file keeps only the digits it shows, so this is the
        written value to within their last place, not the host's value."""
        out = self.values.copy()
        if self.is_header:
            for row, col in SCALED_HEADER_FIELDS[self.kind]:
                out[row, col] = out[row, col] / SCALE
        else:
            for g in SCALED_GROUPS[self.kind]:
                out[g - 1] = out[g - 1] / SCALE
        return out

    def to_frame(self, unscaled: bool = False):
        """The values as a pandas DataFrame: one row per code (index
        ``code``), one column per field position 1, 2, ... (``field``); kind
        and name in ``DataFrame.attrs``. Needs pandas."""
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


class _Parse:
    """The record and block scan of one file; fields are converted at the
    end, all at once."""

    def __init__(self, path: str, lines: List[str], unterminated: bool):
        self.path = path
        self.lines = lines
        self.unterminated = unterminated   # the last line has no line end
        self.data: List[str] = []          # every data record, in file order
        self.data_lines: List[int] = []    # their 1-based line numbers
        # Per block: kind, name, codes, opening line, first data record,
        # records per code.
        self.shapes: List[Tuple[int, Optional[str], Tuple[int, ...], int, int, int]] = []

    def fail(self, i: int, column: int, reason: str):
        raise PsfFormatError(self.path, i + 1, column, reason)

    def ends_inside_record(self, i: int) -> bool:
        return self.unterminated and i == len(self.lines) - 1

    # -- records --------------------------------------------------------------

    def data_record(self, i: int, code: int, mark: str, what: str) -> None:
        """Line i must be the data record with this code and mark."""
        if i >= len(self.lines):
            self.fail(i - 1, 0, f"the file ends where {what} should follow")
        rec = self.lines[i]
        if len(rec) != DATA_LENGTH:
            if self.ends_inside_record(i):
                self.fail(i, len(rec) + 1, f"the file ends inside {what}: the last record has "
                          f"{len(rec)} of {DATA_LENGTH} characters and no line end (truncated?)")
            self.fail(i, 1, f"{what} expected, found a record of {len(rec)} characters "
                      f"(a data record has {DATA_LENGTH})")
        label = f"{code:03d}{mark}"
        if rec[:4] != label:
            self.fail(i, 1, f"{what} expected with the label {label!r}, found {rec[:4]!r}")
        self.data.append(rec)
        self.data_lines.append(i + 1)

    def is_data(self, i: int, code: int, mark: str) -> bool:
        return (i < len(self.lines) and len(self.lines[i]) == DATA_LENGTH
                and self.lines[i][:4] == f"{code:03d}{mark}")

    def stray(self, i: int) -> None:
        rec = self.lines[i]
        if self.ends_inside_record(i) and len(rec) < DATA_LENGTH:
            self.fail(i, len(rec) + 1, f"the file ends inside a record: the last record has "
                      f"{len(rec)} characters and no line end (truncated?)")
        if rec[:4] in HEADER_LABELS:
            self.fail(i, 1, f"header record of {len(rec)} characters, {HEADER_LENGTH} expected "
                      "(the label and the 40-character name, trailing blanks included)")
        if len(rec) == DATA_LENGTH and rec[:3].isdigit():
            self.fail(i, 1, f"data record {rec[:4]!r} outside a block: a header block opens "
                      "with its header record, a table block with a separator record")
        if not rec:
            self.fail(i, 1, "empty record: a property file holds header records "
                      f"({HEADER_LENGTH} characters), separator records (1 blank) and "
                      f"data records ({DATA_LENGTH})")
        if "\t" in rec:
            self.fail(i, rec.index("\t") + 1, "tab character: the records have fixed columns")
        self.fail(i, 1, f"not a record of a property file ({len(rec)} characters, "
                  f"starting {rec[:16]!r})")

    # -- blocks ---------------------------------------------------------------

    def header(self, i: int, name_so_far: Optional[str]) -> Tuple[int, str]:
        rec = self.lines[i]
        kind = HEADER_LABELS[rec[:4]]
        name = rec[4:].rstrip(" ")
        first = len(self.data)
        codes = HEADER_CODES[kind]
        for k, code in enumerate(codes):
            self.data_record(i + 1 + k, code, " ",
                             f"record {code} (record {k + 1} of the kind-{kind} header block "
                             f"opened on line {i + 1})")
        self.shapes.append((kind, name, codes, i + 1, first, 1))
        return i + 1 + len(codes), name

    def table(self, i: int, name: Optional[str]) -> int:
        j = i + 1
        if j >= len(self.lines):
            self.fail(i, 0, "the file ends after a separator record: a table block "
                      "follows it with its groups")
        first_code = self.lines[j][:3]
        kind = next((k for k in TABLE_GROUPS if first_code == f"{10 * k + 1}"), None)
        if kind is None or len(self.lines[j]) != DATA_LENGTH:
            if len(self.lines[j]) != DATA_LENGTH:
                self.data_record(j, 311, " ", "the first record of a table block")
            self.fail(j, 1, f"a table block starts with group 311, 321, 331 or 341; found "
                      f"{self.lines[j][:4]!r}")
        first = len(self.data)
        # The first group fixes how many records every group has.
        per_group = 0
        while (per_group < MAX_RECORDS_PER_GROUP
               and self.is_data(j, 10 * kind + 1, CONTINUATION[per_group])):
            self.data_record(j, 10 * kind + 1, CONTINUATION[per_group], "")
            per_group += 1
            j += 1
        if per_group == 0:
            self.data_record(j, 10 * kind + 1, " ", f"group {10 * kind + 1}")
        groups = TABLE_GROUPS[kind]
        for g in range(1, groups + 1):
            code = 10 * kind + g
            if g > 1:
                for k in range(per_group):
                    self.data_record(j, code, CONTINUATION[k],
                                     f"record {k + 1} of group {code} (every group of this "
                                     f"block has {per_group}, as its first)")
                    j += 1
            if per_group < MAX_RECORDS_PER_GROUP and self.is_data(j, code,
                                                                  CONTINUATION[per_group]):
                self.fail(j, 1, f"group {code} has more records than the first group of "
                          f"its block ({per_group})")
        codes = tuple(10 * kind + g for g in range(1, groups + 1))
        self.shapes.append((kind, name, codes, i + 1, first, per_group))
        return j

    def blocks(self) -> None:
        i, name = 0, None
        while i < len(self.lines):
            rec = self.lines[i]
            if len(rec) == HEADER_LENGTH and rec[:4] in HEADER_LABELS:
                i, name = self.header(i, name)
            elif rec == " ":
                i = self.table(i, name)
            else:
                self.stray(i)

    # -- fields ---------------------------------------------------------------

    def field_error(self, index: int, text: bytes, reason: str):
        record, field = divmod(index, FIELDS_PER_RECORD)
        raise PsfFormatError(self.path, self.data_lines[record], 5 + FIELD_WIDTH * field,
                             f"field {field + 1} {text.decode('latin-1')!r} {reason}")

    def fields(self) -> Tuple[np.ndarray, np.ndarray]:
        """Every field of every data record: values and the undefined mask."""
        buf = "".join(rec[4:] for rec in self.data).encode("latin-1")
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
        if bad.any():
            k = int(np.argmax(bad))
            self.field_error(k, text[k], "is not a number, the undefined field (13 blanks and "
                             "'*') or the overflow field (14 '*')")
        # 0.ddddddd+eee: a three-digit exponent carries no letter E.
        exp3 = ((chars[:, 1] == ord("0")) & (chars[:, 2] == ord("."))
                & ((chars[:, 10] == ord("+")) | (chars[:, 10] == ord("-"))) & ~special)

        plain = text.copy()
        plain[special | exp3] = b"0"
        try:
            values = plain.astype(np.float64)
        except ValueError:
            for k in range(len(plain)):
                try:
                    np.array([plain[k]]).astype(np.float64)
                except ValueError:
                    self.field_error(k, text[k], "is not a number")
            raise
        for k in np.flatnonzero(exp3):
            t = text[k].decode("ascii")
            try:
                values[k] = float(t[:10] + "E" + t[10:])
            except ValueError:
                self.field_error(int(k), text[k], "is not a number")
        values[undefined | no_digits] = np.nan
        values[minus_infinity] = -np.inf
        return values, undefined


def _where(data: bytes, pos: int) -> Tuple[int, int]:
    line = data.count(b"\n", 0, pos) + 1
    return line, pos - (data.rfind(b"\n", 0, pos) + 1) + 1


def _lines(path: str, data: bytes) -> Tuple[List[str], bool]:
    if not data:
        raise PsfFormatError(path, 0, 0, "empty file: a property file holds at least one block")
    m = _BINARY.search(data)
    if m:
        line, col = _where(data, m.start())
        raise PsfFormatError(path, line, col, f"binary data (byte 0x{m.group()[0]:02x}): "
                             "not a property file")
    # One byte is one column; a name may carry any single-byte character.
    text = data.decode("latin-1")
    lines = text.split("\n")
    unterminated = lines[-1] != ""
    if not unterminated:
        lines.pop()
    # A file that went through a CRLF system still reads.
    lines = [ln[:-1] if ln.endswith("\r") else ln for ln in lines]
    return lines, unterminated


def read(path: Union[str, os.PathLike]) -> List[Block]:
    """Read a property file into its blocks, in file order.

    Raises ``FileNotFoundError`` and the other ``OSError``s of opening the
    file, and ``PsfFormatError`` (a ``ValueError``) with the line and column
    of the first record or field that is not as the writer makes it: an
    empty or binary file, a record of the wrong shape, a block with missing,
    misordered or extra records, a truncated last record, a field that is
    not a number. Either every block is returned or nothing is.
    """
    name = os.fspath(path)
    with open(name, "rb") as f:
        data = f.read()
    parse = _Parse(str(name), *_lines(str(name), data))
    parse.blocks()
    values, undefined = parse.fields() if parse.data else (np.empty(0), np.empty(0, bool))
    width = FIELDS_PER_RECORD
    out = []
    for kind, bname, codes, line, first, per_code in parse.shapes:
        lo = first * width
        hi = lo + len(codes) * per_code * width
        shape = (len(codes), per_code * width)
        out.append(Block(kind, bname, codes, values[lo:hi].reshape(shape),
                         undefined[lo:hi].reshape(shape), line))
    return out

