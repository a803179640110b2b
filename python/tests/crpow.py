"""A correctly rounded power function for the Python models: x ** y rounded
to the nearest double, decided exactly.

``pow_cr`` evaluates x ** y in decimal arithmetic and accepts the nearest
double only once the decimal value, widened by its possible error, lies
strictly between the two midpoints around that double; otherwise it works
again with twice the digits. Midpoints are compared as exact fractions.
The special values follow the C library's pow for the exponents the
levels use (0 < y < 1): +0 for either zero, +inf for either infinity, a
NaN for a negative base.
"""
from __future__ import annotations

import math
from decimal import Context, Decimal, ROUND_HALF_EVEN
from fractions import Fraction

START_DIGITS = 60
MAX_DIGITS = 2000


def _decimal_pow(x: float, y: float, digits: int) -> Decimal:
    # A double has up to 767 significant digits; the base is rounded to a
    # few more digits than the result keeps, which costs far less than one
    # unit of the result's last digit (allowed for in pow_cr's error).
    wide = Context(prec=digits + 5, rounding=ROUND_HALF_EVEN, Emax=10**6, Emin=-10**6)
    ctx = Context(prec=digits, rounding=ROUND_HALF_EVEN, Emax=10**6, Emin=-10**6)
    return ctx.power(wide.plus(Decimal(x)), Decimal(y))


def _rounds_to(value: Fraction, error: Fraction, candidate: float) -> bool:
    """Whether every number within ``error`` of ``value`` rounds to
    ``candidate`` (a positive finite double)."""
    below = Fraction(math.nextafter(candidate, 0.0))
    above = Fraction(math.nextafter(candidate, math.inf))
    c = Fraction(candidate)
    low_mid, high_mid = (below + c) / 2, (c + above) / 2
    return low_mid < value - error and value + error < high_mid


def _special(x: float, y: float):
    if math.isnan(x) or math.isnan(y):
        return x + y
    if y == 0.0 or x == 1.0:
        return 1.0
    if x == 0.0:
        return 0.0 if y > 0 else math.inf
    if math.isinf(x):
        if x > 0:
            return math.inf if y > 0 else 0.0
        return math.inf if y > 0 else 0.0  # non-integral y only
    if x < 0.0:
        return math.nan
    return None


def pow_cr(x: float, y: float) -> float:
    """x ** y correctly rounded to nearest (ties to even), for finite
    x > 0 and any finite y with a finite, normal result; the special values
    as in the module docstring."""
    x, y = float(x), float(y)
    special = _special(x, y)
    if special is not None:
        return special
    if y == int(y) and abs(y) <= 64:
        exact = Fraction(x) ** int(y)
        return float(exact)  # Fraction -> float rounds correctly
    digits = START_DIGITS
    while digits <= MAX_DIGITS:
        value = _decimal_pow(x, y, digits)
        v = Fraction(value)
        # The decimal power is almost always correctly rounded; ten units of
        # its last digit leave room for the rare case that is not.
        error = abs(v) * Fraction(1, 10 ** (digits - 2))
        candidate = float(v)
        if candidate != 0.0 and not math.isinf(candidate) and _rounds_to(v, error, candidate):
            return candidate
        digits *= 2
    raise ArithmeticError(f"pow_cr({x!r}, {y!r}): undecided at {MAX_DIGITS} digits")


def midpoint_distance(x: float, y: float, digits: int = START_DIGITS) -> float:
    """How far x ** y lies from the nearest rounding midpoint, in units in
    the last place of the result (0.5 = exactly on a double)."""
    v = Fraction(_decimal_pow(x, y, digits))
    r = float(v)
    toward = math.inf if v > Fraction(r) else 0.0
    ulp = abs(Fraction(math.nextafter(r, toward)) - Fraction(r))
    frac = (v - Fraction(r)) / ulp  # in [-1/2, 1/2]
    return float(Fraction(1, 2) - abs(frac))
