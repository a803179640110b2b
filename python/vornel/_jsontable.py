"""The reader of the JSON flash-table format (the bundled examples', and
what ``vornel curve`` reads), with the tool's reading and words: a number
given as text is refused, a whole number may be written 16.0, a field given
twice, a ragged or short row, a value of the wrong type or beyond a limit is
refused with its place ("level 2, point 3"), after the file when there is
one. Rows of the format are 1-based, the ``Level`` made from them 0-based.
"""
from __future__ import annotations

import json
import numbers
import os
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


def _no_constant(word):
    # Python's parser takes NaN and Infinity, which JSON (and the tool's
    # parser) does not.
    raise _NotJson(f"{word} is no JSON number")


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
        if v is None:
            return UNDEFINED
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            self.fail(f"{label} {_words.NUMBER_OR_NULL}, got {_checks.type_word(v)}")
        x = self.checked(_checks.real, label, v)
        # JSON has no infinities, but a literal such as 1e999 reads as one.
        if x in (float("inf"), float("-inf")):
            self.fail(f"{label} {_words.TOO_LARGE}")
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
    """A whole table of the JSON format; ``where`` names the file."""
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


def load_table(path: Union[str, Path]) -> Table:
    """Read a flash table from a JSON file of the bundled-example format;
    a ``ValueError`` names the file and the place of what it refuses."""
    name = os.fspath(path)
    with open(name, encoding="utf-8") as f:
        try:
            doc = json.load(f, object_pairs_hook=_object, parse_constant=_no_constant)
        except json.JSONDecodeError as exc:
            raise ValueError(f"{name}: not valid JSON: {exc}") from None
        except _NotJson as exc:
            raise ValueError(f"{name}: not valid JSON: {exc}") from None
    return table_from_json(doc, where=str(name))


__all__ = ["load_table", "table_from_json", "level_from_json"]
