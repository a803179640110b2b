"""The live water host: it runs end to end, and its comparison is fair: the
evenly spaced curve has as many points as the refined one, keeps the bubble
and the dew point and is evenly spaced on each side of the boiling point.
Which curve wins is what the host reports, not what is tested."""
import importlib.util
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

pytest.importorskip("iapws")

REPO = Path(__file__).resolve().parents[2]
SCRIPT = REPO / "examples" / "water_host.py"


def host_module():
    found = importlib.util.spec_from_file_location("water_host", SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_water_host_prints_both_errors_and_their_ratio_per_level(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"), MPLBACKEND="Agg")
    png = tmp_path / "water.png"
    plot = ["--plot", str(png)] if importlib.util.find_spec("matplotlib") else []
    res = subprocess.run([sys.executable, str(SCRIPT), "--grid", "181", *plot], env=env,
                         capture_output=True, text=True, timeout=120)
    assert res.returncode == 0, res.stderr
    if plot:
        assert png.read_bytes().startswith(b"\x89PNG")
    rows = [line for line in res.stdout.splitlines() if re.match(r"\s+\d+\s+\d+\.\d+", line)]
    assert len(rows) == 5
    for row in rows:
        nums = [float(x) for x in row.replace("|", " ").split()]
        points, r_max, r_rms, e_max, e_rms, q_max, q_rms = nums[3:10]
        assert 4 <= points <= 24
        assert min(r_max, r_rms, e_max, e_rms) > 0.0
        # Every figure is printed to 3 decimals.
        for q, r, e in ((q_max, r_max, e_max), (q_rms, r_rms, e_rms)):
            assert (r - 5e-4) / (e + 5e-4) - 5e-4 <= q <= (r + 5e-4) / (e - 5e-4) + 5e-4


def test_a_target_beyond_the_limit_is_a_usage_error_in_the_librarys_words():
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    res = subprocess.run([sys.executable, str(SCRIPT), "--target", "30"], env=env,
                         capture_output=True, text=True, timeout=120)
    assert res.returncode == 2 and res.stdout == ""
    assert "Traceback" not in res.stderr
    assert res.stderr.splitlines()[-1].endswith(
        "error: target is 30; the points wanted per level are 0 to 24")


@pytest.mark.parametrize("t_low, t_high, ts, n", [
    (300.0, 480.0, 453.036, 16),      # 10 bar: a long liquid side
    (300.0, 480.0, 372.756, 13),      # 1 bar
    (300.0, 480.0, 300.0, 8),         # saturated at the low end: no liquid side
    (300.0, 480.0, 480.0, 8),         # no vapour side
    (300.0, 480.0, 390.0, 4),         # the fewest: both ends, bubble, dew
])
def test_hand_spacing_keeps_bubble_and_dew_and_is_even_on_each_side(t_low, t_high, ts, n):
    t, liquid = host_module().hand_spaced(t_low, t_high, ts, n)
    assert len(t) == n
    assert t[0] == t_low and t[-1] == t_high and np.all(np.diff(t) >= 0.0)
    at_ts = np.flatnonzero(t == ts)
    assert len(at_ts) == 2 and liquid[at_ts[0]] and not liquid[at_ts[1]]
    for side in (t[liquid], t[~liquid]):
        steps = np.diff(side)
        if len(steps):
            np.testing.assert_allclose(steps, steps[0], rtol=1e-9)
    if t_low < ts < t_high:
        # The sides share the points in proportion to their spans.
        step_liquid, step_vapour = np.diff(t[liquid])[0], np.diff(t[~liquid])[0]
        assert max(step_liquid, step_vapour) / min(step_liquid, step_vapour) < 3.0


def test_hand_spaced_points_at_saturation_take_the_side_they_stand_on():
    host = host_module()
    p = 1.0e5
    ts, hf, hg = host.saturation(p)
    t, liquid = host.hand_spaced(300.0, 480.0, ts, 10)
    h = [host.hand_spaced_enthalpy(p, x, side, ts, hf, hg) for x, side in zip(t, liquid)]
    i = int(np.flatnonzero(t == ts)[0])
    assert (h[i], h[i + 1]) == (hf, hg)
