"""The live water host runs end to end and the refined curve beats the
evenly spaced one on every level."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("iapws")

REPO = Path(__file__).resolve().parents[2]


def test_water_host_prints_one_row_per_level_and_refined_wins():
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    res = subprocess.run([sys.executable, str(REPO / "examples" / "water_host.py"),
                          "--grid", "181"], env=env, capture_output=True, text=True,
                         timeout=120)
    assert res.returncode == 0, res.stderr
    rows = [l for l in res.stdout.splitlines() if re.match(r"\s+\d+\s+\d+", l)]
    assert len(rows) == 5
    for row in rows:
        nums = [float(x) for x in row.replace("|", " ").split()]
        points, r_max, r_rms, e_max, e_rms = nums[3:8]
        assert points <= 24
        assert r_max < e_max and r_rms < e_rms
