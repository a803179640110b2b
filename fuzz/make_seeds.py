#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/) in the
byte format that fuzz/harness.h decodes: the worked examples of the four
routines and the bundled flash tables of examples/*.json; for the readers'
targets an options byte and then a property file or JSON document.

    /usr/bin/python3 fuzz/make_seeds.py          rewrite fuzz/corpus/
"""
import glob
import json
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def bits(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


def nextafter(x, y):
    return math.nextafter(x, y)


# Same order as fuzz::SPECIAL; NaNs are matched by their bits.
SPECIAL = [
    float("nan"), float("inf"), float("-inf"), 0.0, -0.0, 1.0e-20, 1.0e20, 1.0e30,
    nextafter(1.0e30, 2.0e30), 2.0e30, 1.0e15, nextafter(1.0e15, 2.0e15),
    nextafter(1.0e-21, 1.0), nextafter(1.0e-19, 0.0), 1.0e-19, 1.0e-21, 0.1, 1.0e-6,
    0.999999, bits(1), -bits(0x000FFFFFFFFFFFFF), sys.float_info.max, 1.0e19, 0.001,
    5.0e-11, 99999999999.5, 9.999, 999.9, 9.2233720368547758e18, -9.2233720368547758e18,
    0.05, None,
]


def count(v, lo, hi):
    assert lo <= v <= hi and v - lo < 256, (v, lo, hi)
    return bytes([v - lo])


def real(v):
    raw = struct.pack("<d", v)
    for i, s in enumerate(SPECIAL):
        if s is not None and struct.pack("<d", s) == raw:
            return bytes([i])
    q = v * 4.0
    if q == int(q) and 0 <= q < 32768 and raw != struct.pack("<d", -0.0):
        q = int(q)
        return bytes([128 + (q >> 8), q & 0xFF])
    return bytes([32]) + raw


def curve(nlev, ntarget, ic3, ic4, twin, levels, pattern=0xA5):
    """levels: [(npts, ibub, idew, [(t, h, x, y), ...]), ...]"""
    b = count(nlev, -2, 7) + count(ntarget, -5, 40) + count(ic3, 0, 6) + count(ic4, 0, 6)
    b += bytes([pattern])
    twin = list(twin) + [0.0] * (10 - len(twin))
    b += b"".join(real(v) for v in twin)
    for npts, ibub, idew, _ in levels:
        b += count(npts, -2, 30) + count(ibub, -3, 30) + count(idew, -3, 30)
    for _, _, _, pts in levels:
        for p in pts:
            b += b"".join(real(v) for v in p)
    return b


def curve_seeds():
    six = [(310.0, 1000.0, 0.0, 0.0), (330.0, 1400.0, 0.0, 0.0), (330.2, 1420.0, 0.05, 0.0),
           (0.05, 1500.0, 0.5, 0.0), (360.0, 3000.0, 1.0, 0.0), (380.0, 2000.0, 1.0, 0.0)]
    seeds = {
        "six_points": curve(1, 12, 3, 3, [300.0, 400.0], [(6, 2, 5, six)]),
        "three_liquid": curve(1, 6, 1, 1, [290.0, 340.0],
                              [(3, 0, 0, [(300.0, 1000.0, 0.0, 0.0), (310.0, 1100.0, 0.0, 0.0),
                                          (330.0, 1150.0, 0.0, 0.0)])]),
        "negative_levels": curve(-1, 12, 3, 3, [300.0, 400.0], []),
        "no_levels": curve(0, 12, 3, 3, [300.0, 400.0], []),
        "narrow_pure": curve(1, 20, 1, 5, [340.0, 360.0],
                             [(5, 2, 4, [(340.0, 100.0, 0.0, 0.0), (350.0, 200.0, 0.0, 0.0),
                                         (350.0, 900.0, 0.5, 0.0), (350.05, 1600.0, 1.0, 0.0),
                                         (360.0, 1700.0, 1.0, 0.0)])]),
        "second_fraction": curve(2, 10, 3, 3, [300.0, 400.0, 305.0, 0.0, 395.0],
                                 [(3, 1, 3, [(310.0, 1000.0, 0.0, 0.01), (350.0, 2000.0, 0.5, 0.01),
                                             (390.0, 3000.0, 1.0, 0.0)]),
                                  (2, 0, 0, [(320.0, 1500.0, 0.3, 0.003), (330.0, 1800.0, 0.6, 0.0)])]),
        "bubble_on_empty_level": curve(2, 24, 3, 3, [300.0, 400.0],
                                       [(0, 3, 7, []), (2, 1, 2, [(310.0, 1.0, 0.0, 0.0),
                                                                  (320.0, 2.0, 1.0, 0.0)])]),
        "too_many_points": curve(1, 12, 3, 3, [300.0, 400.0], [(25, 1, 25, [])]),
    }
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*.json"))):
        d = json.load(open(path))
        sec = d.get("secondary", [0.0, 0.0])
        twin = [d["window"][0], d["window"][1], sec[0], 0.0, sec[1]]
        levels = [(len(l["points"]), l.get("bubble") or 0, l.get("dew") or 0,
                   [tuple(p) for p in l["points"]]) for l in d["levels"]]
        name = os.path.splitext(os.path.basename(path))[0]
        seeds["example_" + name] = curve(len(levels), d["target"], d["phase_codes"][0],
                                         d["phase_codes"][1], twin, levels)
    return seeds


MODES = [0, 1, 2, -1, (1 << 32) + 1]


def levels(mode, limit, nlev, p1, p2, p3):
    return (count(MODES.index(mode), 0, 4) + count(limit, -3, 8) + count(nlev + 3, 0, 15) +
            real(p1) + real(p2) + real(p3) + bytes([0x5A]))


def levels_seeds():
    return {
        "nothing_supplied": levels(0, 0, 0, 0.0, 0.0, 0.0),
        "ten_to_one_bar": levels(0, 0, 0, 1.0e6, 1.0e5, 0.0),
        "all_equal": levels(0, 0, 0, 1.0e6, 1.0e6, 1.0e6),
        "only_p3": levels(0, 0, 0, 0.0, 0.0, 300000.0),
        "tenth": levels(0, 0, 0, 0.1, 0.0, 0.0),
        "fifty_to_twenty": levels(0, 0, 0, 5.0e6, 2.0e6, 0.0),
        "limit_two": levels(0, 2, 0, 1.0e6, 1.0e5, 0.0),
        "fixed_zero": levels(1, 0, 0, 1.0e6, 1.0e5, 0.0),
        "fixed_three": levels(1, 0, 3, 1.0e6, 1.0e5, 0.0),
        "fixed_five_limit_three": levels(1, 3, 5, 1.0e6, 1.0e5, 0.0),
        "fixed_nine": levels(1, 0, 9, 1.0e6, 1.0e5, 0.0),
        "fixed_negative": levels(1, 0, -2, 1.0e6, 1.0e5, 0.0),
        "mode_two": levels(2, 0, 4, 1.0e6, 1.0e5, 0.0),
    }


KINDS = [2, 3, 31, 32, 33, 34]


def writer(kind, n, vals, name="My stream name"):
    b = count(KINDS.index(kind), 0, 15) if kind in KINDS else count(12, 0, 15) + count(
        [0, 1, 4, 5].index(kind), 0, 9)
    b += count(0, 0, 7) + count(n, -3, 30)
    b += name.ljust(40).encode()
    return b + b"".join(real(v) for v in vals)


def writer_seeds():
    U = 1.0e-20

    def table(kind, n, f, undefined=()):
        groups = {31: 6, 32: 10, 33: 5, 34: 6}[kind]
        return [U if (g, i) in undefined else f(g, i) for g in range(1, groups + 1)
                for i in range(1, n + 1)]

    tens = [10.0 * i for i in range(1, 11)]
    return {
        "kind2": writer(2, 4, tens),
        "kind2_undefined": writer(2, 4, [10.0, 20.0, U, 40.0, 50.0, 60.0, U, 80.0, 90.0, 100.0]),
        "kind3": writer(3, 4, [123456.0] + [U] * 9),
        "kind31_n11": writer(31, 11, table(31, 11, lambda g, i: 1000.0 * g + i)),
        "kind32_n6": writer(32, 6, table(32, 6, lambda g, i: 1000.0 * g + i)),
        "kind33_n12": writer(33, 12, table(33, 12, lambda g, i: 1000.0 * g + i, {(2, 1), (2, 2)})),
        "kind34_n8": writer(34, 8, table(34, 8, lambda g, i: 1000.0 * g + i,
                                         {(2, 1), (2, 2), (2, 8)})),
        "kind31_n24": writer(31, 24, table(31, 24, lambda g, i: 1000.0 * g + i)),
        "kind31_n0": writer(31, 0, []),
        "kind32_group2_undefined": writer(32, 5, table(32, 5, lambda g, i: U if g == 2 else g + i / 4)),
        "unknown_kind": writer(5, 4, []),
    }


SELECTORS = [1, 2, 0, 3, -1, (1 << 32) + 1, (1 << 32) + 2]
STYLES = [-2, -1, 0, 1, 2, 3]


def field(selector, style, x, counter=0, fill=ord("#")):
    return (count(SELECTORS.index(selector), 0, 6) + count(STYLES.index(style), 0, 7) +
            count(counter, -100, 100) + bytes([fill]) + real(x))


def field_seeds():
    cases = [(2, 1, 12.0), (2, 0, 12.0), (1, 0, 12.0), (2, 1, 2.5), (2, 1, 1234.5678),
             (1, 1, -0.25), (2, 1, 5.0e-7), (2, 1, 1.0e-6), (2, 1, 9.999),
             (2, 1, 99999999999.5), (2, 1, -123456789012.3), (2, 1, 5.0e-11),
             (2, 1, 2.00000000001), (2, 1, 1.0e15), (2, 1, 1.0e-20), (1, 1, 1.0e-20),
             (3, 1, 12.0), (1, 1, 99999.95), (2, 0, -1.0e300), (2, 1, bits(1))]
    return {"case%02d" % i: field(*c) for i, c in enumerate(cases)}


def psf_read_seeds():
    """Files for psf check and show: the sample, blocks of the worked
    examples, and damage of each kind the reader names, under several
    options bytes (piece size, JSON findings, a limit of 3)."""
    with open(os.path.join(ROOT, "tests", "psf", "sample_nrow11.psf"), "rb") as f:
        sample = f.read()
    records = sample.split(b"\n")
    rec = b"311 " + b"           10." * 6
    large = (b"201 " + b"large".ljust(40) + b"\n"
             b"202             4.            1.            6.           10.             *             *\n"
             b"204             4.            8.**************-0.2904566E+16             *             *\n"
             b"205             2.             *             *             *             *             *\n")
    files = {
        "sample": (0x07, sample),
        "sample_pieces": (0x03, sample),
        "sample_json": (0x0D, sample),
        "sample_text_unscaled": (0x67, sample),
        "large_header": (0x07, large),
        "crlf": (0x07, sample.replace(b"\n", b"\r\n")),
        "cr_alone": (0x0F, sample.replace(b"\n", b"\r")),
        "truncated": (0x05, sample[:-30]),
        "nul": (0x07, sample[:200] + b"\0binary"),
        "stripped_header": (0x07, b"\n".join([records[0].rstrip()] + records[1:])),
        "short_block": (0x1F, b"\n".join(records[:-5]) + b"\n"),
        "bad_field": (0x08, b" \n" + rec[:18] + b"       12.5abc" + rec[32:] + b"\n"),
        "empty": (0x07, b""),
    }
    return {name: bytes([opt]) + data for name, (opt, data) in files.items()}


def json_seeds():
    """Flash tables (options byte 0) and block lists (1)."""
    out = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*.json"))):
        with open(path, "rb") as f:
            out["flash_" + os.path.splitext(os.path.basename(path))[0]] = b"\0" + f.read()
    with open(os.path.join(ROOT, "tests", "tools", "inputs", "blocks.json"), "rb") as f:
        out["blocks"] = b"\1" + f.read()
    out["blocks_large_header"] = b"\1" + json.dumps({"name": "x", "blocks": [
        {"kind": 2, "n": 4, "values": [1, 2, -2.904565740527025e18, 4, None, 6, 73607116073.7082, 8, None, 10]},
        {"kind": 34, "n": 3, "values": [1e300, None, -0.0, None, None, 5e-20] + [1.5] * 12}]}).encode()
    return out


def main():
    sets = {"fuzz_qqpthxcurve": curve_seeds(), "fuzz_qqpthxcurvepp": levels_seeds(),
            "fuzz_uuwritepsf": writer_seeds(), "fuzz_fmtfield": field_seeds(),
            "fuzz_psf_read": psf_read_seeds(), "fuzz_json_readers": json_seeds()}
    for target, seeds in sets.items():
        d = os.path.join(HERE, "corpus", target)
        os.makedirs(d, exist_ok=True)
        for f in glob.glob(os.path.join(d, "*")):
            os.remove(f)
        for name, data in seeds.items():
            with open(os.path.join(d, name), "wb") as fh:
                fh.write(data)
        print("%s: %d seeds" % (target, len(seeds)))


if __name__ == "__main__":
    main()
