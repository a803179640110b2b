"""The step factor's power function against 60 decimal digits: the table of
hard cases, and pseudo-random R through the library's exact_pow (the
pow_driver program) against crpow.pow_cr.

VORNEL_POW_DRIVER names the driver, VORNEL_POW_CASES the table;
VORNEL_POW_COUNT and VORNEL_POW_SEED set the size and seed of the random run
(1000 and 1 in make test; tests/long/pow.sh runs ten million)."""
import math
import os
import random
import struct
import subprocess
from decimal import Context, Decimal
from fractions import Fraction

import pytest

from crpow import pow_cr

EXPONENTS = (0.5, 1.0 / 3.0, 0.25)


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def hard_cases():
    with open(os.environ["VORNEL_POW_CASES"]) as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                r, y, result, distance = line.split()
                yield from_bits(int(r, 16)), float.fromhex(y), from_bits(int(result, 16)), float(distance)


@pytest.mark.parametrize("R, y, result, distance", list(hard_cases()))
def test_hard_case_is_the_nearest_double_at_60_digits(R, y, result, distance):
    # Directly, without pow_cr's rounding loop: at 60 digits the value is
    # nearer to the result than either midpoint by far more than its error.
    v = Fraction(Context(prec=60).power(Decimal(R), Decimal(y)))
    exact = Fraction(result)
    # The spacing on the side of the value (it halves below a power of two).
    if v > exact:
        ulp = Fraction(math.nextafter(result, math.inf)) - exact
    else:
        ulp = exact - Fraction(math.nextafter(result, 0.0))
    off = (v - exact) / ulp
    assert abs(off) < Fraction(1, 2)
    assert float(Fraction(1, 2) - abs(off)) == pytest.approx(distance, rel=2e-3)
    assert pow_cr(R, y) == result


def random_cases(count, seed):
    """Half over every positive double (uniform in the bits, so every
    binade alike, subnormals included), half uniform in 1e-9..1, where the
    level ratios lie; the three exponents in turn."""
    rng = random.Random(seed)
    for i in range(count):
        if i % 2:
            R = from_bits(rng.randrange(1, 0x7FF0000000000000))
        else:
            R = rng.uniform(1e-9, 1.0)
        yield R, EXPONENTS[i % 3]


def chunks(cases, size=50000):
    chunk = []
    for case in cases:
        chunk.append(case)
        if len(chunk) == size:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


def test_random_cases_match_the_decimal_reference():
    count = int(os.environ.get("VORNEL_POW_COUNT", "1000"))
    seed = int(os.environ.get("VORNEL_POW_SEED", "1"))
    wrong = []
    for chunk in chunks(random_cases(count, seed)):
        text = "".join("%016x %016x\n" % (bits(R), bits(y)) for R, y in chunk)
        run = subprocess.run([os.environ["VORNEL_POW_DRIVER"]], input=text,
                             capture_output=True, text=True, check=True)
        got = run.stdout.split()
        assert len(got) == len(chunk)
        for (R, y), g in zip(chunk, got):
            want = pow_cr(R, y)
            if int(g, 16) != bits(want):
                wrong.append((R.hex(), y, from_bits(int(g, 16)).hex(), want.hex()))
    assert not wrong, f"{len(wrong)} of {count} differ (seed {seed}), first: {wrong[:5]}"


@pytest.mark.parametrize("x, y, want", [
    (4.0, 0.5, 2.0),
    (81.0, 0.25, 3.0),
    (2.0, 0.5, float.fromhex("0x1.6a09e667f3bcdp+0")),
    (8.0, 1.0 / 3.0, 2.0),
    (0.0, 0.5, 0.0),
    (-0.0, 0.25, 0.0),
    (math.inf, 1.0 / 3.0, math.inf),
    (-math.inf, 0.5, math.inf),
    (1.0, 0.25, 1.0),
    (3.0, 2.0, 9.0),
    ((1 << 27) + 1.0, 2.0, float((1 << 54) + (1 << 28) + 1)),  # a tie, to even
])
def test_pow_cr_values(x, y, want):
    assert pow_cr(x, y) == want


def test_pow_cr_nan_for_negative_and_nan_bases():
    assert math.isnan(pow_cr(-2.0, 0.5))
    assert math.isnan(pow_cr(math.nan, 0.5))
