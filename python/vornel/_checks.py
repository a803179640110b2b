"""Argument checks shared by the wrappers: refuse, by name, what the library
would not accept, before anything reaches it.

One reading of numbers for every way in (keywords, dicts, JSON files): a
count is an integer, or a real with no fractional part (16.0, as JSON
writers often give it); a real is a number; a numpy scalar or 0-d array is
the number it holds; a number given as text, a boolean, a masked value or
None (where a value is required) is refused. A refusal names the argument
or field, says what was given and, after "is", why that is refused, in the
words of ``_words``.
"""
from __future__ import annotations

import math
import numbers
from decimal import Decimal

import numpy as np

from ._words import NAME_ASCII, NAME_LENGTH, OUT_OF_RANGE, WHOLE_NUMBER, whole_range

INT64_MIN = -(1 << 63)
INT64_MAX = (1 << 63) - 1
_TWO_63 = float(1 << 63)
MAX_NAME = 40


def type_word(v) -> str:
    """What a value is, in the words the JSON readers use."""
    if v is None:
        return "null"
    if isinstance(v, (bool, np.bool_)):
        return "a boolean"
    if isinstance(v, np.ma.MaskedArray):
        return "a masked value"
    if isinstance(v, numbers.Number):
        return "a number"
    if isinstance(v, str):
        return "a string"
    if isinstance(v, (list, tuple)):
        return "a list"
    if isinstance(v, np.ndarray):
        return f"an array of shape {v.shape}"
    if isinstance(v, dict):
        return "an object"
    return f"a {type(v).__name__}"


def scalar(v):
    """A numpy 0-d array as the number it holds (``np.array(1e5)``); any
    other value as it is."""
    if type(v) is np.ndarray and v.ndim == 0:
        return v[()]
    return v


def exact(x: float) -> str:
    """A double as the messages show it, as the C++ layer's shortest_text
    writes it ("100000", "99999.99999999999", "2e+15", "5e-324", "-0",
    "inf", "nan"): the fewest significant digits that read back as the same
    double (of two such texts the nearer), positional when the decimal
    exponent is at least -4 and below 15 (or below the number of digits,
    when there are more), otherwise with an exponent of at least two
    digits."""
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    sign = "-" if math.copysign(1.0, x) < 0 else ""
    a = abs(x)
    if a == 0:
        return sign + "0"
    for n in range(1, 18):
        text = f"{a:.{n - 1}e}"
        if float(text) == a:
            break
        # Just above a power of two the doubles lie twice as close below
        # as above: the nearest text of n digits may read back as another
        # double where the next one the other way does not.
        near = Decimal(text)
        unit = Decimal(1).scaleb(int(text.partition("e")[2]) - (n - 1))
        other = near + unit if near < Decimal(a) else near - unit
        if float(other) == a:
            text = f"{other:.{n - 1}e}"
            break
    mantissa, _, e = text.partition("e")
    exponent = int(e)
    digits = mantissa.replace(".", "").rstrip("0") or "0"
    if exponent < -4 or exponent >= max(15, len(digits)):
        shown = digits[0] + (f".{digits[1:]}" if len(digits) > 1 else "")
        return f"{sign}{shown}e{'-' if exponent < 0 else '+'}{abs(exponent):02d}"
    if exponent < 0:
        return f"{sign}0.{'0' * (-exponent - 1)}{digits}"
    whole = exponent + 1
    if len(digits) <= whole:
        return sign + digits + "0" * (whole - len(digits))
    return f"{sign}{digits[:whole]}.{digits[whole:]}"


def number_text(v) -> str:
    """A number as a message shows it; an integer too long to read as
    digits by its length."""
    if isinstance(v, numbers.Integral):
        text = str(int(v))
        digits = len(text.lstrip("-"))
        return text if digits <= 20 else f"a number of {digits} digits"
    return exact(float(v))


def _tail(why: str) -> str:
    return f"; {why}" if why else ""


def whole(name: str, value, lo=None, hi=None, why: str = "") -> int:
    """The one reader of counts: ``value`` as an int within [lo, hi]. A
    value outside is "NAME is VALUE; WHY", with ", out of range" after a
    value that no 64-bit integer holds; WHY defaults to the range."""
    value = scalar(value)
    if (isinstance(value, (bool, np.bool_)) or isinstance(value, np.ma.MaskedArray)
            or not isinstance(value, numbers.Real)):
        raise ValueError(f"{name} {WHOLE_NUMBER}, got {type_word(value)}")
    if not why and lo is not None and hi is not None:
        why = whole_range(lo, hi)
    if not isinstance(value, numbers.Integral):
        try:
            x = float(value)
        except OverflowError:
            raise ValueError(f"{name} is {value}, {OUT_OF_RANGE}{_tail(why)}") from None
        if math.isnan(x) or (math.isfinite(x) and x != math.floor(x)):
            raise ValueError(f"{name} {WHOLE_NUMBER}, got {exact(x)}")
        # Every double from 2^53 on is whole; from 2^63 on it is beyond any
        # 64-bit count.
        if not -_TWO_63 <= x < _TWO_63:
            raise ValueError(f"{name} is {exact(x)}, {OUT_OF_RANGE}{_tail(why)}")
        value = x
    value = int(value)
    if not INT64_MIN <= value <= INT64_MAX:
        raise ValueError(f"{name} is {number_text(value)}, {OUT_OF_RANGE}{_tail(why)}")
    if (lo is not None and value < lo) or (hi is not None and value > hi):
        raise ValueError(f"{name} is {value}{_tail(why)}")
    return value


def _float(name: str, value, why: str) -> float:
    value = scalar(value)
    if (isinstance(value, (bool, np.bool_)) or isinstance(value, np.ma.MaskedArray)
            or not isinstance(value, numbers.Real)):
        raise ValueError(f"{name} must be a number, got {type_word(value)}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} is {number_text(value)}, {OUT_OF_RANGE}{_tail(why)}") from None


def real(name: str, value, why: str = "") -> float:
    """A real other than NaN (infinities pass: some arguments take them)."""
    x = _float(name, value, why)
    if math.isnan(x):
        raise ValueError(f"{name} is nan{_tail(why)}")
    return x


def finite(name: str, value, why: str) -> float:
    """A real that must be finite; ``why`` says why (the shared words)."""
    x = _float(name, value, why)
    if not math.isfinite(x):
        raise ValueError(f"{name} is {exact(x)}; {why}")
    return x


def stream_name(name: str, value) -> str:
    """A stream name as a header record holds it: a string of at most 40
    printable ASCII characters."""
    if not isinstance(value, str):
        raise ValueError(f"{name} must be a string, got {type_word(value)}")
    if len(value) > MAX_NAME:
        raise ValueError(f"{name} has {len(value)} characters; {NAME_LENGTH}")
    for i, c in enumerate(value, start=1):
        if not " " <= c <= "~":
            raise ValueError(f"{name}: character {i} is not printable ASCII; {NAME_ASCII}")
    return value

