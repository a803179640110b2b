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


@pytest.mark.parametrize("folder, made", [("", True), ("sub", False), ("sub/deeper", False)])
def test_plot_command_writes_into_an_existing_folder_only(tmp_path, folder, made):
    src = Path(__file__).parent / "data" / "six_points.json"
    out = tmp_path / folder / "curve.png"
    res = run("plot", str(src), "-o", str(out), cwd=tmp_path)
    if made:
        assert res.returncode == 0, res.stderr
        data = out.read_bytes()
        assert data.startswith(PNG) and len(data) > 10000
    else:
        # As the tool refuses an output file it cannot open: no folder made.
        assert res.returncode == 1
        assert f"{out}: cannot open for writing" in res.stderr
        assert "Traceback" not in res.stderr
        assert not (tmp_path / "sub").exists()


def test_demo_plots_draws_every_table_of_a_folder(tmp_path, six_points):
    ex = tmp_path / "examples"
    ex.mkdir()
    (ex / "a.json").write_text(json.dumps(six_points))
    two = dict(six_points, levels=six_points["levels"] * 2)
    (ex / "b.json").write_text(json.dumps(two))
    res = run("demo-plots", "--examples", str(ex), "--out", str(tmp_path / "out"), cwd=tmp_path)
    assert res.returncode == 0, res.stderr
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["a.png", "b.png"]


@pytest.fixture
def full_folder(tmp_path):
    """A small tmpfs with no room left, holding old.png; skipped where no
    file system can be mounted (it takes root or CAP_SYS_ADMIN)."""
    small = tmp_path / "small"
    small.mkdir()
    res = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(small)],
                         capture_output=True, text=True)
    if res.returncode != 0:
        pytest.skip(f"no tmpfs could be mounted here: {res.stderr.strip()}")
    try:
        (small / "old.png").write_bytes(b"an older picture")
        with open(small / "fill", "wb", buffering=0) as fill, pytest.raises(OSError):
            for _ in range(64):
                fill.write(b"." * 4096)
        yield small
    finally:
        subprocess.run(["umount", "-l", str(small)], check=False)


def test_a_plot_that_cannot_be_written_leaves_nothing_behind(full_folder, six_points):
    from vornel.plot import plot_refinement
    result = vornel.refine(six_points)
    for name in ("new.png", "old.png"):
        with pytest.raises(OSError, match=f"{name}: cannot be written: No space left on device"):
            plot_refinement(result, full_folder / name)
    assert sorted(p.name for p in full_folder.iterdir()) == ["fill", "old.png"]
    assert (full_folder / "old.png").read_bytes() == b"an older picture"


def test_a_plot_goes_into_a_device_as_it_stands(six_points, tmp_path):
    from vornel.plot import plot_refinement
    with pytest.raises(OSError, match="/dev/full: cannot be written: No space left on device"):
        plot_refinement(vornel.refine(six_points), "/dev/full")
    assert Path("/dev/full").is_char_device()
    # A complete picture replaces the old one and keeps its permissions.
    old = tmp_path / "old.png"
    old.write_bytes(b"old")
    old.chmod(0o640)
    plot_refinement(vornel.refine(six_points), old)
    assert old.read_bytes().startswith(PNG) and (old.stat().st_mode & 0o777) == 0o640
    assert [p.name for p in tmp_path.iterdir()] == ["old.png"]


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
    ([1.0e6, 1.0e5, 5.0e4], ["p = 1000000 Pa", "p = 100000 Pa", "p = 50000 Pa"]),
    # As the tool prints it: the running product stays visible.
    ([99999.99999999999, 99990.4, None], ["p = 99999.99999999999 Pa", "p = 99990.4 Pa", None]),
    ([0.5, 1.0, 793700.5259840998], ["p = 0.5 Pa", "p = 1 Pa", "p = 793700.5259840998 Pa"]),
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
        axes = fig.axes[1:1 + len(pressures)]  # after the key
        for ax, title in zip(axes, titles):
            assert ax.get_xlabel().endswith("[K]") and ax.get_ylabel().endswith("[kJ/kg]")
            if title is None:
                assert "p =" not in ax.get_title()
            else:
                assert f"{title}:" in ax.get_title()
    finally:
        _pyplot().close(fig)


def test_ticks_read_as_the_values_without_offset_or_power_of_ten():
    # Steam's J/kg made the enthalpy axis "1e6"; kJ/kg ticks stand alone.
    from vornel.plot import _pyplot, draw_refinement
    result = vornel.refine(vornel.load_table(vornel.example("water")))
    fig = draw_refinement(result)
    try:
        fig.canvas.draw()
        for ax in fig.axes[1:1 + len(result.levels)]:
            for axis in (ax.xaxis, ax.yaxis):
                assert axis.get_offset_text().get_text() == ""
            lo, hi = ax.get_ylim()
            assert -500.0 < lo and hi < 4000.0  # kJ/kg of water from 300 K to 480 K
    finally:
        _pyplot().close(fig)


def test_one_key_above_the_levels_covers_no_curve():
    # Each level's legend used to sit inside its axes, over the dashed
    # second-fraction line of the wet stream's levels 1 to 3.
    from vornel.plot import _pyplot, draw_refinement
    result = vornel.refine(vornel.load_table(vornel.example("wet_stream")))
    fig = draw_refinement(result)
    try:
        fig.canvas.draw()
        key, levels = fig.axes[0], fig.axes[1:1 + len(result.levels)]
        assert all(ax.get_legend() is None for ax in fig.axes[1:])
        box = key.get_legend().get_window_extent()
        for ax in fig.axes[1:]:
            assert not box.overlaps(ax.get_window_extent())
        labels = [t.get_text() for t in key.get_legend().get_texts()]
        for ax in levels:
            assert set(ax.get_legend_handles_labels()[1]) <= set(labels)
        assert "second fraction, kg/kg (right axis)" in labels
        assert [tw.get_ylabel() for tw in fig.axes[1 + len(levels):]] == \
            ["second fraction [kg/kg] (input rows)"] * len(levels)
    finally:
        _pyplot().close(fig)
