#!/usr/bin/python3
"""Random blocks through the writer and back: every file `psf write` makes
passes `psf check` and `vornel.psf.read`, and `psf show --json` gives a
block list that `psf write` turns into the same bytes.

Values are drawn toward the places where the field rule and the header's
products are hardest to read back: magnitudes near and past the field's
width, near the defined-value bounds and the band thresholds, whole numbers
too wide for a field, the undefined marker, and header pairs VALS(3),
VALS(7) whose difference is small beside them or lands on a band edge.

  tests/long/psf_soak.py --tool build/tools/vornel [--blocks N] [--seed S]
"""
import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile

# The Python reader takes every file too, where numpy is there to run it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
try:
    from vornel._psfread import read as READ
except (ImportError, OSError):
    READ = None

UNDEFINED = 1.0e-20
BANDS14 = [99999999999.0, 9999999999.0, 999999999.0, 99999999.0, 9999999.0, 999999.0, 99999.0,
           9999.9, 999.9, 99.99, 9.999, 1.0e-6]
EDGES = BANDS14 + [1.0e15, 1.0e-21, 1.0e-19, 1.0e-10, 2.0 ** 52, 2.0 ** 53, 2.0 ** 63,
                   1.0e12, 1.0e13, 1.0e14, 1.0e16, 1.0e18]
TABLE_GROUPS = {31: 6, 32: 10, 33: 5, 34: 6}


def steps(x, k):
    for _ in range(abs(k)):
        x = math.nextafter(x, math.inf if k > 0 else -math.inf)
    return x


class Draw:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def sign(self):
        return -1.0 if self.r.random() < 0.5 else 1.0

    def large(self):
        return self.sign() * self.r.uniform(1.0, 10.0) * 10.0 ** self.r.randint(9, 300)

    def small(self):
        return self.sign() * self.r.uniform(1.0, 10.0) * 10.0 ** self.r.randint(-320, -5)

    def edge(self):
        e = self.r.choice(EDGES) * self.r.choice([1.0, 1000.0, 0.001])
        return self.sign() * steps(e, self.r.randint(-4, 4))

    def whole(self):
        return self.sign() * float(self.r.randint(0, 10 ** self.r.randint(1, 19)))

    def value(self):
        """None for null (the undefined marker)."""
        c = self.r.random()
        if c < 0.15:
            return None
        if c < 0.20:
            return self.r.choice([UNDEFINED, 1.0e16, 1.0e300, 5.0e-20, steps(1.0e15, 1), steps(1.0e-19, -1),
                                  steps(1.0e-21, 1), 1.0e-17, 1.0e-23])
        if c < 0.40:
            return self.large()
        if c < 0.55:
            return self.small()
        if c < 0.75:
            return self.edge()
        if c < 0.85:
            return self.whole()
        if c < 0.90:
            return self.sign() * (float(self.r.randint(0, 10 ** 6)) + 0.5)
        return self.r.uniform(-1.0e6, 1.0e6)

    def header_pair(self):
        """VALS(3) and VALS(7), often with a difference small beside them."""
        v3 = self.value()
        c = self.r.random()
        if v3 is None or c < 0.3:
            return v3, self.value()
        if c < 0.6:
            d = self.value()
            d = 0.0 if d is None else d
            v7 = v3 - d
            return v3, v7 if math.isfinite(v7) else None
        return v3, steps(v3, self.r.randint(-1000, 1000))

    def name(self):
        n = self.r.randint(0, 40)
        return "".join(chr(self.r.randint(0x20, 0x7E)) for _ in range(n)).rstrip()

    def block(self):
        if self.r.random() < 0.5:
            kind = self.r.choice([2, 3])
            vals = [self.value() for _ in range(10)]
            vals[2], vals[6] = self.header_pair()
            if kind == 2:
                vals[4] = vals[8] = None
            else:
                vals[1:] = [None] * 9
            c = self.r.random()
            if c < 0.6:
                n = self.r.randint(-30, 30)
            elif c < 0.8:
                n = self.sign() * 10 ** self.r.randint(10, 18)
            else:
                n = self.r.randint(-2 ** 63, 2 ** 63 - 1)
            b = {"kind": kind, "n": int(n), "values": vals}
            if self.r.random() < 0.3:
                b["name"] = self.name()
            return b
        kind = self.r.choice(list(TABLE_GROUPS))
        n = self.r.choice([0, 1, 5, 6, 7, 11, 12, 13, 17, 18, 23, 24, self.r.randint(0, 24)])
        vals = [self.value() for _ in range(TABLE_GROUPS[kind] * n)]
        if n > 0 and self.r.random() < 0.1:
            # Group 2 with one defined value, or with none.
            for i in range(n, 2 * n):
                vals[i] = None
            if self.r.random() < 0.7:
                vals[n + self.r.randrange(n)] = self.value() or 1.0
        return {"kind": kind, "n": n, "values": vals}


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True)


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return i + 1, x, y
    return min(len(la), len(lb)) + 1, b"", b""


def soak_chunk(tool, blocks, scratch, label):
    """Empty when every block round-trips; else what went wrong."""
    listing = os.path.join(scratch, "blocks.json")
    first, again, shown = (os.path.join(scratch, f) for f in ("first.psf", "again.psf", "shown.json"))
    with open(listing, "w") as f:
        json.dump({"name": "soak", "blocks": blocks}, f)
    w = run(tool, "psf", "write", listing, "-o", first)
    if w.returncode != 0:
        return f"{label}: psf write failed: {w.stderr.strip()}"
    c = run(tool, "psf", "check", "--max-findings", "0", first)
    if c.returncode != 0:
        return f"{label}: psf check finds in a file the writer made:\n{c.stdout}{block_at(blocks, first, c.stdout)}"
    if READ is not None:
        try:
            got = len(READ(first))
        except ValueError as exc:
            return f"{label}: vornel.psf.read refuses a file the writer made: {exc}"
        if got != len(blocks):
            return f"{label}: vornel.psf.read gives {got} blocks of {len(blocks)}"
    s = run(tool, "psf", "show", "--json", first)
    if s.returncode != 0:
        return f"{label}: psf show --json refuses a file the writer made: {s.stderr.strip()}"
    with open(shown, "w") as f:
        f.write(s.stdout)
    w2 = run(tool, "psf", "write", shown, "-o", again)
    if w2.returncode != 0:
        return f"{label}: psf write refuses what show gave: {w2.stderr.strip()}"
    with open(first, "rb") as f1, open(again, "rb") as f2:
        a, b = f1.read(), f2.read()
    if a != b:
        line, x, y = first_difference(a, b)
        return f"{label}: the shown list writes another file, first at line {line}:\n  {x!r}\n  {y!r}"
    return ""


def block_at(blocks, path, findings):
    """The block list entry behind the first finding's line."""
    try:
        line = int(findings.split(":")[1])
    except (IndexError, ValueError):
        return ""
    opened = 0
    with open(path, "rb") as f:
        records = f.read().split(b"\n")
    k = 0
    for i, r in enumerate(records[:line], start=1):
        if r.startswith((b"201 ", b"301 ")) or r == b" ":
            opened, k = i, k + 1
    return f"block {k} (line {opened}): {json.dumps(blocks[k - 1])}\n" if 0 < k <= len(blocks) else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--blocks", type=int, default=100000)
    ap.add_argument("--chunk", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=20270102)
    a = ap.parse_args()
    draw = Draw(a.seed)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        done = 0
        while done < a.blocks:
            count = min(a.chunk, a.blocks - done)
            blocks = [draw.block() for _ in range(count)]
            why = soak_chunk(a.tool, blocks, scratch, f"blocks {done + 1} to {done + count} (seed {a.seed})")
            if why:
                failures.append(why)
                print(why, file=sys.stderr)
                if len(failures) >= 5:
                    break
            done += count
    if failures:
        return 1
    print(f"psf soak: {a.blocks} random blocks written, checked, shown and written again alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
