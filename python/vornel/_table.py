"""The flash table of one stream as the package holds it: ``Level`` and
``Table``. They know no file format: the JSON format is ``_jsontable``'s,
which reads tables into these classes and writes them out, and the call
is ``curve.refine``'s.

Python arrays and attributes are 0-based (``Level.bubble``); what is
printed or said in a message counts levels, points and rows from 1, as the
JSON table format and the ``vornel`` tool do.
"""
from __future__ import annotations

import numbers
from collections.abc import Sequence
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

import numpy as np

from . import _checks

MAX_LEVELS = 5
MAX_POINTS = 24
MAX_OUTPUT = 120
UNDEFINED = 1.0e-20

COLUMNS = ("temperature", "enthalpy", "vapour", "second")
COLUMN_WORDS = ("temperature", "enthalpy", "vapour fraction", "second fraction")

_MASKED = ("a masked array; refine takes every row of a level: drop the masked rows "
           "(or fill them) first")


@dataclass
class Level:
    """One pressure level of a flash table (rows 0-based).

    Attributes
    ----------
    temperature, enthalpy, vapour, second : numpy.ndarray
        The columns of the level's points: temperature in K, enthalpy in
        J/kg, vapour fraction and second fraction; one value per point.
    bubble, dew : int or None
        The 0-based rows of the bubble and dew points, None for none.
    pressure : float or None
        The level's pressure, for the messages and plots; not passed to the
        routine.
    """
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
        """A level from rows of [temperature, enthalpy, vapour fraction, second
        fraction].

        Parameters
        ----------
        points : array_like
            Rows of 2 to 4 numbers; the last one or two columns may be left out
            (taken as 0). The level's arrays are its own: ``points`` is copied,
            never kept.
        bubble, dew : int, optional
            The 0-based rows of the bubble and dew points.
        pressure : float, optional
            The level's pressure.
        where : str, optional
            The level's place in the messages.

        Returns
        -------
        Level

        Raises
        ------
        ValueError
            For text, booleans, masked values and rows of different lengths,
            naming the point (from 1).
        """
        if isinstance(points, np.ma.MaskedArray):
            raise ValueError(f"{where}: points is {_MASKED}")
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
                    v = _checks.scalar(v)
                    if (isinstance(v, (bool, np.bool_, np.ma.MaskedArray))
                            or not isinstance(v, numbers.Real)):
                        raise ValueError(f"{where}, point {j}: {COLUMN_WORDS[min(c, 3)]} "
                                         f"must be a number, got {_checks.type_word(v)}")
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
        """The level's points as rows.

        Returns
        -------
        numpy.ndarray
            One row [temperature, enthalpy, vapour, second] per point.
        """
        return np.column_stack([self.temperature, self.enthalpy, self.vapour, self.second])


class Packed:
    """The level columns of a table that the JSON reader made, in one block
    laid out as the routine reads them (all temperatures, all enthalpies,
    all vapour fractions, all second fractions). The reader gave each level
    views of this block as its arrays from the start, so while every level
    still holds those very arrays the block is current (writing into a
    level's array writes into the block) and a call needs no packing. A
    level given other arrays since is packed afresh by each call; its
    arrays are never replaced or written."""
    __slots__ = ("block", "levels", "counts", "columns", "rises", "ends")

    def __init__(self, block: np.ndarray, levels: List[Level]):
        self.block = block
        self.levels = tuple((lev, lev.temperature, lev.enthalpy, lev.vapour, lev.second)
                            for lev in levels)
        self.counts = [len(lev) for lev in levels]
        base = block.ctypes.data
        row = block.strides[0]
        self.columns = tuple(base + c * row for c in range(4))
        # The enthalpies' adjacent rows (each row and the one before it), as
        # views of the block, for the call's checks of the table.
        h = block[1, :sum(self.counts)]
        self.rises = (h[1:], h[:-1])
        self.ends = None    # the call's mask of the pairs that span two levels, once made

    def __reduce__(self):
        # A copy or a pickle of a table holds copies of the arrays, which are
        # no views of this block: the copy goes without one (and is packed
        # by each call), rather than with addresses into memory not its own.
        return (type(None), ())

    def current(self, levels) -> bool:
        if len(levels) != len(self.levels):
            return False
        for lev, (was, t, h, x, y) in zip(levels, self.levels):
            if (lev is not was or lev.temperature is not t or lev.enthalpy is not h
                    or lev.vapour is not x or lev.second is not y):
                return False
        return True


@dataclass
class Table:
    """A flash table: the levels of one stream and the settings of a call.

    ``phase_codes`` has no default: the two codes say whether the stream
    changes phase at all (equal codes 1 or 5: it stays liquid or vapour),
    which nothing else in the table tells, so a table states them, as the
    JSON format and the C++ layer ask. ``table_from_dict`` and ``load_table``
    read one from the JSON format, ``table_to_dict`` writes one.

    Attributes
    ----------
    levels : list of Level
        Up to five levels.
    target : int
        The wanted number of points per level, 0 to 24.
    window : pair of float
        The main window, two temperatures in K.
    phase_codes : pair of int
        The stream's two phase-class codes, 1 to 5.
    secondary : pair of float
        The secondary window; its first value is also the reach target.
    name : str
        The stream's name, at most 40 printable ASCII characters.
    """
    levels: List[Level]
    target: int
    window: Tuple[float, float]
    phase_codes: Tuple[int, int]
    secondary: Tuple[float, float] = (0.0, 0.0)
    name: str = ""
    # The block the JSON reader packed the levels into (see Packed).
    _packed: Optional[Packed] = field(default=None, init=False, repr=False, compare=False)
