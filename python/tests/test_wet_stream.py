"""The wet hydrocarbon stream: its table holds the physics the model claims
(free water below each level's water dew point, and only there), the
routine reads the status that physics implies, and the live host compares
fairly. The saturation conditions are checked with IAPWS-IF97 directly, not
through the generator's own solving."""
import copy
import importlib.util
import json
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import vornel
from vornel import Coverage, SecondSize

iapws = pytest.importorskip("iapws")

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
TABLE = EXAMPLES / "wet_stream.json"
HOST = EXAMPLES / "wet_stream_host.py"
sys.path.insert(0, str(EXAMPLES))
import generate_wet_stream as model  # noqa: E402

M_PROPANE, M_BUTANE, M_WATER = 44.097, 58.123, 18.015268
Z_WATER = 0.04
M_STREAM = 0.48 * M_PROPANE + 0.48 * M_BUTANE + Z_WATER * M_WATER
ALL_WATER = Z_WATER * M_WATER / M_STREAM      # mass fraction of the water


def water_dew(p):
    """Where the water's partial pressure in the all-vapour stream is its
    saturation pressure."""
    return iapws.IAPWS97(P=Z_WATER * p * 1e-6, x=1.0).T


def psat(t):
    return iapws.IAPWS97(T=t, x=0.0).P * 1e6


@pytest.fixture(scope="module")
def table():
    return json.loads(TABLE.read_text())


def rows(level):
    """(T, h, vapour, free water) columns of a level, and its 0-based bubble
    and dew rows."""
    t, h, x, y = np.array(level["points"]).T
    return t, h, x, y, level["bubble"] - 1, level["dew"] - 1


def test_the_committed_table_is_what_the_generator_writes():
    assert model.table_text() == TABLE.read_text()


def test_levels_are_the_librarys_for_ten_to_five_bar(table):
    np.testing.assert_array_equal([lev["pressure"] for lev in table["levels"]],
                                  vornel.pressure_levels(1e6, 5e5))


def test_free_water_below_each_water_dew_point_and_none_above(table):
    for level in table["levels"]:
        t, h, x, y, bub, dew = rows(level)
        p = level["pressure"]
        # The dew row lies on the saturation line to its 4 rounded decimals.
        assert t[dew] == pytest.approx(water_dew(p), abs=6e-5)
        # The stream's first liquid on cooling is the water's: the rows below
        # are supersaturated in water if it all stayed vapour, those above not.
        below = t < t[dew]
        assert all(psat(ti) < Z_WATER * p for ti in t[below])
        assert all(psat(ti) > Z_WATER * p for ti in t[t > t[dew]])
        assert np.all(y[below] > 1e-6)
        assert np.all(y[~below] == 0.0) and np.all(x[~below] == 1.0)
        # Free water grows on cooling, to all the water once no vapour is left.
        assert np.all(np.diff(y[below]) <= 0.0)
        np.testing.assert_allclose(y[:bub + 1], ALL_WATER, atol=1e-6)
        assert np.all(x[:bub + 1] == 0.0)
        assert np.all(np.diff(h) > 0.0)


def test_between_the_two_dew_points_the_vapour_is_saturated_with_water(table):
    """There the hydrocarbons are all vapour and free water the only
    liquid; the vapour's water mole fraction is Psat/P."""
    for level in table["levels"]:
        t, h, x, y, bub, dew = rows(level)
        p = level["pressure"]
        # The hydrocarbon dew row: the first, cooling from the water dew
        # point, where the hydrocarbons' vapour pressure no longer carries
        # them at the pressure the water leaves them.
        hc_dew = bub + model.THREE_PHASE_POINTS + 1
        for j in range(hc_dew, dew):
            s = psat(t[j]) / p
            free = Z_WATER - s * 0.96 / (1.0 - s)
            assert y[j] == pytest.approx(free * M_WATER / M_STREAM, abs=1.5e-6)
            assert x[j] + y[j] == pytest.approx(1.0, abs=1.5e-6)
        ratio = sum(z * (p - psat(t[hc_dew])) / comp_psat(c, t[hc_dew])
                    for z, c in zip((0.5, 0.5), model.COMPONENTS))
        assert ratio == pytest.approx(1.0, abs=1e-5)
        # Below it, hydrocarbon liquid takes part of the vapour too.
        assert x[hc_dew - 1] + y[hc_dew - 1] < 0.99


def comp_psat(c, t):
    return 1.0e5 * 10.0 ** (c[1] - c[2] / (t + c[3]))


def test_at_ten_bar_the_waters_dew_point_leads_the_hydrocarbons(table):
    level = table["levels"][0]
    t, h, x, y, bub, dew = rows(level)
    hc_dew = bub + model.THREE_PHASE_POINTS + 1
    assert level["pressure"] == 1e6
    assert t[dew] == pytest.approx(349.0, abs=0.5)
    assert t[hc_dew] == pytest.approx(333.0, abs=0.5)
    assert ALL_WATER == pytest.approx(0.0145, abs=5e-4) and y[0] == pytest.approx(ALL_WATER, abs=1e-6)


def below_water_dew_only(level):
    """The level as a table cut to its rows from the water dew point up."""
    cut = copy.deepcopy(level)
    dew = level["dew"] - 1
    cut["points"] = level["points"][dew:]
    cut["bubble"], cut["dew"] = 0, 1
    return cut


@pytest.mark.parametrize("cut_levels, coverage, size", [
    # Free water on every level, all the water (1.45% of the mass) below
    # the bubble point: above 0.005.
    ((), Coverage.EVERY, SecondSize.SIGNIFICANT),
    # One level's rows all above its water dew point: no free water there.
    ((1,), Coverage.SOME, SecondSize.PARTIAL),
    ((0, 1, 2, 3), Coverage.NONE, SecondSize.NEGLIGIBLE),
])
def test_status_codes_follow_from_where_the_rows_lie(table, cut_levels, coverage, size):
    t = copy.deepcopy(table)
    for k in cut_levels:
        t["levels"][k] = below_water_dew_only(t["levels"][k])
    # The expectation comes from the saturation line, not from the rows'
    # second fractions: a level is wet when a row lies below its water dew
    # point by more than the rounding of the dew row's temperature.
    wet = [any(p[0] < water_dew(lev["pressure"]) - 1e-4 for p in lev["points"])
           for lev in t["levels"]]
    assert (Coverage.EVERY if all(wet) else Coverage.SOME if any(wet) else Coverage.NONE) \
        is coverage
    status = vornel.refine(t).status
    assert status.phase_change is Coverage.EVERY
    assert (status.second_fraction, status.second_size) == (coverage, size)


@pytest.mark.parametrize("dry, new_point", [(False, False), (True, True)])
def test_no_bend_is_measured_where_the_free_water_ends(table, dry, new_point):
    """The last wet row is a break of the curve: the interval from it to the
    water dew point (itself a break) gets no bend share and, on this table,
    no new point; with the free water taken out the row's bend counts and
    a new point goes there."""
    t = copy.deepcopy(table)
    if dry:
        for level in t["levels"]:
            for p in level["points"]:
                p[3] = 0.0
    for level, lev in zip(t["levels"], vornel.refine(t).levels):
        dew = level["dew"] - 1
        before = lev.source[lev.source.index(dew) - 1]
        assert (before is None) is new_point
        if new_point:
            assert lev.source[lev.source.index(dew) - 2] == dew - 1


# ------------------------------------------------------------------ host

def host_module():
    found = importlib.util.spec_from_file_location("wet_stream_host", HOST)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_host_prints_both_errors_and_their_ratio_per_level():
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    res = subprocess.run([sys.executable, str(HOST), "--grid", "211"], env=env,
                         capture_output=True, text=True, timeout=120)
    assert res.returncode == 0, res.stderr
    assert ("status: every level shows a phase change; every level has a second fraction "
            "above 1e-6 kg/kg; at least one input row has a second fraction above 0.005 kg/kg, "
            "and every level has one above 1e-6 kg/kg\n") in res.stdout
    lines = [line for line in res.stdout.splitlines() if re.match(r"\s+\d+\s+\d+\.\d+", line)]
    assert len(lines) == 4
    for line in lines:
        nums = [float(v) for v in line.replace("|", " ").split()]
        t_bub, t_hc, t_water, points = nums[2:6]
        r_max, r_rms, e_max, e_rms, q_max, q_rms = nums[6:12]
        assert t_bub < t_hc < t_water and points == 20
        assert min(r_max, r_rms, e_max, e_rms) > 0.0
        for q, r, e in ((q_max, r_max, e_max), (q_rms, r_rms, e_rms)):
            assert (r - 5e-4) / (e + 5e-4) - 5e-4 <= q <= (r + 5e-4) / (e - 5e-4) + 5e-4


@pytest.mark.parametrize("t_low, t_high, kinks, n", [
    (280.0, 370.0, (318.4, 333.1, 349.0), 20),   # 10 bar
    (280.0, 370.0, (318.4, 333.1, 349.0), 5),    # the fewest: one interval per stretch
    (280.0, 370.0, (280.0, 333.1, 370.0), 6),    # kinks at the ends are no stretch
    (280.0, 370.0, (369.0,), 4),                 # a short stretch keeps its interval
])
def test_hand_spacing_keeps_the_kinks_and_is_even_between_them(t_low, t_high, kinks, n):
    t = host_module().hand_spaced(t_low, t_high, kinks, n)
    assert len(t) == n and t[0] == t_low and t[-1] == t_high
    assert np.all(np.diff(t) > 0.0)
    edges = [t_low, *[k for k in kinks if t_low < k < t_high], t_high]
    for a, b in zip(edges, edges[1:]):
        assert a in t and b in t
        inside = t[(t >= a) & (t <= b)]
        steps = np.diff(inside)
        np.testing.assert_allclose(steps, steps[0], rtol=1e-9)
    if n - 1 > 2 * (len(edges) - 1):
        # Shares follow the spans: no stretch's step is more than twice another's.
        step = [np.diff(t[(t >= a) & (t <= b)])[0] for a, b in zip(edges, edges[1:])]
        assert max(step) / min(step) < 2.0


def test_hand_spacing_refuses_too_few_points():
    with pytest.raises(ValueError, match="at least 5 points"):
        host_module().hand_spaced(280.0, 370.0, (318.4, 333.1, 349.0), 4)
