import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))

import vornel  # noqa: E402


@pytest.fixture
def six_points():
    """The six-point flash table of the point-screening example."""
    with open(HERE / "data" / "six_points.json", encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture
def repo():
    return REPO


def cpp_json(directory, program):
    """The JSON that a small C++ program, built here against the source
    tree's include/, prints: how the tests read the C++ headers' own tables.
    Skips where there is no C++ compiler."""
    cxx = shutil.which("c++") or shutil.which("g++")
    if cxx is None:
        pytest.skip("no C++ compiler")
    (directory / "table.cpp").write_text(program)
    subprocess.run([cxx, "-std=c++17", "-I", str(REPO / "include"), "-o", str(directory / "table"),
                    str(directory / "table.cpp")], check=True)
    return json.loads(subprocess.run([str(directory / "table")], capture_output=True, text=True,
                                     check=True).stdout)


@pytest.fixture
def random_psf():
    """Writes a property file of random blocks: every kind once, random N
    (0 to 24) per table, values across the magnitude bands, one in ten
    undefined (so group 2 often starts or ends undefined, and now and then
    has no defined value at all: the blocks are written as the routine lays
    them out, which the reader and checker must take as well)."""
    import numpy as np

    def write(path, seed):
        rng = np.random.default_rng(seed)
        with vornel.PsfWriter(path, name="random blocks") as psf:
            psf.header2(int(rng.integers(-5, 50)), (rng.standard_normal(10) * 1e4).tolist())
            psf.header3(int(rng.integers(0, 9)), [float(rng.standard_normal() * 1e6)])
            for kind, groups in ((31, 6), (32, 10), (33, 5), (34, 6)):
                n = int(rng.integers(0, 25))
                vals = rng.standard_normal((groups, n)) * 10.0 ** rng.integers(-9, 13, (groups, n))
                psf.table(kind, [[None if rng.random() < 0.1 else v for v in row]
                                 for row in vals.tolist()], allow_undefined=True)
        return path
    return write
