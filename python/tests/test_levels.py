"""Pressure levels through the Python wrapper, on the routine's worked cases."""
import numpy as np
import pytest

import vornel

UNDEF = 1.0e-20

# (arguments, expected levels); levels that rest on the power function are
# compared to six significant figures, the others exactly.
CASES = [
    (dict(p1=0.0), [1050000.0, 200000.0]),
    (dict(p1=1e6, p2=1e5), [1e6, 562341.0, 316228.0, 177828.0, 1e5]),
    (dict(p1=1e6, p2=1e6, p3=1e6), [1e6, 950000.0]),
    (dict(p1=0.0, p2=0.0, p3=300000.0), [350000.0, 300000.0]),
    (dict(p1=0.1), [0.1, 0.095]),
    (dict(p1=5e6, p2=2e6), [5e6, 3976350.0, 3162280.0, 2514870.0, 2e6]),
    (dict(p1=200000.0, p2=150000.0), [200000.0, 150000.0]),
    (dict(p1=1e6, p2=1e5, limit=2), [1e6, 1e5]),
    (dict(p1=1e6, p2=1e5, fixed=3), [1e6, 316228.0, 1e5]),
    (dict(p1=1e6, p2=1e5, fixed=5, limit=3), [1e6, 316228.0, 1e5]),
    (dict(p1=1e6, p2=1e5, limit=1), [1e6]),
]


@pytest.mark.parametrize("kwargs, expected", CASES)
def test_levels_follow_the_worked_cases(kwargs, expected):
    got = vornel.pressure_levels(**kwargs)
    assert got.dtype == np.float64
    np.testing.assert_allclose(got, expected, rtol=5e-6)
    assert got[0] == expected[0]  # the top level is never rounded


def test_two_levels_end_on_the_bottom_pressure_itself():
    # With two levels the step factor is the ratio itself: TOP * (LOW / TOP).
    assert vornel.pressure_levels(1e6, 1e5, limit=2)[1] == 1e6 * (1e5 / 1e6)


def test_levels_match_the_raw_entry_point_bit_for_bit():
    from ctypes import byref, c_double, c_int64
    raw = vornel.raw
    opt = (c_int64 * 2)(0, 0)
    nlev = c_int64(0)
    plev = (c_double * 5)()
    raw.QQPTHXCURVEPP(opt, byref(c_double(5e6)), byref(c_double(2e6)),
                      byref(c_double(0.0)), byref(nlev), plev)
    assert nlev.value == 5
    assert list(plev) == list(vornel.pressure_levels(5e6, 2e6))


def test_raw_levels_fill_unused_slots_with_the_undefined_marker():
    from ctypes import byref, c_double, c_int64
    raw = vornel.raw
    opt = (c_int64 * 2)(0, 0)
    nlev = c_int64(0)
    plev = (c_double * 5)(*([7.0] * 5))
    zero = c_double(0.0)
    raw.QQPTHXCURVEPP(opt, byref(zero), byref(zero), byref(zero), byref(nlev), plev)
    assert nlev.value == 2
    assert list(plev[2:]) == [UNDEF] * 3


@pytest.mark.parametrize("kwargs, word", [
    (dict(p1=1e6, fixed=6), "fixed"),
    (dict(p1=1e6, fixed=0), "fixed"),
    (dict(p1=1e6, limit=7), "limit"),
    (dict(p1=1e6, limit=0), "limit"),
    (dict(p1=1e6, fixed=2.5), "fixed"),
    (dict(p1="1e6"), "p1"),
    (dict(p1=1e6, p2=float("nan")), "p2"),
    (dict(p1=float("inf"), p2=1e5), "^p1 is inf; a pressure must be a finite number"),
    (dict(p1=1e6, p2=-float("inf")), "^p2 is -inf; "),
    (dict(p1=1e6, p3=float("nan")), r"^p3 is nan; a pressure must be a finite number \(below 0.1"),
    (dict(p1=True), "^p1 must be a number, got a boolean$"),
    # An integer that no double holds is refused by name, not by OverflowError.
    (dict(p1=10**400, p2=1e5), "^p1 is a number of 401 digits, out of range; a pressure must be"),
    (dict(p1=1e6, fixed=6), "^fixed is 6; a fixed count is 1 to 5$"),
    (dict(p1=1e6, limit=np.array(9)), "^limit is 9; an upper limit is 1 to 5$"),
    (dict(p1=np.ma.masked), "^p1 must be a number, got a masked value$"),
    (dict(p1=np.array([1e6])), r"^p1 must be a number, got an array of shape \(1,\)$"),
    # Levels that no double tells apart, as the tool and the C++ layer refuse them.
    (dict(p1=1e300, p2=1e-300), r"^levels: 1e\+300 twice; a double cannot hold the step between "
                                r"two levels at this size: they would repeat one another$"),
    (dict(p1=1e300, p3=1e-300, fixed=5), r"^levels: 1e\+300 twice; a double cannot"),
])
def test_levels_refuse_out_of_range_arguments_by_name(kwargs, word):
    with pytest.raises(ValueError, match=word):
        vornel.pressure_levels(**kwargs)


def test_a_count_given_as_an_integral_real_is_taken():
    assert list(vornel.pressure_levels(1e6, 1e5, fixed=3.0)) == \
        list(vornel.pressure_levels(1e6, 1e5, fixed=3))
