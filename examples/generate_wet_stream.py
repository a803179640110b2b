#!/usr/bin/python3
"""Writes examples/wet_stream.json: a coarse flash table of a wet light
hydrocarbon stream, 48 mol% propane, 48 mol% n-butane and 4 mol% water.

The stream runs from 10 bar to 5 bar; the table is laid out on the four
pressure levels that the library chooses for P1 = 1e6 Pa, P2 = 5e5 Pa (the
arithmetic of `vornel levels 1e6 5e5`, shared with generate_water.py).
Water and the hydrocarbon liquid do not mix, so on cooling the stream meets
three points, each row of the table standing at one of them or between two:

  water dew point       the first drop of liquid water (free water): the
                        stream's dew point, IDEW;
  hydrocarbon dew point the first drop of hydrocarbon liquid;
  bubble point          the last vapour, with both liquids present: IBUB.

Each level has liquid rows below the bubble point, the bubble point, two
rows with three phases, the hydrocarbon dew point, two rows of vapour with
free water, the water dew point and vapour rows above it. The second
fraction of a row is the mass fraction of free water in the stream: it is
largest (all the water) in the liquid, falls through the two-phase rows and
is 0 from the water dew point up; the cooling curve bends at each point.

Model (ideal, adequate for a demonstration, not for design):

* Hydrocarbons: Raoult's law with the Antoine constants, heat capacities,
  heats of vaporisation (Watson's relation) and molar masses of
  generate_mixture.py, imported from it; see its docstring for the sources.
  The hydrocarbon liquid holds no water.
* Water: IAPWS-IF97 through Debian's python3-iapws: the saturation pressure
  Psat_w(T) of the IF97 saturation line, the enthalpy of water vapour at
  its partial pressure and temperature (the saturated vapour wherever free
  water is present) and that of the saturated liquid at T for free water
  (the liquid's small rise in enthalpy with pressure, under 1 kJ/kg at
  10 bar, is left out). Molar mass 18.015268 g/mol.
* Free water is pure liquid water, immiscible with the hydrocarbon liquid.
  It forms where the water's partial pressure in the vapour would exceed
  Psat_w(T); then the vapour's water mole fraction is Psat_w(T) / P and the
  hydrocarbons split as a Raoult mixture at the pressure P - Psat_w(T) that
  is left to them. So:
    water dew point        Psat_w(T) = z_w P;
    hydrocarbon dew point  sum_i z'_i (P - Psat_w(T)) / Psat_i(T) = 1;
    bubble point           sum_i z'_i Psat_i(T) + Psat_w(T) = P;
  with z'_i the water-free hydrocarbon composition (here 50/50), each
  solved by bisection. On every level of the table the water dew point lies
  above the hydrocarbon dew point: with 4 mol% water at 10 bar, 349.0 K
  against 333.1 K.
* Enthalpies on one reference for the whole stream: every component as a
  vapour at 298.15 K has enthalpy 0 (the hydrocarbons as ideal gases,
  water as IF97 vapour at its triple-point pressure, a hair above the
  lowest that python3-iapws accepts and 0.25 kJ/kg below the ideal gas,
  a shift of the reference alone). The water's
  latent heat is the IF97 difference between its vapour and saturated
  liquid enthalpies.
* Units of the table: temperature K, enthalpy J/kg of stream, pressure Pa;
  the vapour fraction is the vapour's mass fraction of the whole stream,
  water included, and the second fraction the free water's.

Limits: liquid water only, so every temperature stays above 273.16 K (the
main window starts at 275 K; below 5 bar the bubble point of this stream
would fall under the freezing point); below the critical temperature of
propane, as in generate_mixture.py; no water dissolved in the hydrocarbon
liquid and no hydrocarbon in the water, no hydrates.

Run by hand with /usr/bin/python3 examples/generate_wet_stream.py; the
output is deterministic and committed. examples/wet_stream_host.py and the
tests import the model from here.
"""
import io
import os

from iapws import IAPWS97
from iapws.iapws97 import _PSat_T

from generate_mixture import COMPONENTS, T_REF, bisect, h_liquid, h_vapour, molar_mass, psat
from generate_water import pressure_levels, rounded, spaced, write_table

P_HIGH = 1.0e6  # Pa, 10 bar
P_LOW = 5.0e5   # Pa, 5 bar
T_LOW, T_HIGH = 275.0, 380.0   # K, the main window
TARGET = 20
LIQUID_POINTS = 3
THREE_PHASE_POINTS = 2
WET_VAPOUR_POINTS = 2
VAPOUR_POINTS = 3
# Clearance of the one-phase rows from the bubble and the water dew point:
# the refinement takes a row within 1% of the window (1.05 K here) and 1% of
# the enthalpy scale of either point for its duplicate.
CLEARANCE = 6.0

Z_WATER = 0.04
Z_HC = (0.48, 0.48)                                 # propane, n-butane
Z_DRY = tuple(z / sum(Z_HC) for z in Z_HC)          # water-free composition
M_WATER = 18.015268                                 # g/mol
P_REF_WATER = 611.657                               # Pa, the triple point


def psat_water(t):
    """Saturation pressure of water in Pa (IF97 saturation line)."""
    return _PSat_T(t) * 1.0e6


def _iapws_h(**state):
    """IF97 enthalpy in J/kg."""
    return IAPWS97(**state).h * 1.0e3


H_REF_WATER = _iapws_h(P=P_REF_WATER * 1.0e-6, T=T_REF)


def h_water_vapour(t, p_water=None):
    """J/mol of water vapour at t and its partial pressure p_water, or
    saturated when p_water is None or within 1e-9 of saturation: IF97 reads a
    state a rounding error off the saturation line as either phase."""
    if p_water is None or p_water >= psat_water(t) * (1.0 - 1.0e-9):
        h = _iapws_h(T=t, x=1.0)
    else:
        h = _iapws_h(P=p_water * 1.0e-6, T=t)
    return (h - H_REF_WATER) * M_WATER * 1.0e-3


def h_free_water(t):
    """J/mol of liquid water at t."""
    return (_iapws_h(T=t, x=0.0) - H_REF_WATER) * M_WATER * 1.0e-3


def water_dew_t(p):
    """Where the water's partial pressure in the all-vapour stream reaches
    its saturation pressure."""
    return bisect(lambda t: psat_water(t) - Z_WATER * p, 273.16, 600.0)


def hydrocarbon_dew_t(p):
    """First hydrocarbon liquid, with free water present (the water dew point
    lies above it on every level; hydrocarbon_dew_first says otherwise)."""
    return bisect(lambda t: sum(z * (p - psat_water(t)) / psat(c, t)
                                for z, c in zip(Z_DRY, COMPONENTS)) - 1.0, 273.16, 420.0)


def hydrocarbon_dew_first(p):
    """True when the hydrocarbons, all water still vapour, condense first."""
    t_hc = bisect(lambda t: sum(z * p / psat(c, t) for z, c in zip(Z_HC, COMPONENTS)) - 1.0,
                  150.0, 420.0)
    return t_hc > water_dew_t(p)


def bubble_t(p):
    """Last vapour: both liquids boil together."""
    return bisect(lambda t: sum(z * psat(c, t) for z, c in zip(Z_DRY, COMPONENTS))
                  + psat_water(t) - p, 273.16, 420.0)


def hydrocarbon_split(t, p_hc):
    """Vapour share beta of the hydrocarbons, a Raoult mixture of the
    water-free composition at the pressure p_hc left to them, and the
    liquid and vapour compositions."""
    k = [psat(c, t) / p_hc for c in COMPONENTS]
    if sum(z * ki for z, ki in zip(Z_DRY, k)) <= 1.0:
        beta = 0.0
    elif sum(z / ki for z, ki in zip(Z_DRY, k)) <= 1.0:
        beta = 1.0
    else:
        def rachford_rice(b):
            return sum(z * (ki - 1.0) / (1.0 + b * (ki - 1.0)) for z, ki in zip(Z_DRY, k))
        beta = bisect(lambda b: -rachford_rice(b), 0.0, 1.0)
    x = [z / (1.0 + beta * (ki - 1.0)) for z, ki in zip(Z_DRY, k)]
    y = [ki * xi for ki, xi in zip(k, x)]
    return beta, x, y


def flash(t, p, phase="auto"):
    """Moles per mole of stream at t and p: (hydrocarbon vapour share beta,
    hydrocarbon liquid and vapour compositions, water in the vapour, free
    water). phase "bubble" or "dew" fixes the stream at its bubble point
    (no vapour) or its dew point (no liquid), and "hydrocarbon dew" the
    hydrocarbons all vapour, whatever a rounded t would give."""
    z_hc, ps = sum(Z_HC), psat_water(t)
    if phase == "bubble":
        return 0.0, list(Z_DRY), list(Z_DRY), 0.0, Z_WATER
    if phase == "dew":
        return 1.0, list(Z_DRY), list(Z_DRY), Z_WATER, 0.0
    if phase == "hydrocarbon dew":
        s = ps / p
        vapour = z_hc / (1.0 - s)
        return 1.0, list(Z_DRY), list(Z_DRY), s * vapour, Z_WATER - s * vapour
    if ps < p:
        # Free water present: the vapour is saturated with water.
        s = ps / p
        beta, x, y = hydrocarbon_split(t, p - ps)
        vapour = beta * z_hc / (1.0 - s)
        free = Z_WATER - s * vapour
        if free > 0.0:
            return beta, x, y, s * vapour, free
    # All water in the vapour, which leaves the hydrocarbons the pressure
    # p V_hc / (V_hc + z_w); their vapour V_hc solves the split there.
    def excess(v_hc):
        beta = hydrocarbon_split(t, p * v_hc / (v_hc + Z_WATER))[0] if v_hc > 0.0 else 1.0
        return beta * z_hc - v_hc
    v_hc = z_hc if excess(z_hc) >= 0.0 else bisect(excess, 0.0, z_hc)
    beta, x, y = hydrocarbon_split(t, p * v_hc / (v_hc + Z_WATER))
    return beta, x, y, Z_WATER, 0.0


M_STREAM = molar_mass(Z_HC) + Z_WATER * M_WATER    # g per mole of stream


def state(t, p, phase="auto"):
    """(enthalpy J/kg of stream, vapour mass fraction, free-water mass
    fraction) at t and p."""
    z_hc = sum(Z_HC)
    beta, x, y, water_vapour, free = flash(t, p, phase)
    h = 0.0
    if beta < 1.0:
        # Watson's relation holds only below the critical temperatures, which
        # the vapour rows may pass.
        h += z_hc * (1.0 - beta) * sum(xi * h_liquid(c, t) for xi, c in zip(x, COMPONENTS))
    h += z_hc * beta * sum(yi * h_vapour(c, t) for yi, c in zip(y, COMPONENTS))
    if free > 0.0:
        h += water_vapour * h_water_vapour(t)
    elif water_vapour > 0.0:
        h += water_vapour * h_water_vapour(t, p * water_vapour / (beta * z_hc + water_vapour))
    if free > 0.0:
        h += free * h_free_water(t)
    m_vapour = beta * z_hc * molar_mass(y) + water_vapour * M_WATER
    return h / (M_STREAM * 1.0e-3), m_vapour / M_STREAM, free * M_WATER / M_STREAM


def row(t, p, phase="auto"):
    h, xv, yw = state(t, p, phase)
    return [t, round(h, 2), round(xv, 6), round(yw, 6)]


def level(p):
    if hydrocarbon_dew_first(p):
        raise ValueError(f"at {p:g} Pa the hydrocarbons condense before the water; "
                         "the rows below assume the water dew point comes first")
    tb, thd, twd = (round(f(p), 4) for f in (bubble_t, hydrocarbon_dew_t, water_dew_t))
    # Temperatures are rounded before the states are evaluated, so that every
    # row of the file is a consistent state.
    pts = [row(t, p) for t in rounded(spaced(T_LOW + 5.0, tb - CLEARANCE, LIQUID_POINTS))]
    pts.append(row(tb, p, "bubble"))
    bubble = len(pts)
    pts += [row(t, p) for t in rounded(spaced(tb, thd, THREE_PHASE_POINTS + 2)[1:-1])]
    pts.append(row(thd, p, "hydrocarbon dew"))
    pts += [row(t, p) for t in rounded(spaced(thd, twd, WET_VAPOUR_POINTS + 2)[1:-1])]
    pts.append(row(twd, p, "dew"))
    dew = len(pts)
    pts += [row(t, p) for t in rounded(spaced(twd + CLEARANCE, T_HIGH - 10.0, VAPOUR_POINTS))]
    return {"pressure": p, "bubble": bubble, "dew": dew, "points": pts}


def table():
    return {
        "name": "propane/n-butane/water 48/48/4, 10-5 bar",
        "target": TARGET,
        "phase_codes": [1, 5],
        "window": [T_LOW, T_HIGH],
        # No reach below the first row: it would lie under the freezing point.
        "secondary": [0.0, 0.0],
        "levels": [level(p) for p in pressure_levels(P_HIGH, P_LOW)],
    }


def table_text():
    """The file's text, as main writes it."""
    out = io.StringIO()
    write_table(out, table())
    return out.getvalue()


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wet_stream.json")
    with open(path, "w", encoding="ascii") as out:
        out.write(table_text())


if __name__ == "__main__":
    main()
