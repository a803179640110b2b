"""Tables for the differential comparison with the model in oracle.py,
drawn next to the thresholds where one constant or one comparison decides
the result: values on a threshold, a few ulps either side and small steps
either side, besides ordinary tables.

    python3 python/tests/boundaries.py --tables 1000000 --workers 4

compares that many tables (curve calls and pressure-level calls) against the
library of VORNEL_LIBRARY_PATH and prints every disagreement.
"""
import argparse
import math
import os
import random
import sys
from ctypes import byref, c_double, c_int64

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import oracle  # noqa: E402

UNDEF = 1.0e-20


# ------------------------------------------------------------ placing values

def ulps(v, k):
    """v moved k ulps (k may be negative)."""
    step = math.inf if k > 0 else -math.inf
    for _ in range(abs(k)):
        v = math.nextafter(v, step)
    return v


def near(rng, v):
    """A value on v, a few ulps from it, or a small step from it. The small
    steps reach a relative 2e-3 so that a constant nudged by a relative 1e-3
    has values on both sides of it."""
    r = rng.random()
    if r < 0.15:
        return v
    if r < 0.45:
        return ulps(v, rng.choice((-3, -2, -1, 1, 2, 3)))
    if r < 0.75:
        rel = rng.choice((1e-12, 1e-9, 1e-6, 1e-4)) * rng.choice((-1.0, 1.0))
        return v + abs(v) * rel if v != 0.0 else rel
    return v * (1.0 + rng.uniform(-2e-3, 2e-3))


def either(rng, v):
    """Just below or just above v, by an ulp or by a small step."""
    if rng.random() < 0.5:
        return ulps(v, rng.choice((-1, 1)))
    return v * (1.0 + rng.choice((-1.0, 1.0)) * rng.uniform(1e-6, 2e-3))


# --------------------------------------------------------------- curve calls

def _window(rng):
    """TWIN(1..10): the main pair, the secondary pair, the reach target and
    elements that the routine never reads."""
    lo = rng.uniform(250.0, 400.0)
    w = rng.choice((0.0, near(rng, 0.5), near(rng, 2.0), near(rng, 10.0),
                    rng.uniform(2.0, 40.0), rng.uniform(40.0, 200.0)))
    a, b = (lo, lo + w) if rng.random() < 0.7 else (lo + w, lo)
    if rng.random() < 0.04:
        a = rng.choice((near(rng, 1.0e30), 2.0e30))

    def secondary():
        return rng.choice((0.0, near(rng, 0.1), rng.uniform(lo - 60.0, lo + w + 60.0),
                           rng.uniform(lo - 60.0, lo + w + 60.0), near(rng, 1.0e30)))
    t3, t5 = secondary(), secondary()
    junk = [rng.choice((0.0, 5.0e3, -1.0, 1.0e31)) for _ in range(6)]
    return [a, b, t3, junk[0], t5] + junk[1:]


def _windows(twin):
    """TLO, THI, TLO2, THI2, TREACH as the routine derives them."""
    TW = [None] + [UNDEF if v > 1.0e30 else v for v in twin]
    lo, hi = oracle._min(TW[1], TW[2]), oracle._max(TW[1], TW[2])
    m = (lo + hi) * 0.5
    TLO, THI = oracle._min(lo, m - 1.0), oracle._max(hi, m + 1.0)
    if TW[5] > 0.1 and TW[3] > 0.1:
        TLO2, THI2 = oracle._min(TW[3], TW[5]), oracle._max(TW[3], TW[5])
    else:
        TLO2 = THI2 = UNDEF
    if TLO2 < 0.1:
        TLO2 = TLO
    if THI2 < 0.1:
        THI2 = THI
    return TLO, THI, TLO2, THI2, TW[3]


def _fraction(rng):
    return rng.choice((0.0, 0.0, 1.0, 1.0, near(rng, 1.0e-6), near(rng, 0.999999),
                       rng.uniform(0.0, 1.0), rng.uniform(0.0, 1.0)))


def _second(rng):
    return rng.choice((0.0, 0.0, 0.0, near(rng, 1.0e-6), near(rng, 0.005),
                       rng.uniform(0.0, 0.02)))


def _temperature(rng, w):
    TLO, THI, TLO2, THI2, TREACH = w
    edges = (TLO - 0.001, THI + 0.001, TLO2 - 0.001, THI2 + 0.001, 0.1,
             TLO2 + 10.0, THI2 - 10.0, TREACH + 2.0, TREACH - 2.0)
    r = rng.random()
    if r < 0.35:
        return near(rng, rng.choice(edges))
    if r < 0.40:
        return rng.choice((near(rng, 1.0e30), 0.05, near(rng, 1.0)))
    return rng.uniform(TLO - 20.0, THI + 20.0)


def _level(rng, w, n):
    """n points: temperatures near the window edges or inside, enthalpies
    mostly rising with the temperature (some equal keys), and the bubble
    and dew rows."""
    T = sorted(_temperature(rng, w) for _ in range(n))
    slope = rng.choice((rng.uniform(5.0, 200.0), near(rng, 2000.0), rng.uniform(1500.0, 3000.0)))
    H0 = rng.uniform(-5000.0, 5000.0)
    H = [H0 + slope * (t - T[0]) if t < 1.0e29 else H0 for t in T]
    for j in range(n):
        if rng.random() < 0.1:
            H[j] = H[j - 1] if j else H[j]          # equal keys
        elif rng.random() < 0.1:
            H[j] = H[j] + rng.uniform(-300.0, 300.0)
    X = sorted(_fraction(rng) for _ in range(n))
    Y = [_second(rng) for _ in range(n)]
    bub = rng.randint(0, n)
    dew = rng.choice((rng.randint(0, n), bub))       # bubble and dew on one row too
    pts = [[T[j], H[j], X[j], Y[j]] for j in range(n)]
    if bub and dew and bub != dew and rng.random() < 0.4:
        # A narrow phase change: dew and bubble temperatures about 0.1 apart.
        tb = pts[bub - 1][0] if rng.random() < 0.9 else near(rng, 1.0)
        pts[bub - 1][0] = tb
        pts[dew - 1][0] = tb + rng.choice((1.0, -1.0)) * near(rng, 0.1)
    return {"points": pts, "bubble": bub, "dew": dew}


def _bend(rng, w):
    """Three points whose slopes differ by a ratio near 0.99 (the bend where
    the damping starts), with a temperature step near 1.0."""
    TLO, THI = w[0], w[1]
    s1 = rng.uniform(0.01, 0.2)
    r = near(rng, rng.choice((0.99, 1.0 / 0.99)))
    a, b = near(rng, 1.0) * rng.choice((1.0, 3.0)), rng.uniform(0.5, 5.0)
    T0 = rng.uniform(TLO, THI)
    H0 = rng.uniform(0.0, 3000.0)
    return [[T0, H0, 0.0, 0.0], [T0 + a, H0 + a / s1, 0.0, 0.0],
            [T0 + a + b, H0 + a / s1 + b / (s1 * r), 0.0, 0.0]]


def _scales(table, w):
    """DTCLOSE and DHCLOSE of the table as the level scan finds them."""
    TLO, THI = w[0], w[1]
    HMING, HMAXG = 1e20, -1e20
    for lev in table:
        for t, h, _, _ in lev["points"]:
            if TLO - 0.001 < t < THI + 0.001:
                HMING, HMAXG = oracle._min(HMING, h), oracle._max(HMAXG, h)
    TSPAN = THI - TLO
    HSCALE = oracle._max(HMAXG - HMING, 100 * TSPAN)
    return oracle._max(0.1, 0.01 * TSPAN), 0.01 * HSCALE


def _near_duplicate(rng, lev, dtclose, dhclose):
    """One point moved next to the bubble or dew point, its temperature and
    enthalpy differences on or next to DTCLOSE and DHCLOSE."""
    marks = [m for m in (lev["bubble"], lev["dew"]) if m]
    others = [j for j in range(1, len(lev["points"]) + 1) if j not in marks]
    if not marks or not others:
        return
    ref = lev["points"][rng.choice(marks) - 1]
    p = lev["points"][rng.choice(others) - 1]
    sign = rng.choice((1.0, -1.0))
    dt = near(rng, dtclose) if rng.random() < 0.5 else rng.uniform(0.0, dtclose)
    dh = near(rng, dhclose) if rng.random() < 0.5 else rng.uniform(0.0, dhclose)
    p[0] = ref[0] + sign * dt
    p[1] = ref[1] + rng.choice((1.0, -1.0)) * dh


def curve_table(rng):
    """The arguments of one QQPTHXCURVE call as plain lists."""
    twin = _window(rng)
    w = _windows(twin)
    nlev = rng.choice((1, 1, 2, 3, 5))
    levels = []
    for _ in range(nlev):
        n = rng.choice((1, 2, 3, 4, 6, 8, 12, rng.randint(1, 24), rng.randint(18, 24)))
        lev = _level(rng, w, n)
        if n >= 3 and rng.random() < 0.3:
            at = rng.randint(0, n - 3)
            lev["points"][at:at + 3] = _bend(rng, w)
        if rng.random() < 0.1:
            # A single in-window point: the reach slope is 0 / 0.
            for p in lev["points"][1:]:
                p[0] = w[1] + rng.uniform(30.0, 60.0)
        levels.append(lev)
    dtclose, dhclose = _scales(levels, w)
    for lev in levels:
        if rng.random() < 0.4:
            _near_duplicate(rng, lev, dtclose, dhclose)
    target = rng.choice((rng.randint(0, 24), 24, 24, rng.randint(20, 24)))
    codes = [rng.choice((1, 3, 5)), rng.choice((1, 3, 5))]
    if rng.random() < 0.4:
        codes[1] = codes[0]
    pts = [p for lev in levels for p in lev["points"]]
    return {"ictl": [nlev, target] + codes, "twin": twin,
            "npts": [len(l["points"]) for l in levels],
            "ibub": [l["bubble"] for l in levels], "idew": [l["dew"] for l in levels],
            "tin": [p[0] for p in pts], "hin": [p[1] for p in pts],
            "xin": [p[2] for p in pts], "yin": [p[3] for p in pts]}


def model_curve(t):
    return oracle.qqpthxcurve(t["ictl"], t["twin"], t["npts"], t["ibub"], t["idew"],
                              t["tin"], t["hin"], t["xin"], t["yin"])


def library_curve(raw, t):
    def arr(ctype, vals, size=None):
        a = (ctype * max(1, size or len(vals)))()
        for i, v in enumerate(vals):
            a[i] = v
        return a
    TOUT, NOUT = (c_double * 120)(), (c_int64 * 5)()
    IOUT, KOUT, ISTAT = (c_int64 * 120)(), (c_int64 * 120)(), (c_int64 * 10)()
    raw.QQPTHXCURVE(arr(c_int64, t["ictl"]), arr(c_double, t["twin"]), arr(c_int64, t["npts"]),
                    arr(c_int64, t["ibub"]), arr(c_int64, t["idew"]), None,
                    arr(c_double, t["tin"]), arr(c_double, t["hin"]), arr(c_double, t["xin"]),
                    arr(c_double, t["yin"]), TOUT, NOUT, IOUT, KOUT, ISTAT)
    return list(TOUT), list(NOUT), list(IOUT), list(KOUT), list(ISTAT)


# ------------------------------------------------------- pressure-level calls

def _g(top):
    return oracle._min(0.95, (0.2 * top) / 5000000.0 + 0.7)


def levels_case(rng):
    """(OPT, P1, P2, P3, NLEV): a top pressure, and often a bottom pressure
    whose ratio to it lies on or next to G, G^2 or G^3."""
    top = rng.choice((10.0 ** rng.uniform(-1.0, 8.0), near(rng, 6250000.0), near(rng, 1000000.0),
                      near(rng, 0.1), rng.uniform(1.0e5, 7.0e6)))
    G = _g(top)
    ratio = rng.choice((G, G * G, G * (G * G), rng.uniform(0.0, 1.0)))
    low = top * ratio
    if rng.random() < 0.8:
        k = rng.choice((-2, -1, 0, 0, 1, 2))
        low = ulps(low, k) if rng.random() < 0.8 else low * (1.0 + rng.uniform(-2e-3, 2e-3))
    p = [top, low, rng.choice((0.0, 0.0, near(rng, 0.1), rng.uniform(0.0, top), near(rng, top)))]
    if rng.random() < 0.3:
        rng.shuffle(p)
    if rng.random() < 0.1:
        p[rng.randrange(3)] = rng.choice((0.0, near(rng, 0.1), -5.0, UNDEF))
    if rng.random() < 0.05:
        p[0] = p[1] = rng.choice((0.0, near(rng, 0.1)))
    mode = rng.choice((0, 0, 0, 1, 2))
    limit = rng.choice((0, 0, 0, -1, 1, 2, 3, 4, 5, 6))
    nlev = rng.choice((0, 0, 1, 2, 3, 4, 5, -1, 7))
    return [mode, limit], p[0], p[1], p[2], nlev


def library_levels(raw, case):
    opt, p1, p2, p3, nlev = case
    n = c_int64(nlev)
    plev = (c_double * 5)()
    raw.QQPTHXCURVEPP((c_int64 * 2)(*opt), byref(c_double(p1)), byref(c_double(p2)),
                      byref(c_double(p3)), byref(n), plev)
    return n.value, list(plev)


# ------------------------------------------------------------------ comparing

def _same(a, b):
    """Bit-for-bit equality of two output tuples (NaN equals NaN)."""
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


def compare(raw, seed, count):
    """count curve tables and count level cases from seed; returns the
    disagreements as (what, arguments, library, model) and the number of
    curve tables compared (the model leaves a few open)."""
    rng = random.Random(seed)
    bad, compared = [], 0
    for _ in range(count):
        t = curve_table(rng)
        want = model_curve(t)
        if not oracle.qqpthxcurve.open_case:
            got = library_curve(raw, t)
            compared += 1
            if not _same(got, want):
                bad.append(("QQPTHXCURVE", t, got, want))
        c = levels_case(rng)
        got, want = library_levels(raw, c), oracle.qqpthxcurvepp(*c)
        if not _same(got, want):
            bad.append(("QQPTHXCURVEPP", c, got, want))
    return bad, compared


def _run(args):
    seed, count = args
    from vornel import raw
    bad, compared = compare(raw, seed, count)
    return [repr(b) for b in bad[:20]], len(bad), compared


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tables", type=int, default=1000000, help="curve tables (and as many level cases)")
    ap.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    chunk = 5000
    jobs = [(args.seed * 1000003 + i, min(chunk, args.tables - i * chunk))
            for i in range((args.tables + chunk - 1) // chunk)]
    import multiprocessing
    bad = compared = 0
    with multiprocessing.Pool(args.workers) as pool:
        for shown, nbad, ncmp in pool.imap_unordered(_run, jobs):
            for line in shown:
                print(line)
            bad += nbad
            compared += ncmp
    print(f"{compared} curve tables and {args.tables} level cases compared, {bad} disagreements")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
