"""vornel.refine() of the bundled water table beside the bare ctypes call of
QQPTHXCURVE on the same arrays (argtypes set and pointers made once, as
vornel.raw offers them), in one process; checks that both give the same
outputs, then prints the best time per call of each and their ratio.

    VORNEL_LIBRARY_PATH=build:build/units PYTHONPATH=python \\
        /usr/bin/python3 bench/python_refine.py [--calls N] [--repeat R]
"""
import argparse
import sys
import timeit

import numpy as np

import vornel
from vornel import raw


def bare_arguments(table):
    levs = table.levels
    ictl = np.array([len(levs), table.target, *table.phase_codes], dtype=np.int64)
    twin = np.zeros(10)
    twin[0], twin[1] = table.window
    twin[2], twin[4] = table.secondary
    npts = np.array([len(lev) for lev in levs], dtype=np.int64)
    ibub = np.array([0 if lev.bubble is None else lev.bubble + 1 for lev in levs], dtype=np.int64)
    idew = np.array([0 if lev.dew is None else lev.dew + 1 for lev in levs], dtype=np.int64)
    cols = [np.concatenate([getattr(lev, c) for lev in levs])
            for c in ("temperature", "enthalpy", "vapour", "second")]
    outs = {"TOUT": np.empty(120), "NOUT": np.empty(5, np.int64), "IOUT": np.empty(120, np.int64),
            "KOUT": np.empty(120, np.int64), "ISTAT": np.empty(10, np.int64)}
    p = raw.ptr
    args = [p(ictl), p(twin), p(npts), p(ibub), p(idew), None, *[p(c) for c in cols],
            *[p(outs[k], output=True) for k in ("TOUT", "NOUT", "IOUT", "KOUT", "ISTAT")]]
    keep = (ictl, twin, npts, ibub, idew, cols)
    return args, outs, keep


def best(fn, calls, repeat):
    return min(timeit.repeat(fn, number=calls, repeat=repeat)) / calls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--calls", type=int, default=20000)
    ap.add_argument("--repeat", type=int, default=7)
    a = ap.parse_args()

    table = vornel.load_table(vornel.example("water"))
    args, outs, keep = bare_arguments(table)
    call = raw.QQPTHXCURVE
    call(*args)
    got = vornel.refine(table).raw
    for k, want in outs.items():
        if not np.array_equal(got[k], want, equal_nan=True):
            sys.exit(f"refine and the bare call disagree on {k}")

    bare = best(lambda: call(*args), a.calls, a.repeat)
    wrapped = best(lambda: vornel.refine(table), a.calls, a.repeat)
    print(f"bare ctypes QQPTHXCURVE : {bare * 1e6:8.2f} us per call")
    print(f"vornel.refine(table)    : {wrapped * 1e6:8.2f} us per call")
    print(f"ratio                   : {wrapped / bare:8.2f}")
    # The per-point Python objects (sources, phase classes, origins) are made
    # when first asked for; this is what asking for them all costs on top.
    decoded = best(lambda: vornel.refine(table).levels, a.calls // 4, a.repeat)
    print(f"refine(table).levels    : {decoded * 1e6:8.2f} us per call (every point decoded)")
    del keep


if __name__ == "__main__":
    main()
