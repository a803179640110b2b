#!/usr/bin/python3
"""Writes examples/propane_butane.json: a coarse flash table of a
wide-boiling mixture, 50 mol% propane and 50 mol% n-butane.

The stream runs from 10 bar to 2 bar; the table is laid out on the five
pressure levels that the library chooses for P1 = 1e6 Pa, P2 = 2e5 Pa (the
arithmetic of `vornel levels 1e6 2e5`, shared with generate_water.py). Each
level has liquid points below the bubble point, the bubble point, four
two-phase points at temperatures evenly between bubble and dew point, the
dew point and vapour points above it. Bubble and dew point lie about 15 K
apart, so the two-phase part of every curve is refined.

Model (an ideal solution, adequate for a demonstration, not for design):

* Vapour-liquid equilibrium by Raoult's law, K_i = Psat_i(T) / P, bubble
  point from sum z_i K_i = 1, dew point from sum z_i / K_i = 1, two-phase
  points from the Rachford-Rice equation; all solved by bisection.
* Vapour pressures by the Antoine equation log10(Psat / bar) = A - B/(T + C),
  with the constants tabulated in the NIST Chemistry WebBook (SRD 69):
    propane   A 4.53678, B 1149.36,  C 24.906  (Kemp and Egan, 1938;
              277.6 to 360.8 K, used here down to about 250 K)
    n-butane  A 4.35576, B 1175.581, C -2.071  (Das, Reed and Eubank, 1973;
              272.66 to 425.0 K, used here down to about 270 K)
* Vapour: an ideal gas with constant heat capacities at 298.15 K,
  propane 73.6 J/(mol K), n-butane 98.5 J/(mol K) (approximate values of
  the NIST WebBook's gas-phase data). Enthalpy reference: each component as
  an ideal gas at 298.15 K has enthalpy 0.
* Liquid: the ideal-gas enthalpy less the heat of vaporisation, taken at
  the normal boiling point and carried to T by Watson's relation
  dHvap(T) = dHvap(Tb) ((Tc - T) / (Tc - Tb))^0.38, with
    propane   dHvap(Tb) 19.04 kJ/mol, Tb 231.04 K, Tc 369.83 K
    n-butane  dHvap(Tb) 22.44 kJ/mol, Tb 272.65 K, Tc 425.12 K
  (Poling, Prausnitz and O'Connell, The Properties of Gases and Liquids,
  5th ed., appendix A). Every temperature of the table stays below the
  critical temperature of propane.
* Molar masses 44.097 and 58.123 g/mol. Units of the table: temperature K,
  enthalpy J/kg of mixture, vapour fraction as a mass fraction, pressure Pa.

Run by hand with /usr/bin/python3 examples/generate_mixture.py; the output
is deterministic and committed.
"""
import os

from generate_water import pressure_levels, rounded, spaced, write_table

P_HIGH = 1.0e6  # Pa, 10 bar
P_LOW = 2.0e5   # Pa, 2 bar
T_LOW, T_HIGH = 240.0, 380.0   # K, the main window
TARGET = 20
LIQUID_POINTS = 3
TWO_PHASE_POINTS = 4
VAPOUR_POINTS = 3
CLEARANCE = 6.0   # K between a one-phase point and the bubble or dew point
T_REF = 298.15

Z = (0.5, 0.5)
COMPONENTS = (
    # name, Antoine A, B, C, cp ideal gas J/(mol K), dHvap(Tb) J/mol, Tb, Tc, M g/mol
    ("propane", 4.53678, 1149.36, 24.906, 73.6, 19040.0, 231.04, 369.83, 44.097),
    ("n-butane", 4.35576, 1175.581, -2.071, 98.5, 22440.0, 272.65, 425.12, 58.123),
)


def psat(c, t):
    """Vapour pressure in Pa."""
    return 1.0e5 * 10.0 ** (c[1] - c[2] / (t + c[3]))


def h_vapour(c, t):
    return c[4] * (t - T_REF)


def h_liquid(c, t):
    return h_vapour(c, t) - c[5] * ((c[7] - t) / (c[7] - c[6])) ** 0.38


def bisect(f, a, b):
    """Root of f in [a, b], f(a) and f(b) of opposite sign; 200 halvings."""
    fa = f(a)
    for _ in range(200):
        m = 0.5 * (a + b)
        fm = f(m)
        if (fm < 0.0) == (fa < 0.0):
            a, fa = m, fm
        else:
            b = m
    return 0.5 * (a + b)


def k_values(t, p):
    return [psat(c, t) / p for c in COMPONENTS]


def bubble_t(p):
    return bisect(lambda t: sum(z * k for z, k in zip(Z, k_values(t, p))) - 1.0, 150.0, 420.0)


def dew_t(p):
    return bisect(lambda t: sum(z / k for z, k in zip(Z, k_values(t, p))) - 1.0, 150.0, 420.0)


def split(t, p):
    """Molar vapour fraction and the liquid and vapour compositions at t."""
    k = k_values(t, p)

    def rachford_rice(beta):
        return sum(z * (ki - 1.0) / (1.0 + beta * (ki - 1.0)) for z, ki in zip(Z, k))

    beta = bisect(lambda b: -rachford_rice(b), 0.0, 1.0)
    x = [z / (1.0 + beta * (ki - 1.0)) for z, ki in zip(Z, k)]
    y = [ki * xi for ki, xi in zip(k, x)]
    return beta, x, y


def molar_mass(frac):
    return sum(f * c[8] for f, c in zip(frac, COMPONENTS))


def state(t, p, phase):
    """Row [T, h J/kg, mass vapour fraction, 0] of the mixture at t."""
    m_mix = molar_mass(Z)
    if phase == "liquid":
        h = sum(z * h_liquid(c, t) for z, c in zip(Z, COMPONENTS))
        xv = 0.0
    elif phase == "vapour":
        h = sum(z * h_vapour(c, t) for z, c in zip(Z, COMPONENTS))
        xv = 1.0
    else:
        beta, x, y = split(t, p)
        hl = sum(xi * h_liquid(c, t) for xi, c in zip(x, COMPONENTS))
        hv = sum(yi * h_vapour(c, t) for yi, c in zip(y, COMPONENTS))
        h = (1.0 - beta) * hl + beta * hv
        xv = round(beta * molar_mass(y) / m_mix, 6)
    return [t, round(h / (m_mix * 1.0e-3), 2), xv, 0.0]


def level(p):
    tb = round(bubble_t(p), 4)
    td = round(dew_t(p), 4)
    pts = [state(t, p, "liquid") for t in rounded(spaced(T_LOW + 10.0, tb - CLEARANCE, LIQUID_POINTS))]
    pts.append(state(tb, p, "liquid"))
    bubble = len(pts)
    inner = spaced(tb, td, TWO_PHASE_POINTS + 2)[1:-1]
    pts += [state(t, p, "two-phase") for t in rounded(inner)]
    pts.append(state(td, p, "vapour"))
    dew = len(pts)
    pts += [state(t, p, "vapour") for t in rounded(spaced(td + CLEARANCE, T_HIGH - 10.0, VAPOUR_POINTS))]
    return {"pressure": p, "bubble": bubble, "dew": dew, "points": pts}


def main():
    table = {
        "name": "propane/n-butane 50/50, 10 bar to 2 bar",
        "target": TARGET,
        "phase_codes": [1, 5],
        "window": [T_LOW, T_HIGH],
        # The secondary window reaches past the table at both ends: 230 K is
        # also the reach target, so every curve gets a reach point 20 K
        # below its first point and one 10 K above its last.
        "secondary": [230.0, 390.0],
        "levels": [level(p) for p in pressure_levels(P_HIGH, P_LOW)],
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "propane_butane.json")
    with open(path, "w", encoding="ascii") as out:
        write_table(out, table)


if __name__ == "__main__":
    main()
