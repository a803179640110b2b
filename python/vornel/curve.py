"""Curve refinement: ``QQPTHXCURVE`` behind a numpy interface.

A flash table is a few pressure levels, each a list of points (temperature,
enthalpy, vapour fraction, second fraction) with the level's bubble and dew
points marked. ``refine`` returns, per level, the temperatures at which the
host should evaluate the fluid next, where each one came from and its phase
class.

Row numbers are 0-based everywhere in Python (``Level.bubble``,
``RefinedLevel.source``); the JSON table format keeps its 1-based ``bubble``
and ``dew`` positions and is converted on reading and writing.
"""
from __future__ import annotations

import enum
import json
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional, Tuple, Union

import numpy as np

from . import _checks
from ._lib import CALL_LOCK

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
        fraction]; the last one or two columns may be left out (taken as 0)."""
        a = np.asarray(points, dtype=np.float64)
        if a.size == 0:
            a = a.reshape(0, 4)
        if a.ndim != 2 or not 2 <= a.shape[1] <= 4:
            raise ValueError(f"{where}: points must be rows of 2 to 4 values "
                             "(temperature, enthalpy, vapour, second)")
        cols = [a[:, i].copy() if i < a.shape[1] else np.zeros(a.shape[0])
                for i in range(4)]
        return cls(*cols, bubble=bubble, dew=dew, pressure=pressure)

    def __len__(self) -> int:
        return int(np.asarray(self.temperature).shape[0])

    def points(self) -> np.ndarray:
        return np.column_stack([self.temperature, self.enthalpy, self.vapour, self.second])


def _position(name: str, value) -> Optional[int]:
    """A 1-based JSON position (0 or absent = none) as a 0-based row."""
    if value is None:
        return None
    value = _checks.integer(name, value, 0)
    return None if value == 0 else value - 1


@dataclass
class Table:
    """A flash table in the bundled-example JSON format."""
    levels: List[Level]
    target: int
    window: Tuple[float, float]
    phase_codes: Tuple[int, int] = (1, 5)
    secondary: Tuple[float, float] = (0.0, 0.0)
    name: str = ""

    @classmethod
    def from_dict(cls, d: Mapping) -> "Table":
        for key in ("levels", "target", "window"):
            if key not in d:
                raise ValueError(f"flash table has no {key!r}")
        levels = []
        for k, lev in enumerate(d["levels"], start=1):
            where = f"levels[{k}]"
            if not isinstance(lev, Mapping) or "points" not in lev:
                raise ValueError(f"{where} must be an object with 'points'")
            levels.append(Level.from_points(
                lev["points"], _position(f"{where}.bubble", lev.get("bubble")),
                _position(f"{where}.dew", lev.get("dew")), lev.get("pressure"),
                where=where))
        return cls(levels=levels, target=d["target"],
                   window=tuple(d["window"]),
                   phase_codes=tuple(d.get("phase_codes", (1, 5))),
                   secondary=tuple(d.get("secondary", (0.0, 0.0))),
                   name=str(d.get("name", "")))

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
    """Read a flash table from a JSON file of the bundled-example format."""
    with open(path, encoding="utf-8") as f:
        return Table.from_dict(json.load(f))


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


@dataclass
class Refinement:
    levels: List[RefinedLevel]
    status: Status
    table: Table = field(repr=False)
    raw: dict = field(repr=False, default_factory=dict)  # TOUT, NOUT, IOUT, KOUT, ISTAT


def _as_level(k: int, lev) -> Level:
    if isinstance(lev, Level):
        return lev
    if isinstance(lev, Mapping):
        where = f"levels[{k}]"
        if "points" not in lev:
            raise ValueError(f"{where} has no 'points'")
        return Level.from_points(lev["points"],
                                 _position(f"{where}.bubble", lev.get("bubble")),
                                 _position(f"{where}.dew", lev.get("dew")),
                                 lev.get("pressure"), where=where)
    return Level.from_points(lev, where=f"levels[{k}]")


def _pair(name: str, value) -> Tuple[float, float]:
    try:
        a, b = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be two temperatures, not {value!r}") from None
    return _checks.real(f"{name}[0]", a), _checks.real(f"{name}[1]", b)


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
    from . import raw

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
    else:
        name = ""
    if target is None or window is None:
        raise ValueError("target and window are required")
    if isinstance(levels, (str, bytes)) or not isinstance(levels, Sequence):
        raise ValueError("levels must be a sequence of levels")
    if len(levels) > MAX_LEVELS:
        raise ValueError(f"levels: {len(levels)} levels given, at most {MAX_LEVELS}")
    levs = [_as_level(k, lev) for k, lev in enumerate(levels, start=1)]

    target = _checks.integer("target", target, 0, MAX_POINTS)
    lo, hi = _pair("window", window)
    sec = _pair("secondary", (0.0, 0.0) if secondary is None else secondary)
    codes = (1, 5) if phase_codes is None else phase_codes
    try:
        c3, c4 = codes
    except (TypeError, ValueError):
        raise ValueError(f"phase_codes must be two codes, not {codes!r}") from None
    c3 = _checks.integer("phase_codes[0]", c3, 1, 5)
    c4 = _checks.integer("phase_codes[1]", c4, 1, 5)

    for k, lev in enumerate(levs, start=1):
        n = len(lev)
        for col in ("enthalpy", "vapour", "second"):
            if np.asarray(getattr(lev, col)).shape != (n,):
                raise ValueError(f"levels[{k}].{col} must have {n} values")
        if n > MAX_POINTS:
            raise ValueError(f"levels[{k}]: {n} points, at most {MAX_POINTS}")
        for attr in ("bubble", "dew"):
            row = getattr(lev, attr)
            if row is not None:
                row = _checks.integer(f"levels[{k}].{attr}", row)
                if not 0 <= row < n:
                    raise ValueError(f"levels[{k}].{attr} = {row} is outside the "
                                     f"level's rows 0..{n - 1}")

    nlev = len(levs)
    ictl = np.array([nlev, target, c3, c4], dtype=np.int64)
    twin = np.zeros(10, dtype=np.float64)
    twin[0], twin[1], twin[2], twin[4] = lo, hi, sec[0], sec[1]
    npts = np.array([len(l) for l in levs] or [0], dtype=np.int64)
    ibub = np.array([0 if l.bubble is None else l.bubble + 1 for l in levs] or [0], dtype=np.int64)
    idew = np.array([0 if l.dew is None else l.dew + 1 for l in levs] or [0], dtype=np.int64)

    def packed(col):
        parts = [np.asarray(getattr(l, col), dtype=np.float64) for l in levs]
        a = np.concatenate(parts) if parts else np.zeros(0)
        return np.ascontiguousarray(a if a.size else np.zeros(1))

    tin, hin, xin, yin = (packed(c) for c in ("temperature", "enthalpy", "vapour", "second"))
    tout = np.empty(MAX_OUTPUT, dtype=np.float64)
    nout = np.empty(MAX_LEVELS, dtype=np.int64)
    iout = np.empty(MAX_OUTPUT, dtype=np.int64)
    kout = np.empty(MAX_OUTPUT, dtype=np.int64)
    istat = np.empty(10, dtype=np.int64)
    p = raw.ptr
    with CALL_LOCK:
        raw.QQPTHXCURVE(p(ictl), p(twin), p(npts), p(ibub), p(idew), None,
                        p(tin), p(hin), p(xin), p(yin),
                        p(tout), p(nout), p(iout), p(kout), p(istat))

    results = []
    pos = 0
    off = 0
    for k, lev in enumerate(levs):
        n = int(nout[k])
        t = tout[pos:pos + n].copy()
        src, cls, org = [], [], []
        for i in range(n):
            g = int(iout[pos + i])
            if g != 0:
                src.append(g - off - 1)
                org.append(Origin.INPUT)
            else:
                src.append(None)
                org.append(Origin.REACH if i in (0, n - 1) else Origin.NEW)
            cls.append(PhaseClass(int(kout[pos + i])))
        results.append(RefinedLevel(t, src, cls, org, lev))
        pos += n
        off += len(lev)

    table = Table(levels=levs, target=target, window=(lo, hi),
                  phase_codes=(c3, c4), secondary=sec, name=name)
    rawout = {"TOUT": tout, "NOUT": nout, "IOUT": iout, "KOUT": kout, "ISTAT": istat}
    return Refinement(results, Status.from_codes(istat), table, rawout)
