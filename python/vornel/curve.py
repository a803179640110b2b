"""Curve refinement: ``QQPTHXCURVE`` behind a numpy interface.

A flash table is a few pressure levels, each a list of points (temperature,
enthalpy, vapour fraction, second fraction) with the level's bubble and dew
points marked. ``refine`` returns, per level, the temperatures at which the
host should evaluate the fluid next, where each one came from and its phase
class.

Python arrays and attributes are 0-based (``Level.bubble``,
``RefinedLevel.source``); what is printed or said in a message counts levels,
points and rows from 1, as the JSON table format and the ``vornel`` tool do.
"""
from __future__ import annotations

import ctypes
import enum
import json
import math
import numbers
import os
import warnings
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional, Tuple, Union

import numpy as np

from . import _checks
from ._lib import load

MAX_LEVELS = 5
MAX_POINTS = 24
MAX_OUTPUT = 120
UNDEFINED = 1.0e-20

class PhaseClass(enum.IntEnum):
    """Phase class of a refined point (``KOUT``)."""
    LIQUID = 1
    BUBBLE = 2
    TWO_PHASE = 3
    DEW = 4
    VAPOUR = 5


class Origin(enum.Enum):
    """Where a refined point comes from."""
    INPUT = "input"   # repeats an input point (its row is in ``source``)
    NEW = "new"       # placed inside an interval of the working curve
    REACH = "reach"   # extends the curve below its first or above its last point


class Coverage(enum.IntEnum):
    """How many levels show a feature (``ISTAT(1)``, ``ISTAT(2)``)."""
    NONE = 0
    EVERY = 1
    SOME = 2


class SecondSize(enum.IntEnum):
    """Size of the second fraction (``ISTAT(3)``)."""
    PARTIAL = 0      # above 0.005 somewhere, but not present in every level
    SIGNIFICANT = 1  # present in every level and above 0.005 somewhere
    NEGLIGIBLE = 2   # never above 0.005, absent included


@dataclass(frozen=True)
class Status:
    """The decoded status array; ``codes`` holds all ten raw ``ISTAT`` values."""
    phase_change: Coverage
    second_fraction: Coverage
    second_size: SecondSize
    codes: Tuple[int, ...]

    @classmethod
    def from_codes(cls, codes) -> "Status":
        codes = tuple(int(c) for c in codes)
        return cls(Coverage(codes[0]), Coverage(codes[1]), SecondSize(codes[2]), codes)



_COLUMNS = ("temperature", "enthalpy", "vapour", "second")
_COLUMN_WORDS = ("temperature", "enthalpy", "vapour fraction", "second fraction")


@dataclass
class Level:
    """One pressure level of a flash table (rows 0-based)."""
    temperature: np.ndarray
    enthalpy: np.ndarray
    vapour: np.ndarray
    second: np.ndarray
    bubble: Optional[int] = None
    dew: Optional[int] = None
    pressure: Optional[float] = None

    @classmethod
    def from_points(cls, points, bubble: Optional[int] = None,
                    dew: Optional[int] = None, pressure: Optional[float] = None,
                    *, where: str = "level") -> "Level":
        """From rows of [temperature, enthalpy, vapour fraction, second
        fraction]; the last one or two columns may be left out (taken as 0).
        Numbers only: text, booleans and rows of different lengths are
        refused, naming the point (from 1)."""
        if isinstance(points, np.ndarray):
            a = points
        else:
            rows = list(points)
            for j, row in enumerate(rows, start=1):
                if isinstance(row, (str, bytes)) or not isinstance(row, (Sequence, np.ndarray)):
                    raise ValueError(f"{where}, point {j}: must be a row of 2 to 4 numbers "
                                     "(temperature, enthalpy, vapour, second)")
                if len(row) != len(rows[0]):
                    raise ValueError(f"{where}, point {j}: {len(row)} values where point 1 "
                                     f"has {len(rows[0])}; every row has the same columns")
                for c, v in enumerate(row):
                    if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Real):
                        raise ValueError(f"{where}, point {j}: {_COLUMN_WORDS[min(c, 3)]} "
                                         f"must be a number, got {v!r}")
            a = np.array(rows, dtype=np.float64) if rows else np.zeros((0, 4))
        if a.dtype.kind not in "fiu":
            raise ValueError(f"{where}: points must be numbers, not {a.dtype} values")
        if a.size == 0:
            a = a.reshape(0, 4)
        if a.ndim != 2 or not 2 <= a.shape[1] <= 4:
            raise ValueError(f"{where}: points must be rows of 2 to 4 values "
                             "(temperature, enthalpy, vapour, second)")
        block = np.zeros((4, a.shape[0]))
        block[:a.shape[1]] = a.T
        return cls(block[0], block[1], block[2], block[3],
                   bubble=bubble, dew=dew, pressure=pressure)

    def __len__(self) -> int:
        return int(np.asarray(self.temperature).shape[0])

    def points(self) -> np.ndarray:
        return np.column_stack([self.temperature, self.enthalpy, self.vapour, self.second])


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


def _type_word(v) -> str:
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true/false"
    if isinstance(v, numbers.Number):
        return "a number"
    if isinstance(v, str):
        return "a string"
    if isinstance(v, (list, tuple)):
        return "a list"
    return "an object"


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

    def whole(self, v, label: str, lo: int, hi: int, why: str) -> int:
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            self.fail(f"{label} must be a whole number, got {_type_word(v)}")
        if not isinstance(v, numbers.Integral):
            x = float(v)
            if not (math.floor(x) == x and abs(x) < 9.0e15):
                self.fail(f"{label} must be a whole number, got {x!r}")
            v = x
        v = int(v)
        if v < lo or v > hi:
            self.fail(f"{label} is {v}; {why}")
        return v

    def real_or_null(self, v, label: str) -> float:
        if v is None:
            return UNDEFINED
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            self.fail(f"{label} must be a number or null, got {_type_word(v)}")
        x = float(v)
        if not math.isfinite(x):
            self.fail(f"{label} is too large for a double")
        return x

    def pair(self, v, label: str) -> Tuple[float, float]:
        if not isinstance(v, (list, tuple)) or len(v) != 2:
            got = f"a list of {len(v)}" if isinstance(v, (list, tuple)) else _type_word(v)
            self.fail(f"{label} must be a list of two numbers, got {got}")
        return self.real_or_null(v[0], f"{label}[1]"), self.real_or_null(v[1], f"{label}[2]")


_LEVEL_FIELDS = ("pressure", "bubble", "dew", "points")
_TABLE_FIELDS = ("name", "target", "phase_codes", "window", "secondary", "levels")


def _json_level(lev, w: _Where) -> Level:
    """A level of the JSON format, read as the tool reads it: rows of four
    numbers (null = the undefined marker), 1-based bubble and dew rows."""
    if not isinstance(lev, Mapping):
        w.fail(f"must be an object, got {_type_word(lev)}")
    w.object(lev, _LEVEL_FIELDS)
    pressure = lev.get("pressure")
    if pressure is not None:
        pressure = w.real_or_null(pressure, '"pressure"')
    if "points" not in lev:
        w.fail('the field "points" is missing')
    pts = lev["points"]
    if not isinstance(pts, (list, tuple)):
        w.fail(f'"points" must be a list, got {_type_word(pts)}')
    if len(pts) > MAX_POINTS:
        w.fail(f'"points" has {len(pts)} points; a level holds at most {MAX_POINTS}')
    n = len(pts)
    block = np.empty((4, n))
    for j, row in enumerate(pts):
        wp = w.at(f"point {j + 1}")
        if not isinstance(row, (list, tuple)) or len(row) != 4:
            got = f"a list of {len(row)}" if isinstance(row, (list, tuple)) else _type_word(row)
            wp.fail("must be a list of 4 numbers [temperature, enthalpy, vapour fraction, "
                    f"second fraction], got {got}")
        for c in range(4):
            block[c, j] = wp.real_or_null(row[c], _COLUMN_WORDS[c])

    def marked(key):
        v = lev.get(key)
        if v is None:
            return None
        r = w.whole(v, f'"{key}"', 0, n,
                    f"a row of this level must be 1 to {n} (0 or absent = none)")
        return None if r == 0 else r - 1

    return Level(block[0], block[1], block[2], block[3], marked("bubble"), marked("dew"),
                 pressure)


@dataclass
class Table:
    """A flash table in the bundled-example JSON format."""
    levels: List[Level]
    target: int
    window: Tuple[float, float]
    phase_codes: Tuple[int, int] = (1, 5)
    secondary: Tuple[float, float] = (0.0, 0.0)
    name: str = ""
    # The levels' columns packed as the routine reads them, with the arrays
    # they were packed from (see _Packed).
    _packed: Optional["_Packed"] = field(default=None, init=False, repr=False, compare=False)

    @classmethod
    def from_dict(cls, d: Mapping, *, where: str = "") -> "Table":
        """From the JSON format, read as the ``vornel`` tool reads it: a
        number given as text is refused, a whole number may be written
        16.0, and a field given twice, a ragged or short row or a value of
        the wrong type is refused with its place ("level 2, point 3")."""
        w = _Where(where)
        if not isinstance(d, Mapping):
            w.fail(f"must hold a JSON object, got {_type_word(d)}")
        w.object(d, _TABLE_FIELDS)
        for key in ("target", "window", "levels"):
            if key not in d:
                w.fail(f'the field "{key}" is missing')
        name = d.get("name")
        if name is not None and not isinstance(name, str):
            w.fail(f'"name" must be a string, got {_type_word(name)}')
        target = w.whole(d["target"], '"target"', 0, MAX_POINTS,
                         f"the points wanted per level must be 0 to {MAX_POINTS}")
        codes = d.get("phase_codes", [1, 5])
        if not isinstance(codes, (list, tuple)) or len(codes) != 2:
            w.fail('"phase_codes" must be a list of two phase classes (1 liquid .. 5 vapour)')
        codes = tuple(w.whole(c, f'"phase_codes"[{i + 1}]', 1, 5,
                              "a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew "
                              "or 5 vapour") for i, c in enumerate(codes))
        window = w.pair(d["window"], '"window"')
        secondary = d.get("secondary")
        secondary = (0.0, 0.0) if secondary is None else w.pair(secondary, '"secondary"')
        levels = d["levels"]
        if not isinstance(levels, (list, tuple)):
            w.fail(f'"levels" must be a list, got {_type_word(levels)}')
        if len(levels) > MAX_LEVELS:
            w.fail(f'"levels" has {len(levels)} levels; the routine takes at most {MAX_LEVELS}')
        levs = [_json_level(lev, w.at(f"level {k}")) for k, lev in enumerate(levels, start=1)]
        return _adopt(cls(levels=levs, target=target, window=window, phase_codes=codes,
                          secondary=secondary, name=name or ""))

    def to_dict(self) -> dict:
        out = {"name": self.name, "target": int(self.target),
               "phase_codes": [int(c) for c in self.phase_codes],
               "window": [float(w) for w in self.window],
               "secondary": [float(s) for s in self.secondary], "levels": []}
        for lev in self.levels:
            entry = {}
            if lev.pressure is not None:
                entry["pressure"] = float(lev.pressure)
            entry["bubble"] = 0 if lev.bubble is None else lev.bubble + 1
            entry["dew"] = 0 if lev.dew is None else lev.dew + 1
            entry["points"] = lev.points().tolist()
            out["levels"].append(entry)
        return out


def load_table(path: Union[str, Path]) -> Table:
    """Read a flash table from a JSON file of the bundled-example format;
    a ``ValueError`` names the file and the place of what it refuses."""
    name = os.fspath(path)
    with open(name, encoding="utf-8") as f:
        try:
            doc = json.load(f, object_pairs_hook=_object)
        except json.JSONDecodeError as exc:
            raise ValueError(f"{name}: not valid JSON: {exc}") from None
    return Table.from_dict(doc, where=str(name))


class _Packed:
    """A table's level columns in one block, laid out as the routine reads
    them (all temperatures, all enthalpies, all vapour fractions, all second
    fractions), and the arrays each level holds as views of it. While every
    level still holds those very arrays, the block is current (writing into
    a level's array writes into the block) and a call needs no packing."""
    __slots__ = ("block", "levels", "counts", "columns")

    def __init__(self, levels: List[Level]):
        counts = [len(lev) for lev in levels]
        total = sum(counts)
        block = np.zeros((4, max(total, 1)))
        start = 0
        for lev, n in zip(levels, counts):
            for c, col in enumerate(_COLUMNS):
                view = block[c, start:start + n]
                view[:] = np.asarray(getattr(lev, col), dtype=np.float64)
                setattr(lev, col, view)
            start += n
        self.block = block
        self.levels = tuple((lev, lev.temperature, lev.enthalpy, lev.vapour, lev.second)
                            for lev in levels)
        self.counts = counts
        base = block.ctypes.data
        row = block.strides[0]
        self.columns = (base, base + row, base + 2 * row, base + 3 * row)

    def current(self, levels) -> bool:
        if len(levels) != len(self.levels):
            return False
        for lev, (was, t, h, x, y) in zip(levels, self.levels):
            if (lev is not was or lev.temperature is not t or lev.enthalpy is not h
                    or lev.vapour is not x or lev.second is not y):
                return False
        return True


def _adopt(table: Table) -> Table:
    """Pack the levels of a table this module made itself."""
    table._packed = _Packed(table.levels)
    return table


@dataclass
class RefinedLevel:
    """The refined curve of one level, in ascending enthalpy order."""
    temperature: np.ndarray
    source: List[Optional[int]]     # 0-based input row of the level, None for new and reach points
    phase: List[PhaseClass]
    origin: List[Origin]
    level: Level = field(repr=False)

    def __len__(self) -> int:
        return len(self.source)

    @property
    def kept(self) -> List[int]:
        """Rows of the level's input points that the refined curve repeats."""
        return sorted(s for s in self.source if s is not None)

    @property
    def screened(self) -> List[int]:
        """Rows of the level's input points that the refinement dropped."""
        kept = set(self.kept)
        return [j for j in range(len(self.level)) if j not in kept]


_PHASES = {int(c): c for c in PhaseClass}
# One int64 buffer for NOUT, IOUT, KOUT and ISTAT, one double buffer for TOUT.
_NOUT, _IOUT, _KOUT, _ISTAT, _OUTS = 0, 5, 5 + MAX_OUTPUT, 5 + 2 * MAX_OUTPUT, 15 + 2 * MAX_OUTPUT


class Refinement:
    """What ``refine`` gives: ``levels`` (one ``RefinedLevel`` each),
    ``status``, ``table`` (the table as refined) and ``raw`` (the routine's
    outputs TOUT, NOUT, IOUT, KOUT, ISTAT as numpy arrays). The Python
    objects are made from the outputs when first asked for."""
    __slots__ = ("_tout", "_ints", "_levs", "_args", "_levels", "_status", "_table", "_raw")

    def __init__(self, tout, ints, levs, args):
        self._tout, self._ints, self._levs, self._args = tout, ints, levs, args
        self._levels = self._status = self._table = self._raw = None

    @property
    def raw(self) -> dict:
        if self._raw is None:
            ints = np.frombuffer(self._ints, dtype=np.int64)
            self._raw = {"TOUT": np.frombuffer(self._tout, dtype=np.float64),
                         "NOUT": ints[_NOUT:_IOUT], "IOUT": ints[_IOUT:_KOUT],
                         "KOUT": ints[_KOUT:_ISTAT], "ISTAT": ints[_ISTAT:_OUTS]}
        return self._raw

    @property
    def status(self) -> Status:
        if self._status is None:
            self._status = Status.from_codes(self._ints[_ISTAT:_OUTS])
        return self._status

    @property
    def table(self) -> Table:
        if self._table is None:
            target, lo, hi, codes, sec, name = self._args
            self._table = Table(levels=list(self._levs), target=target, window=(lo, hi),
                                phase_codes=codes, secondary=sec, name=name)
        return self._table

    @property
    def levels(self) -> List[RefinedLevel]:
        if self._levels is None:
            ints = self._ints
            tout = np.frombuffer(self._tout, dtype=np.float64)
            iout = ints[_IOUT:_KOUT]
            kout = ints[_KOUT:_ISTAT]
            results = []
            pos = off = 0
            for k, lev in enumerate(self._levs):
                n = ints[_NOUT + k]
                src, cls, org = [], [], []
                for i in range(pos, pos + n):
                    g = iout[i]
                    if g != 0:
                        src.append(g - off - 1)
                        org.append(Origin.INPUT)
                    else:
                        src.append(None)
                        org.append(Origin.REACH if i in (pos, pos + n - 1) else Origin.NEW)
                    cls.append(_PHASES[kout[i]])
                results.append(RefinedLevel(tout[pos:pos + n].copy(), src, cls, org, lev))
                pos += n
                off += len(lev)
            self._levels = results
        return self._levels

    def __repr__(self) -> str:
        return f"Refinement(levels={self.levels!r}, status={self.status!r})"


def _as_level(k: int, lev) -> Level:
    if isinstance(lev, Level):
        return lev
    if isinstance(lev, Mapping):
        return _json_level(lev, _Where("", f"level {k}"))
    return Level.from_points(lev, where=f"level {k}")


def _pair(name: str, value) -> Tuple[float, float]:
    try:
        a, b = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be two temperatures, not {value!r}") from None
    # Two plain floats other than NaN need no further check: the common case.
    if type(a) is float and type(b) is float and a == a and b == b:
        return a, b
    return _checks.real(f"{name}[1]", a), _checks.real(f"{name}[2]", b)


def _check_level(k: int, lev: Level) -> int:
    """The level's point count; refuses, numbering from 1, what the routine
    would not take."""
    cols = [getattr(lev, c) for c in _COLUMNS]
    for name, col in zip(_COLUMNS, cols):
        if not isinstance(col, np.ndarray) or col.dtype.kind not in "fiu":
            raise ValueError(f"level {k}: {name} must be a numpy array of numbers")
    n = cols[0].shape[0] if cols[0].ndim == 1 else -1
    for name, col in zip(_COLUMNS, cols):
        if col.shape != (n,):
            raise ValueError(f"level {k}: {name} must have {max(n, 0)} values, as temperature "
                             "has (one value per point)")
    if n > MAX_POINTS:
        raise ValueError(f"level {k}: {n} points; a level holds at most {MAX_POINTS}")
    for attr in ("bubble", "dew"):
        row = getattr(lev, attr)
        if row is not None:
            row = _checks.integer(f"level {k}: {attr}", row)
            if not 0 <= row < n:
                raise ValueError(f"level {k}: {attr} is row {row + 1}; a row of this level is "
                                 f"1 to {n}")
    return n


def _mark(row, n: int) -> int:
    """A checked 0-based row as the routine's 1-based one (0 = none)."""
    if row is None:
        return 0
    return int(row) + 1


_QQPTHXCURVE = None


def _entry():
    # A handle of its own, taking plain addresses: the checked call passes
    # the addresses of buffers it made, which need no conversion.
    global _QQPTHXCURVE
    from . import raw  # noqa: F401  (the library's own entry point, checked once)
    fn = load().core["QQPTHXCURVE"]
    fn.argtypes = [ctypes.c_void_p] * 15
    fn.restype = None
    _QQPTHXCURVE = fn
    return fn


_I64x19 = ctypes.c_int64 * 19
_F64x10 = ctypes.c_double * 10
_F64xOUT = ctypes.c_double * MAX_OUTPUT
_I64xOUTS = ctypes.c_int64 * _OUTS
_addressof = ctypes.addressof


def refine(levels, target: Optional[int] = None, window=None, *,
           phase_codes=None, secondary=None) -> Refinement:
    """Refine a coarse flash table.

    ``levels`` is a ``Table``, a dict of the JSON format (its ``target``,
    ``window``, ``phase_codes`` and ``secondary`` are used unless given here),
    or a sequence of up to five levels, each a ``Level``, a JSON-style level
    dict (1-based ``bubble``/``dew``) or an array of rows [T, H, x, y].
    ``target`` is the wanted number of points per level (0 to 24);
    ``window`` the main window (two temperatures); ``secondary`` the
    secondary window (its first value is also the reach target; 0 = none);
    ``phase_codes`` two phase-class codes, equal codes 1 or 5 marking a
    stream that stays liquid or vapour.
    """
    packed = None
    if isinstance(levels, Mapping):
        levels = Table.from_dict(levels)
    if isinstance(levels, Table):
        tab = levels
        target = tab.target if target is None else target
        window = tab.window if window is None else window
        phase_codes = tab.phase_codes if phase_codes is None else phase_codes
        secondary = tab.secondary if secondary is None else secondary
        levels = tab.levels
        name = tab.name
        packed = tab._packed
    else:
        name = ""
    if target is None or window is None:
        raise ValueError("target and window are required")

    # Scalars: the common types are checked here at once, anything else
    # through the general checks (which accept 16.0 for a count, say).
    if type(target) is not int or not 0 <= target <= MAX_POINTS:
        target = _checks.integer("target", target, 0, MAX_POINTS)
    lo, hi = _pair("window", window)
    s0, s1 = _pair("secondary", (0.0, 0.0) if secondary is None else secondary)
    codes = (1, 5) if phase_codes is None else phase_codes
    try:
        c3, c4 = codes
    except (TypeError, ValueError):
        raise ValueError(f"phase_codes must be two codes, not {codes!r}") from None
    if type(c3) is not int or type(c4) is not int or not (1 <= c3 <= 5 and 1 <= c4 <= 5):
        c3 = _checks.integer("phase_codes[1]", c3, 1, 5)
        c4 = _checks.integer("phase_codes[2]", c4, 1, 5)

    if isinstance(levels, (str, bytes)) or not isinstance(levels, Sequence):
        raise ValueError("levels must be a sequence of levels")
    nlev = len(levels)
    if nlev > MAX_LEVELS:
        raise ValueError(f"levels: {nlev} levels given; the routine takes at most {MAX_LEVELS}")

    ints = [nlev, target, c3, c4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    if packed is not None and packed.current(levels):
        levs = levels
        counts = packed.counts
        for k, lev in enumerate(levs):
            n = counts[k]
            b, d = lev.bubble, lev.dew
            if ((b is not None and (type(b) is not int or not 0 <= b < n))
                    or (d is not None and (type(d) is not int or not 0 <= d < n))):
                _check_level(k + 1, lev)
            ints[4 + k] = n
            ints[9 + k] = 0 if b is None else b + 1
            ints[14 + k] = 0 if d is None else d + 1
        columns = packed.columns
        keep = packed.block
    else:
        levs = [_as_level(k, lev) for k, lev in enumerate(levels, start=1)]
        for k, lev in enumerate(levs):
            n = _check_level(k + 1, lev)
            ints[4 + k] = n
            ints[9 + k] = _mark(lev.bubble, n)
            ints[14 + k] = _mark(lev.dew, n)
        total = sum(ints[4:9])
        keep = np.zeros((4, max(total, 1)))
        if total:
            for c, col in enumerate(_COLUMNS):
                np.concatenate([getattr(lev, col) for lev in levs], out=keep[c, :total],
                               casting="same_kind")
        base = keep.ctypes.data
        row = keep.strides[0]
        columns = (base, base + row, base + 2 * row, base + 3 * row)

    icl = _I64x19(*ints)
    twin = _F64x10(lo, hi, s0, 0.0, s1)
    tout = _F64xOUT()
    outs = _I64xOUTS()
    ai, ao = _addressof(icl), _addressof(outs)
    fn = _QQPTHXCURVE or _entry()
    t, h, x, y = columns
    fn(ai, _addressof(twin), ai + 32, ai + 72, ai + 112, None, t, h, x, y,
       _addressof(tout), ao, ao + 8 * _IOUT, ao + 8 * _KOUT, ao + 8 * _ISTAT)
    del keep
    return Refinement(tout, outs, levs, (target, lo, hi, (c3, c4), (s0, s1), name))
