"""What a user of the package sees of it before calling anything."""
import importlib
from pathlib import Path

import vornel


def test_dir_shows_the_packages_names_only():
    # Nothing the package imports for itself (annotations, importlib, its
    # submodules) shows beside the names it offers; each offered name is there.
    assert dir(vornel) == sorted(vornel.__all__)
    for name in vornel.__all__:
        assert getattr(vornel, name) is not None
    assert importlib.import_module("vornel.curve").refine is vornel.refine


def test_the_package_marks_itself_as_typed():
    assert (Path(vornel.__file__).parent / "py.typed").is_file()


def test_the_guide_names_every_bundled_example():
    import re
    guide = (Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    line = re.search(r"`vornel\.example\(name\)`.*?wherever the\s+package is installed", guide, re.S)
    assert line, "docs/python.md no longer describes vornel.example(name)"
    named = sorted(re.findall(r'`"(\w+)"`', line.group(0)))
    assert named == sorted(p.stem for p in vornel.examples_dir().glob("*.json"))
