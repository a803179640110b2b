"""The second fraction in the plots: on a second axis, with the last input
row that carries it ringed."""
import numpy as np
import pytest

import vornel

pytest.importorskip("matplotlib")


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
        key, main, twins = fig.axes[0], fig.axes[1:3], fig.axes[3:]
        assert len(twins) == 1 and twins[0].bbox.bounds == main[1].bbox.bounds
        line = twins[0].get_lines()[0]
        # The input rows in temperature order, the one without a temperature left out.
        np.testing.assert_array_equal(line.get_xdata(), [310.0, 330.0, 330.2, 360.0, 380.0])
        np.testing.assert_array_equal(line.get_ydata(), [0.01, 0.01, 0.0, 0.0, 0.0])
        ring = twins[0].collections[0].get_offsets()
        np.testing.assert_array_equal(ring, [[330.0, 0.01]])
        # The ring names its row; the key explains it once.
        assert [t.get_text() for t in twins[0].texts] == ["row 2"]
        assert "last row with a second fraction (its row named)" in main[1].get_legend_handles_labels()[1]
        assert not any("second fraction" in label for label in main[0].get_legend_handles_labels()[1])
        assert "last row with a second fraction (its row named)" in \
            [t.get_text() for t in key.get_legend().get_texts()]
    finally:
        _pyplot().close(fig)


def test_the_wet_streams_ring_is_on_the_row_below_each_water_dew_point():
    from vornel.plot import last_second_fraction_row
    table = vornel.load_table(vornel.example("wet_stream"))
    for lev in table.levels:
        drawable = np.ones(len(lev), dtype=bool)
        assert last_second_fraction_row(lev, drawable) == lev.dew - 1
