"""Pressure levels: ``QQPTHXCURVEPP`` behind a numpy interface."""
from __future__ import annotations

from ctypes import byref, c_double, c_int64
from typing import Optional

import numpy as np

from . import _checks, _words

MAX_LEVELS = 5


def pressure_levels(p1: float, p2: float = 0.0, p3: float = 0.0,
                    fixed: Optional[int] = None,
                    limit: Optional[int] = None) -> np.ndarray:
    """The pressure levels for a stream, highest first: ``QQPTHXCURVEPP``.

    Each level is the one above times one step factor, so the bottom level
    is a running product and may miss the lowest supplied pressure in the
    last bit.

    Parameters
    ----------
    p1, p2, p3 : float
        The supplied pressures in the host's unit; a value below 0.1 counts
        as not supplied. A numpy scalar or 0-d array is the number it holds.
    fixed : int, optional
        Exactly this many levels, 1 to 5, instead of letting the spread of
        the pressures decide.
    limit : int, optional
        At most this many levels, 1 to 5.

    Returns
    -------
    numpy.ndarray
        float64, one to five levels.

    Raises
    ------
    ValueError
        For a pressure that is not finite and for ``fixed`` or ``limit``
        outside 1 to 5, naming it; and for levels that would repeat one
        another ("levels: 1e+300 twice; ..."), where a double cannot hold
        the step between them: above a top of 2^69 (about 5.9e20), the
        default bottom rule's 50000 is lost in rounding.

    Examples
    --------
    >>> pressure_levels(1e6, 1e5)        # 10 bar down to 1 bar
    array([1000000.        ,  562341.32519035, ...,  100000.        ])
    """
    from . import raw

    P1, P2, P3 = (_checks.finite(n, v, _words.PRESSURE)
                  for n, v in (("p1", p1), ("p2", p2), ("p3", p3)))
    opt = (c_int64 * 2)(0, 0)
    nlev = c_int64(0)
    if fixed is not None:
        opt[0] = 1
        nlev.value = _checks.whole("fixed", fixed, 1, MAX_LEVELS, _words.FIXED)
    if limit is not None:
        opt[1] = _checks.whole("limit", limit, 1, MAX_LEVELS, _words.AT_MOST)
    plev = (c_double * MAX_LEVELS)()
    raw.QQPTHXCURVEPP(opt, byref(c_double(P1)), byref(c_double(P2)),
                      byref(c_double(P3)), byref(nlev), plev)
    n = nlev.value
    levels = plev[:max(1, min(n, MAX_LEVELS))]
    for a, b in zip(levels, levels[1:]):
        if a == b:
            raise ValueError(f"levels: {_checks.exact(b)} twice; {_words.LEVELS_REPEAT}")
    return np.array(levels, dtype=np.float64)

