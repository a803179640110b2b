"""The reader of the JSON flash-table format (the bundled examples', and
what ``vornel curve`` reads), with the tool's reading and words: a number
given as text is refused, a whole number may be written 16.0, a field given
twice, a ragged or short row, a value of the wrong type or beyond a limit is
refused with its place ("level 2, point 3"), after the file when there is
one. Rows of the format are 1-based, the ``Level`` made from them 0-based.
"""
from __future__ import annotations

import json
import math
import numbers
import os
import re
import warnings
from collections.abc import Mapping
from pathlib import Path
from typing import Tuple, Union

import numpy as np

from . import _checks, _words
from ._table import (COLUMN_WORDS, MAX_LEVELS, MAX_POINTS, UNDEFINED, Level, Packed,
                     Table)

_LEVEL_FIELDS = ("pressure", "bubble", "dew", "points")
_TABLE_FIELDS = ("name", "target", "phase_codes", "window", "secondary", "levels")


class _Object(dict):
    """A JSON object that remembers the keys it was given more than once."""
    __slots__ = ("twice",)


def _object(pairs):
    d = _Object()
    d.twice = []
    for k, v in pairs:
        if k in d and k not in d.twice:
            d.twice.append(k)
        d[k] = v
    return d


class _NotJson(ValueError):
    pass


_NO_JSON_NUMBER = "is no JSON number"


def _no_constant(word):
    # Python's parser takes NaN and Infinity, which JSON (and the tool's
    # parser) does not.
    raise _NotJson(f"{word} {_NO_JSON_NUMBER}")


def _real(text: str) -> float:
    # As the tool's parser reads a number: the nearest double, and a
    # literal beyond every double (1e999) no number.
    x = float(text)
    if math.isinf(x):
        raise _NotJson(f"number overflow parsing '{text}'")
    return x


def _whole(text: str):
    # As the tool's parser reads a whole number: as it is while it fits 64
    # bits (signed, or unsigned when it is not negative), else as a real.
    if len(text) <= 21:
        v = int(text)
        if _checks.INT64_MIN <= v < 1 << 64:
            return v
    return _real(text)


class _Where:
    """A place in a flash table, named as the tool names it: "level 2,
    point 3", after the file when there is one."""

    def __init__(self, file: str = "", place: str = ""):
        self.file, self.place = file, place

    def at(self, sub: str) -> "_Where":
        return _Where(self.file, f"{self.place}, {sub}" if self.place else sub)

    def prefix(self) -> str:
        return "".join(f"{p}: " for p in (self.file, self.place) if p)

    def fail(self, what: str):
        raise ValueError(self.prefix() + what)

    def object(self, d, known) -> None:
        for k in getattr(d, "twice", ()):
            self.fail(f'the field "{k}" is given more than once')
        for k in d:
            if k not in known:
                warnings.warn(f'{self.prefix()}the field "{k}" is not used', stacklevel=5)

    def checked(self, check, *args):
        """A check of ``_checks``, its refusal placed."""
        try:
            return check(*args)
        except ValueError as exc:
            self.fail(str(exc))

    def whole(self, v, label: str, lo: int, hi: int, why: str) -> int:
        return self.checked(_checks.whole, label, v, lo, hi, why)

    def real_or_null(self, v, label: str) -> float:
        v = _checks.scalar(v)
        if v is None:
            return UNDEFINED
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            self.fail(f"{label} {_words.NUMBER_OR_NULL}, got {_checks.type_word(v)}")
        x = self.checked(_checks.real, label, v, f"NaN {_NO_JSON_NUMBER}")
        # As a NaN: JSON has no infinities, and the parser refuses a literal
        # such as 1e999 that reads as one.
        if math.isinf(x):
            self.fail(f"{label} is {_checks.exact(x)}; an infinity {_NO_JSON_NUMBER}")
        return x

    def pair(self, v, label: str) -> Tuple[float, float]:
        if not isinstance(v, (list, tuple)) or len(v) != 2:
            got = f"a list of {len(v)}" if isinstance(v, (list, tuple)) else _checks.type_word(v)
            self.fail(f"{label} {_words.TWO_NUMBERS}, got {got}")
        return self.real_or_null(v[0], f"{label}[1]"), self.real_or_null(v[1], f"{label}[2]")


def _read_level(lev, w: _Where):
    """A level's columns (4 x n), 0-based bubble and dew rows and pressure."""
    if not isinstance(lev, Mapping):
        w.fail(f"must be an object, got {_checks.type_word(lev)}")
    w.object(lev, _LEVEL_FIELDS)
    pressure = lev.get("pressure")
    if pressure is not None:
        pressure = w.real_or_null(pressure, '"pressure"')
    if "points" not in lev:
        w.fail('the field "points" is missing')
    pts = lev["points"]
    if not isinstance(pts, (list, tuple)):
        w.fail(f'"points" must be a list, got {_checks.type_word(pts)}')
    if len(pts) > MAX_POINTS:
        w.fail(f'"points" has {len(pts)} points; {_words.POINTS}')
    n = len(pts)
    block = np.empty((4, n))
    for j, row in enumerate(pts):
        wp = w.at(f"point {j + 1}")
        if not isinstance(row, (list, tuple)) or len(row) != 4:
            got = f"a list of {len(row)}" if isinstance(row, (list, tuple)) else _checks.type_word(row)
            wp.fail(f"{_words.POINT_ROW}, got {got}")
        for c in range(4):
            block[c, j] = wp.real_or_null(row[c], COLUMN_WORDS[c])

    def marked(key):
        v = lev.get(key)
        if v is None:
            return None
        r = w.whole(v, f'"{key}"', 0, n, _words.rows(n))
        return None if r == 0 else r - 1

    return block, marked("bubble"), marked("dew"), pressure


def level_from_json(lev, where: str = "") -> Level:
    """One level of the JSON format (1-based bubble and dew rows)."""
    block, bubble, dew, pressure = _read_level(lev, _Where("", where))
    return Level(block[0], block[1], block[2], block[3], bubble, dew, pressure)


def table_from_json(d, *, where: str = "", table=Table) -> Table:
    """A whole table of the JSON format; ``where`` names the file and
    ``table`` is the class made (``Table`` or a subclass)."""
    w = _Where(where)
    if not isinstance(d, Mapping):
        w.fail(f"must hold a JSON object, got {_checks.type_word(d)}")
    w.object(d, _TABLE_FIELDS)
    for key in ("target", "phase_codes", "window", "levels"):
        if key not in d:
            w.fail(f'the field "{key}" is missing')
    name = d.get("name")
    name = "" if name is None else w.checked(_checks.stream_name, '"name"', name)
    target = w.whole(d["target"], '"target"', 0, MAX_POINTS, _words.TARGET)
    codes = d["phase_codes"]
    if not isinstance(codes, (list, tuple)) or len(codes) != 2:
        w.fail(f'"phase_codes" {_words.TWO_PHASE_CLASSES}')
    codes = tuple(w.whole(c, f'"phase_codes"[{i + 1}]', 1, 5, _words.PHASE_CLASS)
                  for i, c in enumerate(codes))
    window = w.pair(d["window"], '"window"')
    secondary = d.get("secondary")
    secondary = (0.0, 0.0) if secondary is None else w.pair(secondary, '"secondary"')
    levels = d["levels"]
    if not isinstance(levels, (list, tuple)):
        w.fail(f'"levels" must be a list, got {_checks.type_word(levels)}')
    if len(levels) > MAX_LEVELS:
        w.fail(f'"levels" has {len(levels)} levels; {_words.LEVELS}')
    read = [_read_level(lev, w.at(f"level {k}")) for k, lev in enumerate(levels, start=1)]
    # One block for the whole table, laid out as the routine reads it; each
    # level's arrays are views of it from the start, so that a call finds
    # the table packed already.
    total = sum(r[0].shape[1] for r in read)
    block = np.zeros((4, max(total, 1)))
    levs = []
    start = 0
    for cols, bubble, dew, pressure in read:
        n = cols.shape[1]
        part = block[:, start:start + n]
        part[:] = cols
        levs.append(Level(part[0], part[1], part[2], part[3], bubble, dew, pressure))
        start += n
    out = table(levels=levs, target=target, window=window, phase_codes=codes,
                secondary=secondary, name=name)
    out._packed = Packed(block, levs)
    return out


# What the reader takes at most, as the tool's reader does: the bytes of a
# document, and how deep its lists and objects nest (a flash table needs 5;
# the rest is room for fields that are not used).
MAX_BYTES = 1 << 20
MAX_DEPTH = 32

_SPACE = b" \t\n\r"
_BOM = b"\xef\xbb\xbf"
_STARTS = {ord("["): "a list", ord('"'): "a string", ord("t"): "a boolean",
           ord("f"): "a boolean", ord("n"): "null", ord("-"): "a number",
           **{c: "a number" for c in b"0123456789"}}
_TOKENS = re.compile(rb'"[^"\\]*(?:\\.[^"\\]*)*"?|[\[\]{}]')


def _place(data: bytes, i: int) -> str:
    line = data.count(b"\n", 0, i) + 1
    column = i - data.rfind(b"\n", 0, i)
    return f"line {line}, column {column}"


def _too_deep(data: bytes, end: int):
    """The index of the first bracket that opens a list or object deeper than
    MAX_DEPTH before ``end``, and what it opens; None when there is none."""
    if data.count(b"[", 0, end) + data.count(b"{", 0, end) <= MAX_DEPTH:
        return None
    depth = 0
    for m in _TOKENS.finditer(data, 0, end):
        c = data[m.start()]
        if c in b"[{":
            depth += 1
            if depth > MAX_DEPTH:
                return m.start(), depth, "a list" if c == ord("[") else "an object"
        elif c in b"]}":
            depth -= 1
    return None


def _read_json(name: str):
    """The document of the file, read as the tool reads it: at most
    MAX_BYTES + 1 bytes of it, refused at the first byte that shows it is
    no flash table (a NUL, a first byte other than "{", nesting past
    MAX_DEPTH, a byte past MAX_BYTES), with the byte's line and column."""
    with open(name, "rb") as f:
        data = f.read(MAX_BYTES + 1)
    # The earliest byte that no flash table holds, and the refusal for it.
    cut, why = len(data), None
    if len(data) > MAX_BYTES:
        cut, why = MAX_BYTES, f"{_place(data, MAX_BYTES)}: byte {MAX_BYTES + 1}; " \
            f"{_words.FLASH_TABLE_SIZE}"
    nul = data.find(b"\0", 0, cut)
    if nul >= 0:
        cut, why = nul, f"not valid JSON: parse error at {_place(data, nul)}: {_words.JSON_NUL}"
    first = len(_BOM) if data.startswith(_BOM) else 0
    while first < cut and data[first] in _SPACE:
        first += 1
    if first < cut and data[first] != ord("{"):
        c = data[first]
        cut = first
        if c in _STARTS:
            why = f"{_place(data, first)}: must hold a JSON object, got {_STARTS[c]}"
        else:
            shown = f"'{chr(c)}'" if 0x20 < c < 0x7f else f"0x{c:02X}"
            why = (f"not valid JSON: parse error at {_place(data, first)}: the byte {shown} "
                   f"{_words.JSON_START}")
    deep = _too_deep(data, cut)
    if deep is not None:
        at, depth, what = deep
        cut, why = at + 1, f"{_place(data, at)}: {what} opened {depth} deep; {_words.JSON_DEPTH}"
    text = data[:cut]
    try:
        decoded = text.decode("utf-8-sig", errors="strict" if why is None else "replace")
    except UnicodeDecodeError as exc:
        raise ValueError(f"{name}: not valid JSON: byte {exc.start + 1} is not UTF-8") from None
    try:
        doc = json.loads(decoded, object_pairs_hook=_object, parse_constant=_no_constant,
                         parse_float=_real, parse_int=_whole)
    except json.JSONDecodeError as exc:
        # A syntax error before the byte that ends the reading comes first.
        if why is None or (exc.pos < len(decoded) - (1 if deep else 0)
                           and not exc.msg.startswith("Unterminated string")):
            raise ValueError(f"{name}: not valid JSON: {exc}") from None
        raise ValueError(f"{name}: {why}") from None
    except _NotJson as exc:
        raise ValueError(f"{name}: not valid JSON: {exc}") from None
    except RecursionError:
        raise ValueError(f"{name}: {why}") from None
    if why is not None:
        raise ValueError(f"{name}: {why}")
    return doc


def table_from_dict(d: Mapping, *, where: str = "") -> Table:
    """Read a flash table from an object of the JSON format.

    The object is read as the ``vornel`` tool reads a file: a number given
    as text is refused, a whole number may be written 16.0, and a field
    given twice, a ragged or short row or a value of the wrong type is
    refused with its place ("level 2, point 3").

    Parameters
    ----------
    d : Mapping
        The object, as ``json.load`` gives it: ``target``, ``phase_codes``,
        ``window`` and ``levels`` required, ``name`` and ``secondary``
        optional; rows of ``bubble`` and ``dew`` count from 1 (0: none).
    where : str, optional
        What the messages name first, such as the file the object came from.

    Returns
    -------
    Table
        The table, its levels' rows 0-based.

    Raises
    ------
    ValueError
        For what the tool refuses, naming the place.
    """
    return table_from_json(d, where=where)


def table_to_dict(table: Table) -> dict:
    """Write a flash table as an object of the JSON format.

    Parameters
    ----------
    table : Table
        The table; its levels' rows are 0-based.

    Returns
    -------
    dict
        The object that ``json.dump`` writes and ``table_from_dict`` reads
        back: rows of ``bubble`` and ``dew`` count from 1 (0: none), each
        level's points as rows [temperature, enthalpy, vapour fraction,
        second fraction], a level's ``pressure`` only when it has one.
    """
    out = {"name": table.name, "target": int(table.target),
           "phase_codes": [int(c) for c in table.phase_codes],
           "window": [float(w) for w in table.window],
           "secondary": [float(s) for s in table.secondary], "levels": []}
    for lev in table.levels:
        entry = {}
        if lev.pressure is not None:
            entry["pressure"] = float(lev.pressure)
        entry["bubble"] = 0 if lev.bubble is None else lev.bubble + 1
        entry["dew"] = 0 if lev.dew is None else lev.dew + 1
        entry["points"] = lev.points().tolist()
        out["levels"].append(entry)
    return out


# The methods the table class had for the JSON format, kept for the
# callers that use them; the class itself knows no format.
def _from_dict(cls, d: Mapping, *, where: str = "") -> Table:
    """Deprecated: ``vornel.table_from_dict(d)`` reads the JSON format."""
    warnings.warn("Table.from_dict is deprecated; use vornel.table_from_dict",
                  DeprecationWarning, stacklevel=2)
    return table_from_json(d, where=where, table=cls)


def _to_dict(self) -> dict:
    """Deprecated: ``vornel.table_to_dict(table)`` writes the JSON format."""
    warnings.warn("Table.to_dict is deprecated; use vornel.table_to_dict",
                  DeprecationWarning, stacklevel=2)
    return table_to_dict(self)


Table.from_dict = classmethod(_from_dict)
Table.to_dict = _to_dict


def load_table(path: Union[str, Path]) -> Table:
    """Read a flash table from a JSON file of the bundled-example format.

    Parameters
    ----------
    path : str or os.PathLike
        The file; at most ``MAX_BYTES`` of it are read, in one piece.

    Returns
    -------
    Table
        The table, its levels' rows 0-based and their arrays views of one
        block laid out as the routine reads it.

    Raises
    ------
    OSError
        When the file cannot be opened or read.
    ValueError
        For what the tool refuses, naming the file and the place.
    """
    name = os.fspath(path)
    return table_from_json(_read_json(name), where=str(name))


__all__ = ["load_table", "table_from_dict", "table_to_dict", "table_from_json", "level_from_json"]
