#!/usr/bin/python3
"""A live host: water from 10 bar to 1 bar, end to end through Vornel.

The host
  1. asks the library for the pressure levels between 10 bar and 1 bar;
  2. computes a coarse flash table itself at those levels with IAPWS-IF97
     (python3-iapws): a few liquid points, the saturated liquid (bubble
     point), two wet-steam points, the saturated vapour (dew point) and a few
     superheated points, temperature in K, enthalpy in J/kg;
  3. refines it;
  4. evaluates the enthalpy at the refined temperatures (the phase class
     says which side of the boiling point a temperature at saturation
     belongs to);
  5. prints how far a piecewise-linear curve through the refined points is
     from the true curve, max and RMS over a fine temperature grid, beside
     the same for the points a careful host would space by hand: the same
     number of points, the bubble and the dew point among them, the others
     evenly spaced in temperature on each side of the boiling point (the
     sides sharing the points in proportion to their temperature spans),
     and the ratio refined/even of both errors. Evenly spaced points that
     missed the boiling point would cut straight across the latent heat,
     and their error would measure only that.

Run from the repository root (after a build):
    PYTHONPATH=python /usr/bin/python3 examples/water_host.py [--plot water.png]
"""
import argparse
import os
import sys

import numpy as np
from iapws import IAPWS97

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import vornel  # noqa: E402
from vornel import PhaseClass  # noqa: E402

T_LOW, T_HIGH = 300.0, 480.0   # K, main window
CLEARANCE = 8.0                # K between the one-phase points and saturation


def enthalpy(p, t):
    """J/kg of one-phase water at p Pa and t K."""
    return IAPWS97(P=p * 1e-6, T=t).h * 1e3


def saturation(p):
    liq, vap = IAPWS97(P=p * 1e-6, x=0.0), IAPWS97(P=p * 1e-6, x=1.0)
    return liq.T, liq.h * 1e3, vap.h * 1e3


def coarse_level(p, n_liquid=4, n_vapour=3):
    ts, hf, hg = saturation(p)
    rows = [[t, enthalpy(p, t), 0.0, 0.0] for t in np.linspace(T_LOW, ts - CLEARANCE, n_liquid)]
    bubble = len(rows)
    rows.append([ts, hf, 0.0, 0.0])
    rows += [[ts, hf + x * (hg - hf), x, 0.0] for x in (0.3, 0.7)]
    dew = len(rows)
    rows.append([ts, hg, 1.0, 0.0])
    rows += [[t, enthalpy(p, t), 1.0, 0.0] for t in np.linspace(ts + CLEARANCE, T_HIGH, n_vapour)]
    return vornel.Level.from_points(rows, bubble=bubble, dew=dew, pressure=p)


def refined_enthalpy(p, t, cls, ts, hf, hg):
    if cls is PhaseClass.BUBBLE:
        return hf
    if cls is PhaseClass.DEW:
        return hg
    if cls is PhaseClass.LIQUID and t >= ts:
        return hf
    if cls is PhaseClass.VAPOUR and t <= ts:
        return hg
    return enthalpy(p, t)


def hand_spaced(t_low, t_high, ts, n):
    """n temperatures from t_low to t_high: the liquid side evenly spaced
    up to the bubble point at ts, the vapour side evenly spaced from the
    dew point at ts, so ts stands twice. Returns the temperatures and, per
    point, whether it is on the liquid side (the bubble point included)."""
    if n < 4:
        raise ValueError("hand spacing needs at least 4 points: both ends, bubble and dew")
    liquid_span, vapour_span = max(ts - t_low, 0.0), max(t_high - ts, 0.0)
    intervals = n - 2                      # bubble to dew is no interval
    liquid = round(intervals * liquid_span / (liquid_span + vapour_span))
    if liquid_span > 0.0 and vapour_span > 0.0:
        liquid = min(max(liquid, 1), intervals - 1)
    vapour = intervals - liquid
    t_liquid = np.linspace(t_low, ts, liquid + 1) if liquid else np.array([ts])
    t_vapour = np.linspace(ts, t_high, vapour + 1) if vapour else np.array([ts])
    t = np.concatenate([t_liquid, t_vapour])
    on_liquid_side = np.arange(len(t)) < len(t_liquid)
    return t, on_liquid_side


def hand_spaced_enthalpy(p, t, on_liquid_side, ts, hf, hg):
    if t == ts:
        return hf if on_liquid_side else hg
    return enthalpy(p, t)


def errors(curve_t, curve_h, grid, true_h):
    """Max and RMS of the piecewise-linear curve through the points, in
    their order, against the truth on grid. Along a water curve the
    temperature never falls, so every grid temperature lies on one segment;
    the refined curve's step at the boiling point is the vertical segment
    from its bubble to its dew point."""
    t, h = np.asarray(curve_t, dtype=float), np.asarray(curve_h, dtype=float)
    if np.any(np.diff(t) < 0):
        raise SystemExit("refined temperatures fall along the curve")
    err = np.abs(deviation(t, h, grid, true_h))
    return err.max(), np.sqrt(np.mean(err ** 2))


def deviation(curve_t, curve_h, grid, true_h):
    """Piecewise-linear curve through the points minus the truth, J/kg."""
    return np.interp(grid, np.asarray(curve_t, dtype=float), np.asarray(curve_h, dtype=float)) - true_h


def plot_deviations(path, rows):
    """One axes per level: how far each curve is from the truth along the
    temperature, with the points each curve is drawn through."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from vornel.plot import pressure_text
    fig, axes = plt.subplots(len(rows), 1, figsize=(8.0, 2.8 * len(rows)), squeeze=False,
                             layout="constrained")
    for ax, (k, p, grid, curves) in zip(axes[:, 0], rows):
        for (label, t, dev, err), colour in zip(curves, ("C0", "C1")):
            # kJ/kg, as the legend and the printed table give the errors.
            ax.plot(grid, np.asarray(dev) / 1e3, "-", color=colour, lw=1.0,
                    label=f"{label}: max {err / 1e3:.3f} kJ/kg")
            ax.plot(t, np.zeros(len(t)), "|", color=colour, ms=10)
        ax.axhline(0.0, color="0.6", lw=0.6)
        ax.set_title(f"level {k}, p = {pressure_text(p)}", fontsize=10)
        ax.set_xlabel("temperature T [K]")
        ax.set_ylabel("curve - IAPWS-IF97 [kJ/kg]")
        ax.ticklabel_format(axis="both", style="plain", useOffset=False)
        ax.legend(fontsize=7, loc="best")
        ax.grid(True, alpha=0.3)
    fig.suptitle(f"water: {len(rows[0][3][0][1])} refined points against as many "
                 "evenly spaced ones (bubble and dew point kept)")
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--target", type=int, default=16, help="points wanted per level (<= 24)")
    ap.add_argument("--grid", type=int, default=1801, help="temperatures of the fine grid")
    ap.add_argument("--plot", metavar="PNG", help="draw both curves' deviations per level")
    args = ap.parse_args(argv)
    drawn = []

    pressures = vornel.pressure_levels(1.0e6, 1.0e5)
    levels = [coarse_level(p) for p in pressures]
    try:
        result = vornel.refine(levels, target=args.target, window=(T_LOW, T_HIGH),
                               phase_codes=(1, 5))
    except ValueError as exc:
        # The library's own words for what it refuses, as a usage error.
        ap.error(str(exc))
    s = result.status
    print(f"water, {len(pressures)} levels from {pressures[0] / 1e5:g} bar to "
          f"{pressures[-1] / 1e5:g} bar; "
          f"status: {s.meanings[0]}")
    print("errors against IAPWS-IF97 in kJ/kg; even = the same number of points, evenly "
          "spaced on each side of the boiling point, bubble and dew point kept")
    print(f"{'level':>5} {'p / bar':>8} {'Tsat / K':>9} {'points':>6} | "
          f"{'refined: max':>12} {'RMS':>8} | {'even: max':>10} {'RMS':>8} | "
          f"{'refined/even: max':>17} {'RMS':>6}")
    for k, (p, lev) in enumerate(zip(pressures, result.levels), start=1):
        ts, hf, hg = saturation(p)
        t = lev.temperature
        h = [refined_enthalpy(p, ti, c, ts, hf, hg) for ti, c in zip(t, lev.phase)]
        grid = np.linspace(t.min(), t.max(), args.grid)
        grid = grid[np.abs(grid - ts) > 1e-6]
        true_h = np.array([enthalpy(p, g) for g in grid])
        r_max, r_rms = errors(t, h, grid, true_h)
        even, liquid_side = hand_spaced(t.min(), t.max(), ts, len(t))
        even_h = [hand_spaced_enthalpy(p, e, side, ts, hf, hg)
                  for e, side in zip(even, liquid_side)]
        e_max, e_rms = errors(even, even_h, grid, true_h)
        print(f"{k:>5} {p / 1e5:>8.4f} {ts:>9.3f} {len(t):>6} | {r_max / 1e3:>12.3f} "
              f"{r_rms / 1e3:>8.3f} | {e_max / 1e3:>10.3f} {e_rms / 1e3:>8.3f} | "
              f"{r_max / e_max:>17.3f} {r_rms / e_rms:>6.3f}")
        drawn.append((k, p, grid, [("refined", t, deviation(t, h, grid, true_h), r_max),
                                   ("even", even, deviation(even, even_h, grid, true_h), e_max)]))
    if args.plot:
        plot_deviations(args.plot, drawn)
        print(args.plot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
