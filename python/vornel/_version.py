"""The package version: the one project version of the top-level
CMakeLists.txt. Imported from a checkout it is read from there; an installed
package (pip or cmake --install) carries this file with the version written
in as a literal at install time."""
import re
from pathlib import Path


def cmake_project_version(cmakelists: Path) -> str:
    text = cmakelists.read_text(encoding="utf-8")
    m = re.search(r"project\(\s*Vornel\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if m is None:
        raise RuntimeError(f"{cmakelists}: no project(Vornel VERSION x.y.z)")
    return m.group(1)


__version__ = cmake_project_version(Path(__file__).resolve().parents[2] / "CMakeLists.txt")
