"""Times vornel.psf.read and vornel.psf.check on a property file of 100,000
records (4,000 table blocks of 24 values per group, magnitudes across every
band of the field rule). Not a test: run it by hand after a build,

    PYTHONPATH=python /usr/bin/python3 python/tests/perf_psf_read.py [--repeat 5]
"""
import argparse
import tempfile
import time
from pathlib import Path

import numpy as np

import vornel
from vornel._lib import find_tool


def big_file(path: Path, blocks: int = 4000) -> int:
    rng = np.random.default_rng(1)
    with vornel.PsfWriter(path, name="big") as psf:
        for _ in range(blocks):
            vals = rng.standard_normal((6, 24)) * 10.0 ** rng.integers(-8, 14, (6, 24))
            psf.table(31, vals.tolist())
    return blocks * 25


def best_of(repeat, fn):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        path = Path(d) / "big.psf"
        records = big_file(path)
        size = path.stat().st_size / 2 ** 20
        print(f"{records} records, {size:.1f} MiB")
        print(f"read:  {best_of(args.repeat, lambda: vornel.psf.read(path)):.3f} s (best of {args.repeat})")
        try:
            find_tool()
            t = best_of(args.repeat, lambda: vornel.psf.check(path))
            print(f"check: {t:.3f} s (best of {args.repeat}, the tool run included)")
        except (OSError, vornel.psf.PsfCheckError) as exc:
            print(f"check: not timed ({exc})")


if __name__ == "__main__":
    main()
