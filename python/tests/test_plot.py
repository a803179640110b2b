"""The plot command and where it puts new and reach points."""
import json
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import vornel

pytest.importorskip("matplotlib")

PNG = b"\x89PNG\r\n\x1a\n"
PYDIR = str(Path(__file__).resolve().parents[1])


def run(*args, cwd):
    env = dict(os.environ, PYTHONPATH=PYDIR, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, "-m", "vornel", *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def test_plot_command_writes_a_png(tmp_path):
    src = Path(__file__).parent / "data" / "six_points.json"
    out = tmp_path / "sub" / "curve.png"
    res = run("plot", str(src), "-o", str(out), cwd=tmp_path)
    assert res.returncode == 0, res.stderr
    data = out.read_bytes()
    assert data.startswith(PNG) and len(data) > 10000


def test_demo_plots_draws_every_table_of_a_folder(tmp_path, six_points):
    ex = tmp_path / "examples"
    ex.mkdir()
    (ex / "a.json").write_text(json.dumps(six_points))
    two = dict(six_points, levels=six_points["levels"] * 2)
    (ex / "b.json").write_text(json.dumps(two))
    res = run("demo-plots", "--examples", str(ex), "--out", str(tmp_path / "out"), cwd=tmp_path)
    assert res.returncode == 0, res.stderr
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["a.png", "b.png"]


def test_plot_of_a_missing_file_fails_cleanly(tmp_path):
    res = run("plot", str(tmp_path / "nope.json"), cwd=tmp_path)
    assert res.returncode == 1 and "nope.json" in res.stderr


def test_new_points_lie_on_the_working_segment_and_reach_points_on_their_line(six_points):
    from vornel.plot import curve_enthalpies
    lev = vornel.refine(six_points).levels[0]
    h = curve_enthalpies(lev, (300.0, 400.0))
    # five new points between the bubble point (1400) and the point at 2000
    np.testing.assert_allclose(h[1:8], np.linspace(1400.0, 2000.0, 7))
    # the high reach point: 10 above the dew point along 2000/70 per degree
    assert h[-1] == pytest.approx(10.0 * (2000.0 / 70.0) + 3000.0)
    assert np.isfinite(h).all()


@pytest.mark.parametrize("pressures, titles", [
    ([1.0e6, 1.0e5, 5.0e4], ["p = 10 bar", "p = 1 bar", "p = 50 kPa"]),
    ([99999.9999, 99990.0, None], ["p = 1 bar", "p = 99.99 kPa", None]),
])
def test_axes_carry_units_and_titles_the_pressure(six_points, pressures, titles):
    from vornel.plot import _pyplot, draw_refinement
    table = dict(six_points, levels=[dict(six_points["levels"][0], pressure=p)
                                     for p in pressures])
    for lev in table["levels"]:
        if lev["pressure"] is None:
            del lev["pressure"]
    fig = draw_refinement(vornel.refine(table))
    try:
        axes = fig.axes[:len(pressures)]
        for ax, title in zip(axes, titles):
            assert ax.get_xlabel().endswith("[K]") and ax.get_ylabel().endswith("[J/kg]")
            if title is None:
                assert "p =" not in ax.get_title()
            else:
                assert f"{title}:" in ax.get_title()
    finally:
        _pyplot().close(fig)
