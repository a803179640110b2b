"""Pictures of a refinement: per pressure level, enthalpy against
temperature.

What is drawn:
  - input points the refinement kept (filled circles) and those it dropped
    (grey crosses; points without a usable temperature are left out);
  - the level's bubble and dew points (triangles);
  - the refined curve through its points in output (enthalpy) order;
  - new points: they carry only a temperature, and the library places them
    evenly in temperature between two neighbouring working points, so they
    are drawn on the straight segment between those two points (the
    piecewise-linear interpolation of the working curve);
  - reach points: drawn where the library puts them, on the line through
    their neighbour with the level's in-window enthalpy-temperature slope
    (capped at 2000); when that slope is not a number (a single in-window
    temperature) they go on a rug at the bottom of the axes instead;
  - on a level whose input rows carry a second fraction (above 1e-6, where
    the library counts it), that fraction (kg/kg, a mass fraction in the
    bundled tables) on a second axis at the right, with the last row that
    carries it, in enthalpy order, ringed and named: the library measures
    no bend where the second fraction ends.

One key above the levels explains every mark, so that no legend covers a
curve of any level.
"""
from __future__ import annotations

import contextlib
import math
import os
import stat
import tempfile
from pathlib import Path
from typing import Optional, Union

import numpy as np

from . import _checks
from .curve import Origin, Refinement


# The tables' J/kg would need a power of ten on the axis (2.7e6 for steam).
_KJ_PER_J = 1.0e-3


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _main_window(window):
    lo, hi = min(window), max(window)
    m = (lo + hi) * 0.5
    return min(lo, m - 1.0), max(hi, m + 1.0)


def _reach_slope(level, window) -> float:
    tlo, thi = _main_window(window)
    t = np.asarray(level.temperature, dtype=float)
    h = np.asarray(level.enthalpy, dtype=float)
    inside = (t > tlo - 0.001) & (t < thi + 0.001)
    if not inside.any():
        return math.nan
    dt = t[inside].max() - t[inside].min()
    dh = h[inside].max() - h[inside].min()
    if dt == 0.0:
        return 2000.0 if dh > 0.0 else math.nan
    return min(dh / dt, 2000.0)


def curve_enthalpies(lev, window) -> np.ndarray:
    """The enthalpy of every refined point of a level, as drawn.

    Input points have their row's enthalpy; reach points continue the
    curve's end at the level's slope; new points lie on the line between
    the working points around them.

    Parameters
    ----------
    lev : RefinedLevel
        The refined level.
    window : pair of float
        The main window of the call, which bounds the slope's rows.

    Returns
    -------
    numpy.ndarray
        One enthalpy per refined point, J/kg; NaN where the point is drawn
        on the rug.
    """
    n = len(lev)
    h = np.full(n, math.nan)
    src_h = np.asarray(lev.level.enthalpy, dtype=float)
    for i, s in enumerate(lev.source):
        if s is not None:
            h[i] = src_h[s]
    working = [i for i in range(n) if lev.origin[i] is not Origin.NEW]
    slope = _reach_slope(lev.level, window)
    for i in working:
        if lev.origin[i] is Origin.REACH:
            q = next((j for j in (range(i + 1, n) if i == 0 else range(i - 1, -1, -1))
                      if lev.origin[j] is Origin.INPUT), None)
            if q is not None:
                h[i] = (lev.temperature[i] - lev.temperature[q]) * slope + h[q]
    for a, b in zip(working, working[1:]):
        for i in range(a + 1, b):
            h[i] = h[a] + (h[b] - h[a]) * (i - a) / (b - a)
    return h


SECOND_FRACTION_FLOOR = 1.0e-6   # the library's test for a second fraction


def last_second_fraction_row(level, drawable) -> Optional[int]:
    """The drawable input row of highest enthalpy whose second fraction is
    above the library's floor, 1e-6.

    Of equal enthalpies the later row is taken: the library's stable sort
    keeps them in input order.

    Parameters
    ----------
    level : Level
        The flash level.
    drawable : sequence of bool
        Per row whether it is drawn.

    Returns
    -------
    int or None
        The 0-based row; None when no drawable row carries a second
        fraction.
    """
    y = np.asarray(level.second, dtype=float)
    h = np.asarray(level.enthalpy, dtype=float)
    rows = [j for j in np.argsort(h, kind="stable") if drawable[j] and y[j] > SECOND_FRACTION_FLOOR]
    return int(rows[-1]) if rows else None


def _draw_second_fraction(ax, level, drawable):
    """The input rows' second fraction on a twin axis; legend entries go to
    ``ax`` so that one legend lists everything. Returns the twin or None."""
    last = last_second_fraction_row(level, drawable)
    if last is None:
        return None
    t = np.asarray(level.temperature, dtype=float)
    y = np.asarray(level.second, dtype=float)
    order = [j for j in np.argsort(t, kind="stable") if drawable[j]]
    twin = ax.twinx()
    style = dict(color="C5", lw=0.9, marker=".", ms=5)
    twin.plot(t[order], y[order], "--", **style)
    twin.scatter([t[last]], [y[last]], s=90, facecolors="none", edgecolors="C5",
                 linewidths=1.4, zorder=6)
    twin.annotate(f"row {last + 1}", (t[last], y[last]), xytext=(7, 5),
                  textcoords="offset points", fontsize=8, color="C5")
    twin.set_ylim(bottom=0.0, top=1.15 * float(y[order].max()))
    twin.set_ylabel("second fraction [kg/kg] (input rows)")
    ax.plot([], [], "--", label="second fraction, kg/kg (right axis)", **style)
    ax.scatter([], [], s=90, facecolors="none", edgecolors="C5", linewidths=1.4,
               label="last row with a second fraction (its row named)")
    return twin


def pressure_text(p: float) -> str:
    """A level's pressure as a title shows it.

    Parameters
    ----------
    p : float
        The pressure in Pa, as the tool and the tables give it.

    Returns
    -------
    str
        As the tool prints it, the shortest of 15 to 17 significant digits
        that reads back as the same double (99999.99999999999 Pa, which
        rounding would show as 100000), with its unit.
    """
    return f"{_checks.exact(p)} Pa"


def plot_refinement(result: Refinement, out: Union[str, Path],
                    title: Optional[str] = None) -> Path:
    """Draw every level of a refinement into one PNG file.

    The file is drawn beside its place under a hidden name and put there
    whole, or not at all.

    Parameters
    ----------
    result : Refinement
        What ``refine`` gave.
    out : str or pathlib.Path
        The PNG file; its folder must exist.
    title : str, optional
        The figure's title.

    Returns
    -------
    pathlib.Path
        The file written.

    Raises
    ------
    OSError
        When the file cannot be written, saying so as the tool says it.
    """
    plt = _pyplot()
    out = Path(out)
    # Drawn beside the file under a hidden name and put in its place when
    # complete, as the tool writes its files (docs/cli.md): a failed write
    # leaves no empty or partial picture, and an older one as it was. A
    # device or a FIFO is written as it stands.
    target = Path(os.path.realpath(out))
    beside = not target.exists() or target.is_file()
    try:
        if beside:
            fd, scratch = tempfile.mkstemp(prefix=f".{target.name}.", dir=target.parent)
            stream = os.fdopen(fd, "wb")
        else:
            stream = open(out, "wb")
    except OSError as exc:
        refusal = OSError(f"{out}: cannot open for writing: {exc.strerror}")
        refusal.errno = exc.errno
        raise refusal from None
    try:
        with stream:
            fig = draw_refinement(result, title)
            try:
                fig.savefig(stream, format="png", dpi=110)
            finally:
                plt.close(fig)
        if beside:
            _give_permissions(scratch, target)
            os.replace(scratch, target)
    except OSError as exc:
        if beside:
            with contextlib.suppress(OSError):
                os.remove(scratch)
        refusal = OSError(f"{out}: cannot be written: {exc.strerror}")
        refusal.errno = exc.errno
        raise refusal from None
    except BaseException:
        if beside:
            with contextlib.suppress(OSError):
                os.remove(scratch)
        raise
    return out


def _give_permissions(made: str, target: Path) -> None:
    """Those of the file replaced, else 0666 less the umask, as a file
    opened anew gets them (mkstemp makes 0600)."""
    try:
        mode = stat.S_IMODE(os.stat(target).st_mode)
    except FileNotFoundError:
        mask = os.umask(0)
        os.umask(mask)
        mode = 0o666 & ~mask
    os.chmod(made, mode)


def draw_refinement(result: Refinement, title: Optional[str] = None):
    """The figure of ``plot_refinement``, one axes per level, not saved.

    Temperatures in K as the tables give them; enthalpies, which the tables
    give in J/kg, drawn in kJ/kg; pressures in Pa. Neither axis takes an
    offset or a power of ten: the ticks read as the values.

    Parameters
    ----------
    result : Refinement
        What ``refine`` gave.
    title : str, optional
        The figure's title.

    Returns
    -------
    matplotlib.figure.Figure
    """
    plt = _pyplot()
    levels = result.levels
    nrows = max(1, len(levels))
    # The first axes holds the key alone (fig.axes[0]); the levels follow.
    fig, axes = plt.subplots(nrows + 1, 1, figsize=(8.0, 0.8 + 3.6 * nrows), squeeze=False,
                             layout="constrained",
                             gridspec_kw={"height_ratios": [0.8] + [3.6] * nrows})
    key, axes = axes[0, 0], axes[1:]
    window = result.table.window
    for k, (ax, lev) in enumerate(zip(axes[:, 0], levels), start=1):
        inp = lev.level
        t = np.asarray(inp.temperature, dtype=float)
        h = np.asarray(inp.enthalpy, dtype=float) * _KJ_PER_J
        drawable = (t >= 0.1) & (t <= 1.0e30) & np.isfinite(h)
        kept = np.zeros(len(t), dtype=bool)
        kept[lev.kept] = True
        hc = curve_enthalpies(lev, window) * _KJ_PER_J
        tc = lev.temperature
        on_axes = np.isfinite(hc)
        ax.plot(tc[on_axes], hc[on_axes], "-", color="0.55", lw=1.0, zorder=1,
                label="refined curve")
        sel = drawable & ~kept
        if sel.any():
            ax.scatter(t[sel], h[sel], marker="x", color="0.65", s=36, zorder=2,
                       label="screened input point")
        sel = drawable & kept
        ax.scatter(t[sel], h[sel], marker="o", color="C0", s=30, zorder=3,
                   label="kept input point")
        for row, marker, colour, label in ((inp.bubble, "^", "C1", "bubble point"),
                                           (inp.dew, "v", "C4", "dew point")):
            if row is not None and drawable[row]:
                ax.scatter([t[row]], [h[row]], marker=marker, s=110, facecolors="none",
                           edgecolors=colour, linewidths=1.6, zorder=4, label=label)
        origin = np.array([o.value for o in lev.origin])
        new = (origin == Origin.NEW.value)
        reach = (origin == Origin.REACH.value)
        if (new & on_axes).any():
            ax.scatter(tc[new & on_axes], hc[new & on_axes], marker="o", s=14, color="C2",
                       zorder=5, label="new point (on the working curve)")
        if (reach & on_axes).any():
            ax.scatter(tc[reach & on_axes], hc[reach & on_axes], marker="s", s=40,
                       color="C3", zorder=5, label="reach point")
        rug = (new | reach) & ~on_axes
        if rug.any():
            ax.plot(tc[rug], np.zeros(rug.sum()), "|", ms=14, color="C3",
                    transform=ax.get_xaxis_transform(), label="new/reach point (rug)")
        pressure = f", p = {pressure_text(inp.pressure)}" if inp.pressure is not None else ""
        ax.set_title(f"level {k}{pressure}: {len(lev)} points "
                     f"({int(new.sum())} new, {int(reach.sum())} reach)", fontsize=10)
        ax.set_xlabel("temperature T [K]")
        ax.set_ylabel("enthalpy h [kJ/kg]")
        ax.ticklabel_format(axis="both", style="plain", useOffset=False)
        ax.grid(True, alpha=0.3)
        _draw_second_fraction(ax, inp, drawable)
    if not levels:
        axes[0, 0].text(0.5, 0.5, "no levels", ha="center", transform=axes[0, 0].transAxes)
    _draw_key(key, axes[:, 0])
    fig.suptitle(title if title is not None else (result.table.name or "refined curve"))
    return fig


def _draw_key(key, level_axes) -> None:
    """Every mark any level shows, once, in the axes above the levels."""
    handles, labels = [], []
    for ax in level_axes:
        for h, label in zip(*ax.get_legend_handles_labels()):
            if label not in labels:
                handles.append(h)
                labels.append(label)
    key.axis("off")
    if handles:
        key.legend(handles, labels, loc="center", ncol=3, fontsize=8, frameon=False)
