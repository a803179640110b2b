#!/usr/bin/python3
"""Writes examples/water.json: a coarse flash table of pure water.

The stream runs from 10 bar to 1 bar, so the table is laid out on the five
pressure levels that the library chooses for P1 = 1e6 Pa, P2 = 1e5 Pa (the
same arithmetic as `vornel levels 1e6 1e5`, repeated below). At every level
the points cross the boiling point: liquid below it, the saturated liquid
(the bubble point, vapour fraction 0), two wet-steam points at the
saturation temperature, the saturated vapour (the dew point, vapour
fraction 1) and superheated steam above it.

Properties come from IAPWS-IF97 through Debian's python3-iapws. Units:
temperature K, enthalpy J/kg (IAPWS reference state: the internal energy
and entropy of the saturated liquid at the triple point are zero), vapour
fraction as a mass fraction, pressure Pa. J/kg keeps the enthalpy extent of a
level (about 2.7e6 J/kg) well above 100 times the temperature window, so the
refinement weighs the curve by its enthalpy steps, as it does for a host.

Run by hand with /usr/bin/python3 examples/generate_water.py; the output is
deterministic and committed.
"""
import json
import math
import os

from iapws import IAPWS97

P_HIGH = 1.0e6  # Pa, 10 bar
P_LOW = 1.0e5   # Pa, 1 bar
T_LOW, T_HIGH = 300.0, 480.0   # K, the main window
TARGET = 16
LIQUID_POINTS = 4
WET_FRACTIONS = (0.3, 0.7)
VAPOUR_POINTS = 3
# Clearance of the one-phase points from the saturation temperature: the
# refinement treats a point within 1% of the window (1.8 K) and 1% of the
# enthalpy scale of the bubble or dew point as its duplicate.
CLEARANCE = 8.0


def pressure_levels(p1, p2, p3=0.0):
    """The levels chosen for a stream, highest first (routine's own rule)."""
    pmax = max(p1, p2, p3)
    m12 = max(p1, p2)
    top = 1000000.0 if pmax < 0.1 else pmax
    if m12 < 0.1:
        top = top + 50000.0
    if pmax < 0.1:
        low = 200000.0
    else:
        a, b = 0.95 * top, top - 50000.0
        low = a if a > b else b
        for p in (p1, p2, p3):
            if p > 0.1 and p < low:
                low = p
    r = low / top
    g = min(0.95, (0.2 * top) / 5000000.0 + 0.7)
    g2 = g * g
    g3 = g * g2
    if pmax < 0.1:
        n = 2
    else:
        n = 5 if r < g3 else 4 if r < g2 else 3 if r < g else 2
    f = math.pow(r, 1.0 / float(n - 1)) if n >= 3 else r
    levels = [top]
    for _ in range(2, n + 1):
        levels.append(levels[-1] * f)
    return levels


def spaced(a, b, count):
    """count temperatures from a to b, evenly spaced, both ends included."""
    return [a + (b - a) * i / (count - 1) for i in range(count)]


def rounded(temperatures):
    return [round(t, 4) for t in temperatures]


def point(t, h, x):
    return [round(t, 4), round(h * 1000.0, 2), x, 0.0]


def level(p):
    mpa = p / 1.0e6
    sat_l = IAPWS97(P=mpa, x=0.0)
    sat_v = IAPWS97(P=mpa, x=1.0)
    tsat = sat_l.T
    pts = []
    # Temperatures are rounded before the properties are evaluated, so that
    # every row of the file is a consistent state.
    for t in rounded(spaced(T_LOW, tsat - CLEARANCE, LIQUID_POINTS)):
        pts.append(point(t, IAPWS97(P=mpa, T=t).h, 0.0))
    bubble = len(pts) + 1
    pts.append(point(tsat, sat_l.h, 0.0))
    for x in WET_FRACTIONS:
        pts.append(point(tsat, (1.0 - x) * sat_l.h + x * sat_v.h, x))
    pts.append(point(tsat, sat_v.h, 1.0))
    dew = len(pts)
    for t in rounded(spaced(tsat + CLEARANCE, T_HIGH, VAPOUR_POINTS)):
        pts.append(point(t, IAPWS97(P=mpa, T=t).h, 1.0))
    return {"pressure": p, "bubble": bubble, "dew": dew, "points": pts}


def main():
    table = {
        "name": "water, 10 bar to 1 bar",
        "target": TARGET,
        # Liquid at the inlet, vapour at the outlet: a boiler stream.
        "phase_codes": [1, 5],
        "window": [T_LOW, T_HIGH],
        "secondary": [0.0, 0.0],
        "levels": [level(p) for p in pressure_levels(P_HIGH, P_LOW)],
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "water.json")
    with open(path, "w", encoding="ascii") as out:
        write_table(out, table)


def write_table(out, table):
    """JSON with one point per line, so that diffs stay readable."""
    head = {k: v for k, v in table.items() if k != "levels"}
    out.write("{\n")
    for k, v in head.items():
        out.write("  %s: %s,\n" % (json.dumps(k), json.dumps(v)))
    out.write('  "levels": [\n')
    for i, lev in enumerate(table["levels"]):
        out.write('    {"pressure": %s, "bubble": %d, "dew": %d,\n'
                  % (json.dumps(lev["pressure"]), lev["bubble"], lev["dew"]))
        out.write('     "points": [\n')
        rows = ["       " + json.dumps(p) for p in lev["points"]]
        out.write(",\n".join(rows) + "\n")
        out.write("     ]}" + ("," if i + 1 < len(table["levels"]) else "") + "\n")
    out.write("  ]\n}\n")


if __name__ == "__main__":
    main()
