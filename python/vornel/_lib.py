"""Locating and loading the Vornel shared libraries.

The search order is
  1. ``VORNEL_LIBRARY_PATH``: one or more directories (``os.pathsep``
     separated) holding ``libVornel.so`` and ``libvornel_units.so``; when it
     is set it is the only place looked at, so a stale build elsewhere can
     never be picked up by mistake;
  2. the build tree of this checkout (``<repo>/build``, the units library in
     ``<repo>/build/units``);
  3. installed locations (``ctypes.util.find_library``, ``/usr/local/lib``).

The units library is loaded first and with ``RTLD_GLOBAL``: the library's own
reference to it then resolves to the same loaded copy, so a unit opened from
Python is the unit that ``UUWRITEPSF`` writes to.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from pathlib import Path
from typing import Iterable, Optional, Tuple

VORNEL_SONAME = "libVornel.so"
UNITS_SONAME = "libvornel_units.so"

_REPO = Path(__file__).resolve().parents[2]


# The library's working storage is static and ctypes lets go of the GIL
# during a foreign call, so two Python threads could otherwise run inside it
# at once. Every checked wrapper holds this lock for its call; vornel.raw
# leaves that to its caller.
CALL_LOCK = threading.RLock()


class LibraryNotFound(OSError):
    """The Vornel libraries could not be found or loaded."""


def _in_dirs(dirs: Iterable[Path], name: str) -> Optional[Path]:
    for d in dirs:
        for sub in (d, d / "units"):
            candidate = sub / name
            if candidate.is_file():
                return candidate
    return None


def _locate() -> Tuple[Path, Path]:
    env = os.environ.get("VORNEL_LIBRARY_PATH")
    if env:
        dirs = [Path(p) for p in env.split(os.pathsep) if p]
        units, core = _in_dirs(dirs, UNITS_SONAME), _in_dirs(dirs, VORNEL_SONAME)
        if units is None or core is None:
            raise LibraryNotFound(
                f"VORNEL_LIBRARY_PATH={env!r} does not hold both "
                f"{VORNEL_SONAME} and {UNITS_SONAME}")
        return units, core

    build = [_REPO / "build"]
    units, core = _in_dirs(build, UNITS_SONAME), _in_dirs(build, VORNEL_SONAME)
    if units is not None and core is not None:
        return units, core

    installed = [Path("/usr/local/lib"), Path("/usr/local/lib64"),
                 Path("/usr/lib")]
    found = []
    for stem, soname in (("vornel_units", UNITS_SONAME), ("Vornel", VORNEL_SONAME)):
        name = ctypes.util.find_library(stem)
        path = None
        if name:
            path = Path(name) if os.path.isabs(name) else None
            if path is None:
                # find_library gives a bare soname: the loader will find it.
                path = Path(name)
        if path is None:
            path = _in_dirs(installed, soname)
        if path is None:
            raise LibraryNotFound(
                f"{soname} not found: set VORNEL_LIBRARY_PATH to the directory "
                f"holding the built libraries, or build into {_REPO / 'build'}")
        found.append(path)
    return found[0], found[1]


class _Loaded:
    units: ctypes.CDLL
    core: ctypes.CDLL
    paths: Tuple[Path, Path]


_loaded: Optional[_Loaded] = None


def load() -> _Loaded:
    """Load both libraries once per process and return them."""
    global _loaded
    if _loaded is None:
        units_path, core_path = _locate()
        try:
            units = ctypes.CDLL(str(units_path), mode=ctypes.RTLD_GLOBAL,
                                use_errno=True)
            core = ctypes.CDLL(str(core_path), use_errno=True)
        except OSError as exc:
            raise LibraryNotFound(f"cannot load the Vornel libraries: {exc}") from exc
        loaded = _Loaded()
        loaded.units, loaded.core = units, core
        loaded.paths = (units_path, core_path)
        _loaded = loaded
    return _loaded
