#!/usr/bin/python3
"""A live host: the wet propane/n-butane stream, 10 bar to 5 bar, end to end.

The host
  1. asks the library for the pressure levels between 10 bar and 5 bar;
  2. computes the coarse flash table of examples/wet_stream.json itself, with
     the model of examples/generate_wet_stream.py (Raoult's law for the
     hydrocarbons, IAPWS-IF97 for water, free water immiscible with the
     hydrocarbon liquid), and refines it;
  3. evaluates the stream's enthalpy at the refined temperatures;
  4. prints how far a piecewise-linear curve through the refined points is
     from the model's curve, max and RMS over a fine temperature grid, beside
     the same for as many points spaced by hand, and the ratio refined/even
     of both. A careful host spacing by hand keeps the ends and the three
     points where the curve bends (the bubble point, the hydrocarbon dew
     point and the water dew point, all rows of the coarse table) and spaces
     the others evenly in temperature between them, each of the four
     stretches taking a share in proportion to its temperature span.

The cooling curve of this stream is continuous in temperature (a mixture
boils over a range), and its enthalpy rises with temperature everywhere, so
every grid temperature lies on one segment of either curve.

Run from the repository root (after a build):
    PYTHONPATH=python /usr/bin/python3 examples/wet_stream_host.py
"""
import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import generate_wet_stream as model  # noqa: E402
import vornel  # noqa: E402
from vornel import PhaseClass  # noqa: E402


def enthalpy(p, t, cls=None):
    """J/kg of the stream at p Pa and t K. A refined point that repeats the
    bubble or the dew row takes that row's state: its temperature is rounded
    as in the table, which may put it a hair on the far side."""
    phase = {PhaseClass.BUBBLE: "bubble", PhaseClass.DEW: "dew"}.get(cls, "auto")
    return model.state(float(t), p, phase)[0]


def bends(p):
    """Bubble, hydrocarbon dew and water dew temperatures, as the table
    rounds them."""
    return tuple(round(f(p), 4) for f in (model.bubble_t, model.hydrocarbon_dew_t,
                                          model.water_dew_t))


def hand_spaced(t_low, t_high, kinks, n):
    """n temperatures from t_low to t_high, the kinks among them, the other
    points evenly spaced between neighbouring ones; each stretch takes at
    least one interval and the rest in proportion to its span (largest
    remainder first, the earlier stretch on a tie)."""
    edges = [t_low, *[k for k in kinks if t_low < k < t_high], t_high]
    spans = np.diff(edges)
    stretches = len(spans)
    if n - 1 < stretches:
        raise ValueError(f"hand spacing needs at least {stretches + 1} points")
    share = (n - 1 - stretches) * spans / spans.sum()
    counts = 1 + np.floor(share).astype(int)
    left = n - 1 - counts.sum()
    for i in sorted(range(stretches), key=lambda i: (-(share[i] - np.floor(share[i])), i))[:left]:
        counts[i] += 1
    t = [t_low]
    for a, b, c in zip(edges, edges[1:], counts):
        t += list(np.linspace(a, b, c + 1)[1:])
    return np.array(t)


def errors(curve_t, curve_h, grid, true_h):
    """Max and RMS of the piecewise-linear curve through the points against
    the model on grid, J/kg."""
    t = np.asarray(curve_t, dtype=float)
    if np.any(np.diff(t) < 0):
        raise SystemExit("temperatures fall along the curve")
    err = np.abs(np.interp(grid, t, np.asarray(curve_h, dtype=float)) - true_h)
    return err.max(), np.sqrt(np.mean(err ** 2))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--target", type=int, default=model.TARGET, help="points wanted per level (<= 24)")
    ap.add_argument("--grid", type=int, default=841, help="temperatures of the fine grid")
    args = ap.parse_args(argv)

    pressures = vornel.pressure_levels(model.P_HIGH, model.P_LOW)
    table = dict(model.table(), levels=[model.level(float(p)) for p in pressures])
    result = vornel.refine(table, target=args.target)
    s = result.status
    print(f"{table['name']}: {len(pressures)} levels; status: {'; '.join(s.meanings)}")
    print("errors against the model in kJ/kg; even = as many points, evenly spaced between "
          "the ends, the bubble, the hydrocarbon dew and the water dew point")
    print(f"{'level':>5} {'p / bar':>8} {'Tbub / K':>9} {'Thc / K':>8} {'Twat / K':>9} "
          f"{'points':>6} | {'refined: max':>12} {'RMS':>8} | {'even: max':>10} {'RMS':>8} | "
          f"{'refined/even: max':>17} {'RMS':>6}")
    for k, (p, lev) in enumerate(zip(pressures, result.levels), start=1):
        p = float(p)
        t = lev.temperature
        h = [enthalpy(p, ti, c) for ti, c in zip(t, lev.phase)]
        grid = np.linspace(t.min(), t.max(), args.grid)
        true_h = np.array([enthalpy(p, g) for g in grid])
        r_max, r_rms = errors(t, h, grid, true_h)
        kinks = bends(p)
        even = hand_spaced(t.min(), t.max(), kinks, len(t))
        e_max, e_rms = errors(even, [enthalpy(p, e) for e in even], grid, true_h)
        print(f"{k:>5} {p / 1e5:>8.4f} {kinks[0]:>9.3f} {kinks[1]:>8.3f} {kinks[2]:>9.3f} "
              f"{len(t):>6} | {r_max / 1e3:>12.3f} {r_rms / 1e3:>8.3f} | {e_max / 1e3:>10.3f} "
              f"{e_rms / 1e3:>8.3f} | {r_max / e_max:>17.3f} {r_rms / e_rms:>6.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
