"""Curve refinement: ``QQPTHXCURVE`` behind a numpy interface (the table
itself is ``_table``'s, the JSON format ``_jsontable``'s).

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
import functools
import math
import operator
import struct
import warnings
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

import numpy as np

from . import _checks, _words
from ._jsontable import (level_from_json, load_table, table_from_dict, table_from_json,
                         table_to_dict)
from ._lib import load
from ._table import (COLUMNS, MAX_LEVELS, MAX_OUTPUT, MAX_POINTS, UNDEFINED, Level, Table)

__all__ = ["PhaseClass", "Origin", "Coverage", "SecondSize", "Status", "Level", "Table",
           "RefinedLevel", "Refinement", "TableWarning", "refine", "load_table",
           "table_from_dict", "table_to_dict", "MAX_LEVELS", "MAX_POINTS",
           "MAX_OUTPUT", "UNDEFINED"]


class TableWarning(UserWarning):
    """A flash table that contradicts itself, or whose status codes cannot be
    read as worded: a bubble row above the dew row in enthalpy, rows that
    repeat one another exactly, no levels, a level that yields no point.
    ``refine`` warns with it, once per note, and keeps the note in
    ``Refinement.notes``; ``warnings.simplefilter("error", vornel.TableWarning)``
    makes it an error."""


class PhaseClass(enum.IntEnum):
    """Phase class of a refined point (``KOUT``) and of a stream's codes.

    Attributes
    ----------
    LIQUID, BUBBLE, TWO_PHASE, DEW, VAPOUR : int
        The codes 1 to 5: liquid, bubble point, two-phase, dew point, vapour.
    """
    LIQUID = 1
    BUBBLE = 2
    TWO_PHASE = 3
    DEW = 4
    VAPOUR = 5


class Origin(enum.Enum):
    """Where a refined point comes from.

    Attributes
    ----------
    INPUT
        It repeats an input point; its row is in ``RefinedLevel.source``.
    NEW
        It is placed inside an interval of the working curve.
    REACH
        It extends the curve below its first or above its last point.
    """
    INPUT = "input"   # repeats an input point (its row is in ``source``)
    NEW = "new"       # placed inside an interval of the working curve
    REACH = "reach"   # extends the curve below its first or above its last point


class Coverage(enum.IntEnum):
    """How many levels show a feature (``ISTAT(1)``, ``ISTAT(2)``).

    Attributes
    ----------
    NONE, EVERY, SOME : int
        No level (0), every level (1), some levels but not all (2).
    """
    NONE = 0
    EVERY = 1
    SOME = 2


class SecondSize(enum.IntEnum):
    """Size of the second fraction, a mass fraction in kg/kg (``ISTAT(3)``).

    Attributes
    ----------
    PARTIAL : int
        0: some input row above 0.005 kg/kg, but not every level has a
        second fraction above 1e-6 kg/kg.
    SIGNIFICANT : int
        1: some input row above 0.005 kg/kg, and every level has one above
        1e-6 kg/kg.
    NEGLIGIBLE : int
        2: no input row above 0.005 kg/kg (none at all included).

    ``Status.meanings`` gives each code in the tool's words.
    """
    PARTIAL = 0
    SIGNIFICANT = 1
    NEGLIGIBLE = 2


# The words of each status code, as the tool and the C++ layer give them.
_MEANING_KEYS = (
    ("phase_change_none", "phase_change_every", "phase_change_some"),
    ("second_fraction_none", "second_fraction_every", "second_fraction_some"),
    ("size_partial", "size_significant", "size_negligible"),
)


@dataclass(frozen=True)
class Status:
    """The decoded status array of a call.

    Attributes
    ----------
    phase_change : Coverage
        Which levels show a phase change (``ISTAT(1)``).
    second_fraction : Coverage
        Which levels carry a second fraction above 1e-6 kg/kg in some row
        (``ISTAT(2)``).
    second_size : SecondSize
        How large the second fraction is (``ISTAT(3)``).
    codes : tuple of int
        All ten raw ``ISTAT`` values.
    """
    phase_change: Coverage
    second_fraction: Coverage
    second_size: SecondSize
    codes: Tuple[int, ...]

    @property
    def meanings(self) -> Tuple[str, str, str]:
        """The three codes in words, as ``vornel curve`` prints them (and
        gives as ``"meaning"`` in its JSON), e.g. ``"every level shows a
        phase change"``."""
        return tuple(_words.WORDS[keys[int(code)]] for keys, code in
                     zip(_MEANING_KEYS, (self.phase_change, self.second_fraction,
                                         self.second_size)))

    @classmethod
    def from_codes(cls, codes) -> "Status":
        """The status of the raw ``ISTAT`` values.

        Parameters
        ----------
        codes : sequence of int
            The ten values of ``ISTAT``.

        Returns
        -------
        Status

        Raises
        ------
        ValueError
            When one of the first three is no code of its kind.
        """
        codes = tuple(int(c) for c in codes)
        return cls(Coverage(codes[0]), Coverage(codes[1]), SecondSize(codes[2]), codes)


@dataclass
class RefinedLevel:
    """The refined curve of one level, in ascending enthalpy order.

    Attributes
    ----------
    temperature : numpy.ndarray
        The temperatures of the refined points, in K.
    source : list of int or None
        Per point the 0-based input row of the level it repeats; None for
        new and reach points.
    phase : list of PhaseClass
        Per point its phase class.
    origin : list of Origin
        Per point where it comes from.
    level : Level
        The flash level refined.
    pressure : float or None
        The flash level's pressure; None where the table gave none.
    kept : list of int
        Rows of the level's input points that the refined curve repeats.
    screened : list of int
        Rows of the level's input points that the refinement dropped.
    """
    temperature: np.ndarray
    source: List[Optional[int]]     # 0-based input row of the level, None for new and reach points
    phase: List[PhaseClass]
    origin: List[Origin]
    level: Level = field(repr=False)
    pressure: Optional[float] = None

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


class _Control(ctypes.Structure):
    """The routine's integer inputs of one call, side by side: one buffer,
    filled in one step from a packed list of 19 integers."""
    _fields_ = [("ICTL", ctypes.c_int64 * 4), ("NPTS", ctypes.c_int64 * MAX_LEVELS),
                ("IBUB", ctypes.c_int64 * MAX_LEVELS), ("IDEW", ctypes.c_int64 * MAX_LEVELS)]


class _Window(ctypes.Structure):
    _fields_ = [("TWIN", ctypes.c_double * 10)]


class _Outputs(ctypes.Structure):
    """The routine's outputs of one call, side by side."""
    _fields_ = [("TOUT", ctypes.c_double * MAX_OUTPUT), ("NOUT", ctypes.c_int64 * MAX_LEVELS),
                ("IOUT", ctypes.c_int64 * MAX_OUTPUT), ("KOUT", ctypes.c_int64 * MAX_OUTPUT),
                ("ISTAT", ctypes.c_int64 * 10)]


# Filling a structure from packed bytes is several times faster than
# building a ctypes array from the values one by one.
_CONTROL = struct.Struct("=19q")
_WINDOW = struct.Struct("=10d")
assert ctypes.sizeof(_Control) == _CONTROL.size and ctypes.sizeof(_Window) == _WINDOW.size
_NPTS, _IBUB, _IDEW = _Control.NPTS.offset, _Control.IBUB.offset, _Control.IDEW.offset
_NOUT, _IOUT, _KOUT, _ISTAT = (_Outputs.NOUT.offset, _Outputs.IOUT.offset,
                               _Outputs.KOUT.offset, _Outputs.ISTAT.offset)


def _rows_text(rows) -> str:
    return ("row " if len(rows) == 1 else "rows ") + ", ".join(str(r) for r in rows)


def _usable(t: float) -> bool:
    return 0.1 <= t <= 1.0e30


@functools.lru_cache(maxsize=64)
def _level_ends(counts):
    """For a block of levels of these point counts: the pairs of adjacent
    rows that span two levels, as a mask with the byte of each such pair set
    to 1 (pair i is rows i and i + 1 of the block), and the mask of every
    pair."""
    total = sum(counts)
    ends = off = 0
    for n in counts:
        off += n
        if 0 < off < total:
            ends |= 1 << (8 * (off - 1))
    return ends, int.from_bytes(b"\x01" * max(total - 1, 0), "little")


def _contradictions(levs, counts, ints, keep, total, nout, packed=None):
    """The notes of a table that contradicts itself or of status codes that
    cannot be read as worded, as (level from 1, or 0, text). Every call
    makes them, from the block passed to the routine (``keep``, ``total``
    rows: a table's own, one column a row, or this call's, the columns one
    after the other) and its control integers (``ints``). The common table
    costs one comparison over the block: where every level's enthalpies
    rise strictly from row to row, no two rows of a level can repeat one
    another, and a bubble row lies above the dew row exactly where it comes
    after it (where they all fall, exactly where it comes before it). Any
    other table is looked at row by row. A table's ``packed``
    block holds the views and the mask the comparison needs."""
    if not levs:
        return [(0, _words.WORDS["no_levels"])]
    nlev = len(levs)
    if packed is None:
        h = keep[1, :total] if keep.ndim == 2 else keep[total:2 * total]
        rises = (h[1:], h[:-1])
        ends, every = _level_ends(tuple(counts))
    else:
        rises = packed.rises
        if packed.ends is None:
            packed.ends = _level_ends(tuple(counts))
        ends, every = packed.ends
    after, before = rises
    bubbles, dews = ints[9:9 + nlev], ints[14:14 + nlev]
    if ((_from_bytes(_greater(after, before).tobytes(), "little") | ends) == every
            and not any(map(_gt, bubbles, dews))
            or (_from_bytes(_greater(before, after).tobytes(), "little") | ends) == every
            and not any(map(_lt, bubbles, dews))):
        if 0 not in nout[:nlev]:
            return ()
        return [(k, _words.WORDS["no_points"]) for k in range(1, nlev + 1) if nout[k - 1] == 0]
    if keep.ndim == 2:
        t, h = keep[0, :total], keep[1, :total]
    else:
        t, h = keep[:total], keep[total:2 * total]
    return _contradictions_of_rows(levs, counts, t.tolist(), h.tolist(), nout)


def _contradictions_of_rows(levs, counts, t_all, h_all, nout):
    """``_contradictions`` row by row, from the table's temperatures and
    enthalpies in one piece (``t_all``, ``h_all``, as lists)."""
    out = []
    # Rows can repeat one another only where a temperature and enthalpy do.
    repeats = len(set(zip(t_all, h_all))) < len(t_all)
    off = 0
    for k, lev in enumerate(levs, start=1):
        n = counts[k - 1]
        if repeats:
            rows = list(zip(lev.temperature.tolist(), lev.enthalpy.tolist(),
                            lev.vapour.tolist(), lev.second.tolist()))
            if len(set(rows)) < n:
                seen = {}
                for r in rows:
                    seen[r] = seen.get(r, 0) + 1
                repeated = [j + 1 for j, r in enumerate(rows) if seen[r] > 1]
                out.append((k, f"{_rows_text(repeated)} {_words.WORDS['repeated_rows']}"))
        b, d = lev.bubble, lev.dew
        if b is not None and d is not None and h_all[off + b] > h_all[off + d]:
            out.append((k, _words.fill("bubble_above_dew", b=b + 1, d=d + 1)))
        if nout[k - 1] == 0:
            out.append((k, _words.WORDS["no_points"]))
        off += n
    return out


def _window_notes(levs, lo, hi):
    """The notes of the window's effect, as (level from 1, or 0, text): the
    rows its closeness thresholds screen, and a window far wider than the
    table's temperatures. The thresholds are the routine's."""
    a = UNDEFINED if lo > 1.0e30 else lo
    b = UNDEFINED if hi > 1.0e30 else hi
    low, high = (a, b) if a < b else (b, a)
    mid = (low + high) * 0.5
    tlo = low if low < mid - 1.0 else mid - 1.0
    thi = high if high > mid + 1.0 else mid + 1.0
    span = thi - tlo
    cols = [(lev.temperature.tolist(), lev.enthalpy.tolist()) for lev in levs]
    hmin, hmax = 1.0e20, -1.0e20
    temps = []
    for ts, hs in cols:
        for t, h in zip(ts, hs):
            if tlo - 0.001 < t < thi + 0.001:
                # In the routine's order of operands, NaN included.
                hmin = hmin if hmin < h else h
                hmax = hmax if hmax > h else h
            if _usable(t):
                temps.append(t)
    hscale = hmax - hmin if hmax - hmin > 100.0 * span else 100.0 * span
    dtclose = 0.01 * span if 0.01 * span > 0.1 else 0.1
    dhclose = 0.01 * hscale
    notes = []
    if temps:
        tmin, tmax = min(temps), max(temps)
        if span > 10.0 * (tmax - tmin if tmax - tmin > 10.0 else 10.0):
            notes.append((0, _words.WORDS["wide_window"].replace("{lo}", _checks.exact(tmin))
                          .replace("{hi}", _checks.exact(tmax))))
    for k, (lev, (ts, hs)) in enumerate(zip(levs, cols), start=1):
        b, d = lev.bubble, lev.dew
        tb, hb = (ts[b], hs[b]) if b is not None else (0.0, 1.0e20)
        td, hd = (ts[d], hs[d]) if d is not None else (0.0, 1.0e20)
        close = [j + 1 for j, (t, h) in enumerate(zip(ts, hs))
                 if j != b and j != d and _usable(t)
                 and ((abs(t - tb) < dtclose and abs(h - hb) < dhclose)
                      or (abs(t - td) < dtclose and abs(h - hd) < dhclose))]
        if close:
            text = (_words.WORDS["close_rows"].replace("{dt}", _checks.exact(dtclose))
                    .replace("{dh}", _checks.exact(dhclose)).replace("{span}", _checks.exact(span)))
            notes.append((k, f"{_rows_text(close)} {text}"))
    return notes


class Refinement:
    """What ``refine`` gives. The Python objects are made from the routine's
    outputs when first asked for.

    Attributes
    ----------
    levels : list of RefinedLevel
        One per level of the table.
    status : Status
        The decoded status array.
    table : Table
        The table as refined, with the settings of the call.
    raw : dict of numpy.ndarray
        The routine's outputs ``TOUT``, ``NOUT``, ``IOUT``, ``KOUT`` and
        ``ISTAT``.
    notes : list of str
        What the output means where the table or the window would mislead.
    """
    __slots__ = ("_outs", "_levs", "_args", "_levels", "_status", "_table", "_raw",
                 "_contra", "_notes")

    def __init__(self, outs: _Outputs, levs, args, contra=()):
        self._outs, self._levs, self._args = outs, levs, args
        self._levels = self._status = self._table = self._raw = self._notes = None
        self._contra = contra

    @property
    def notes(self) -> List[str]:
        """What the output means where the table or the window would
        mislead, as the tool's ``note:`` lines and the C++ layer's notes say
        it ("level 1: rows 3, 4 screened as near the bubble or dew point:
        ..."): the table's notes first, then level by level, each level's
        window note before the others."""
        if self._notes is None:
            lo, hi = self._args[1], self._args[2]
            window = _window_notes(self._levs, lo, hi) if self._levs else []
            every = [n for n in window if n[0] == 0] + [n for n in self._contra if n[0] == 0]
            for k in range(1, len(self._levs) + 1):
                every += [n for n in window if n[0] == k] + [n for n in self._contra if n[0] == k]
            self._notes = [text if k == 0 else f"level {k}: {text}" for k, text in every]
        return self._notes

    @property
    def raw(self) -> dict:
        if self._raw is None:
            o = self._outs
            self._raw = {k: np.ctypeslib.as_array(getattr(o, k))
                         for k in ("TOUT", "NOUT", "IOUT", "KOUT", "ISTAT")}
        return self._raw

    @property
    def status(self) -> Status:
        if self._status is None:
            self._status = Status.from_codes(self._outs.ISTAT)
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
            o = self._outs
            tout = np.ctypeslib.as_array(o.TOUT)
            nout, iout, kout = o.NOUT[:], o.IOUT[:], o.KOUT[:]
            results = []
            pos = off = 0
            for k, lev in enumerate(self._levs):
                n = nout[k]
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
                results.append(RefinedLevel(tout[pos:pos + n].copy(), src, cls, org, lev,
                                            lev.pressure))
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
        return level_from_json(lev, f"level {k}")
    return Level.from_points(lev, where=f"level {k}")


def _pair(name: str, value, why: str) -> Tuple[float, float]:
    try:
        a, b = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be two temperatures, got {_checks.type_word(value)}") \
            from None
    # Two plain finite floats need no further check: the common case.
    if type(a) is float and type(b) is float and _isfinite(a) and _isfinite(b):
        return a, b
    return _checks.finite(f"{name}[1]", a, why), _checks.finite(f"{name}[2]", b, why)


_ARRAY = np.ndarray
_isfinite = math.isfinite
_greater = np.greater
_gt, _lt = operator.gt, operator.lt
_from_bytes = int.from_bytes


def _check_level(k: int, lev: Level) -> int:
    """The level's point count; refuses, numbering from 1, what the routine
    would not take."""
    t, h, x, y = lev.temperature, lev.enthalpy, lev.vapour, lev.second
    # The common level at once: four plain 1-d arrays of numbers, of one
    # length within the limit, plain int rows inside it.
    if type(t) is _ARRAY and type(h) is _ARRAY and type(x) is _ARRAY and type(y) is _ARRAY:
        shape = t.shape
        if (len(shape) == 1 and shape == h.shape == x.shape == y.shape
                and shape[0] <= MAX_POINTS and t.dtype.kind in "fiu" and h.dtype.kind in "fiu"
                and x.dtype.kind in "fiu" and y.dtype.kind in "fiu"):
            n = shape[0]
            b, d = lev.bubble, lev.dew
            if ((b is None or (type(b) is int and 0 <= b < n))
                    and (d is None or (type(d) is int and 0 <= d < n))):
                return n
    cols = [t, h, x, y]
    for name, col in zip(COLUMNS, cols):
        if isinstance(col, np.ma.MaskedArray):
            raise ValueError(f"level {k}: {name} is a masked array; refine takes every row of "
                             "a level: drop the masked rows (or fill them) first")
        if not isinstance(col, np.ndarray) or col.dtype.kind not in "fiu":
            raise ValueError(f"level {k}: {name} must be a numpy array of numbers")
    n = cols[0].shape[0] if cols[0].ndim == 1 else -1
    for name, col in zip(COLUMNS, cols):
        if col.shape != (n,):
            raise ValueError(f"level {k}: {name} must have {max(n, 0)} values, as temperature "
                             "has (one value per point)")
    if n > MAX_POINTS:
        raise ValueError(f"level {k}: the level has {n} points; {_words.POINTS}")
    for attr in ("bubble", "dew"):
        row = getattr(lev, attr)
        if row is not None:
            # 0-based here: row 1 is 0, and None is none.
            row = _checks.whole(f"level {k}: {attr}", row)
            if not 0 <= row < n:
                raise ValueError(f"level {k}: {attr} is row {row + 1}; "
                                 f"{_words.rows(n, zero_none=False)}")
    return n


def _mark(row) -> int:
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


_addressof = ctypes.addressof


def _name(name) -> str:
    # The name the table gives the stream; the common names pass at once.
    if type(name) is str and (not name or (len(name) <= 40 and name.isascii()
                                           and name.isprintable())):
        return name
    return _checks.stream_name("name", name)


def refine(table=None, target: Optional[int] = None, window=None, *,
           phase_codes=None, secondary=None, levels=None) -> Refinement:
    """Refine a coarse flash table: ``QQPTHXCURVE``.

    Parameters
    ----------
    table : Table, Mapping or sequence of levels
        A ``Table``, a dict of the JSON format (its ``target``, ``window``,
        ``phase_codes`` and ``secondary`` are used unless given here), or a
        sequence of up to five levels, each a ``Level``, a JSON-style level
        dict (1-based ``bubble``/``dew``) or an array of rows [T, H, x, y]
        (the last one or two columns may be left out).
    target : int, optional
        The wanted number of points per level, 0 to 24.
    window : pair of float, optional
        The main window, two temperatures in K (above 1e30: not supplied).
    phase_codes : pair of int, optional
        The stream's two phase-class codes, 1 to 5; equal codes 1 or 5 mark
        a stream that stays liquid or vapour.
    secondary : pair of float, optional
        The secondary window; its first value is also the reach target
        (0: none). (0, 0) when neither given nor in the table.
    levels : optional
        Deprecated name of ``table``.

    ``target``, ``window`` and ``phase_codes`` are required: from the table,
    or given here. The caller's levels and arrays are read, never replaced
    or written.

    Returns
    -------
    Refinement
        Per level the refined points (temperature, source row, phase class,
        origin) and the decoded status.

    Raises
    ------
    ValueError
        For any input the routine would refuse or take as something else,
        naming it and the limit, levels and rows counted from 1.
    TypeError
        When no table is given, or it is given both as ``table`` and as
        ``levels``.
    """
    if levels is not None:
        if table is not None:
            raise TypeError("refine() takes the table once: as table, not also as levels")
        warnings.warn("refine(levels=...) is deprecated; pass the table first or as table=",
                      DeprecationWarning, stacklevel=2)
        table = levels
    elif table is None:
        raise TypeError("refine() needs the table: a Table, a dict of the JSON format or a "
                        "sequence of levels")
    levels = table
    packed = None
    if type(levels) is not Table and isinstance(levels, Mapping):
        levels = table_from_json(levels)
    if isinstance(levels, Table):
        tab = levels
        target = tab.target if target is None else target
        window = tab.window if window is None else window
        phase_codes = tab.phase_codes if phase_codes is None else phase_codes
        secondary = tab.secondary if secondary is None else secondary
        levels = tab.levels
        name = _name(tab.name)
        packed = tab._packed
    else:
        name = ""
    missing = [n for n, v in (("target", target), ("window", window),
                              ("phase_codes", phase_codes)) if v is None]
    if missing:
        raise ValueError(f"{', '.join(missing)}: required, from the table or as an argument")

    # Scalars: the common types are checked here at once, anything else
    # through the general checks (which accept 16.0 for a count, say).
    if type(target) is not int or not 0 <= target <= MAX_POINTS:
        target = _checks.whole("target", target, 0, MAX_POINTS, _words.TARGET)
    lo, hi = _pair("window", window, _words.WINDOW)
    s0, s1 = _pair("secondary", (0.0, 0.0) if secondary is None else secondary, _words.WINDOW)
    try:
        c3, c4 = phase_codes
    except (TypeError, ValueError):
        raise ValueError("phase_codes must be two codes, got "
                         f"{_checks.type_word(phase_codes)}") from None
    if type(c3) is not int or type(c4) is not int or not (1 <= c3 <= 5 and 1 <= c4 <= 5):
        c3 = _checks.whole("phase_codes[1]", c3, 1, 5, _words.PHASE_CLASS)
        c4 = _checks.whole("phase_codes[2]", c4, 1, 5, _words.PHASE_CLASS)

    if type(levels) is not list and (isinstance(levels, (str, bytes))
                                     or not isinstance(levels, Sequence)):
        raise ValueError(f"levels must be a sequence of levels, got {_checks.type_word(levels)}")
    nlev = len(levels)
    if nlev > MAX_LEVELS:
        raise ValueError(f"levels has {nlev} levels; {_words.LEVELS}")

    ints = [nlev, target, c3, c4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    if packed is not None and packed.current(levels):
        # The table's own block, current: only the rows need a look.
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
        total = sum(counts[:nlev])
        counts = counts[:nlev]
    else:
        levs = [_as_level(k, lev) for k, lev in enumerate(levels, start=1)]
        for k, lev in enumerate(levs):
            ints[4 + k] = _check_level(k + 1, lev)
            ints[9 + k] = _mark(lev.bubble)
            ints[14 + k] = _mark(lev.dew)
        total = sum(ints[4:9])
        # A block of this call's own, copied from the levels' arrays in one
        # step: all temperatures, then all enthalpies, vapour and second
        # fractions, as the routine reads them.
        if total:
            keep = np.concatenate([lev.temperature for lev in levs] +
                                  [lev.enthalpy for lev in levs] +
                                  [lev.vapour for lev in levs] +
                                  [lev.second for lev in levs], dtype=np.float64)
        else:
            keep = np.zeros(1)
        base = keep.ctypes.data
        row = 8 * total
        columns = (base, base + row, base + 2 * row, base + 3 * row)
        packed = None
        counts = ints[4:4 + nlev]

    control = _Control.from_buffer_copy(_CONTROL.pack(*ints))
    twin = _Window.from_buffer_copy(_WINDOW.pack(lo, hi, s0, 0.0, s1, 0.0, 0.0, 0.0, 0.0, 0.0))
    outs = _Outputs()
    ai, ao = _addressof(control), _addressof(outs)
    fn = _QQPTHXCURVE or _entry()
    t, h, x, y = columns
    fn(ai, _addressof(twin), ai + _NPTS, ai + _IBUB, ai + _IDEW, None, t, h, x, y,
       ao, ao + _NOUT, ao + _IOUT, ao + _KOUT, ao + _ISTAT)
    contra = _contradictions(levs, counts, ints, keep, total, outs.NOUT, packed)
    del keep
    for k, text in contra:
        warnings.warn(TableWarning(text if k == 0 else f"level {k}: {text}"), stacklevel=2)
    return Refinement(outs, levs, (target, lo, hi, (c3, c4), (s0, s1), name), contra)
