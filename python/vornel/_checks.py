"""Argument checks shared by the wrappers: refuse, by name, what the library
would not accept, before anything reaches it.

One reading of numbers for every way in (keywords, dicts, JSON files): a
count is an integer, or a real with no fractional part (16.0, as JSON
writers often give it); a real is a number; a number given as text, a
boolean or None (where a value is required) is refused.
"""
from __future__ import annotations

import math
import numbers

INT64_MIN = -(1 << 63)
INT64_MAX = (1 << 63) - 1


def integer(name: str, value, lo=None, hi=None, why: str = "") -> int:
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, numbers.Real)):
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    if not isinstance(value, numbers.Integral):
        x = float(value)
        if not math.isfinite(x) or x != math.floor(x):
            raise ValueError(f"{name} must be a whole number, not {value!r}")
        value = x
    value = int(value)
    tail = f"; {why}" if why else ""
    if lo is not None and value < lo:
        raise ValueError(f"{name} = {value} is below {lo}{tail}")
    if hi is not None and value > hi:
        raise ValueError(f"{name} = {value} is beyond {hi}{tail}")
    return value


def real(name: str, value) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number, not {value!r}")
    value = float(value)
    if math.isnan(value):
        raise ValueError(f"{name} is not a number")
    return value


def finite(name: str, value, what: str) -> float:
    """A real that must be finite; ``what`` says why (the C++ layer's words)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number, not {value!r}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} = {value}; {what}")
    return value
