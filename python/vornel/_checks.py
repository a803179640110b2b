"""Argument checks shared by the wrappers: refuse, by name, what the library
would not accept, before anything reaches it."""
from __future__ import annotations

import numbers
import math


def integer(name: str, value, lo=None, hi=None) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer, not {value!r}")
    value = int(value)
    if lo is not None and value < lo:
        raise ValueError(f"{name} = {value} is below {lo}")
    if hi is not None and value > hi:
        raise ValueError(f"{name} = {value} is beyond {hi}")
    return value


def real(name: str, value) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number, not {value!r}")
    value = float(value)
    if math.isnan(value):
        raise ValueError(f"{name} is not a number")
    return value
