import json
import os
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
