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


def _level(rows):
    """A level from (temperature, enthalpy, second fraction) rows."""
    return vornel.Level.from_points([[t, h, 0.0, y] for t, h, y in rows])


@pytest.mark.parametrize("rows, last", [
    # The row of highest enthalpy carrying it, not the last in the file nor
    # the hottest.
    ([(350.0, 3000.0, 0.0), (300.0, 1000.0, 0.02), (320.0, 2000.0, 0.01)], 2),
    ([(330.0, 2000.0, 0.01), (340.0, 1500.0, 0.02), (300.0, 1000.0, 0.02)], 0),
    # 1e-6 itself does not count, as in the library's scan.
    ([(300.0, 1000.0, 0.01), (320.0, 2000.0, 1.0e-6)], 0),
    ([(300.0, 1000.0, 1.0e-6), (320.0, 2000.0, 0.0)], None),
    # A row that is not drawn (no temperature) is not marked.
    ([(300.0, 1000.0, 0.01), (0.05, 2000.0, 0.01)], 0),
    # Equal enthalpies: the first row stays first, so the second is last.
    ([(300.0, 1000.0, 0.01), (301.0, 1000.0, 0.01)], 1),
])
def test_last_second_fraction_row(rows, last):
    from vornel.plot import last_second_fraction_row
    lev = _level(rows)
    drawable = np.asarray(lev.temperature) >= 0.1
    assert last_second_fraction_row(lev, drawable) == last


def test_second_fraction_axis_only_on_levels_whose_rows_carry_one(six_points):
    from vornel.plot import _pyplot, draw_refinement
    dry = six_points["levels"][0]
    wet = dict(dry, points=[[t, h, x, 0.01 if i < 2 else 0.0]
                            for i, (t, h, x, _) in enumerate(dry["points"])])
    fig = draw_refinement(vornel.refine(dict(six_points, levels=[dry, wet])))
    try:
        main = fig.axes[:2]
        twins = fig.axes[2:]
        assert len(twins) == 1 and twins[0].bbox.bounds == main[1].bbox.bounds
        line = twins[0].get_lines()[0]
        # The input rows in temperature order, the one without a temperature left out.
        np.testing.assert_array_equal(line.get_xdata(), [310.0, 330.0, 330.2, 360.0, 380.0])
        np.testing.assert_array_equal(line.get_ydata(), [0.01, 0.01, 0.0, 0.0, 0.0])
        ring = twins[0].collections[0].get_offsets()
        np.testing.assert_array_equal(ring, [[330.0, 0.01]])
        labels = [t.get_text() for t in main[1].get_legend().get_texts()]
        assert "last row with a second fraction (row 2)" in labels
        assert not any("second fraction" in t.get_text() for t in main[0].get_legend().get_texts())
    finally:
        _pyplot().close(fig)
