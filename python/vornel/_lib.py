"""Locating and loading the Vornel shared libraries and the ``vornel`` tool.

The libraries are searched in this order:
  1. ``VORNEL_LIBRARY_PATH``: one or more directories (``os.pathsep``
     separated) holding ``libVornel.so`` and ``libvornel_units.so``; when it
     is set it is the only place looked at, so a stale build elsewhere can
     never be picked up by mistake;
  2. the copies that a wheel carries (``vornel/_native``, see setup.py);
  3. the prefix that ``cmake --install`` put the package in (its library
     directory, recorded in ``vornel/_install.py`` at install time);
  4. the build tree of the checkout the package is imported from
     (``<repo>/build``, the units library in ``<repo>/build/units``);
  5. the system (``ctypes.util.find_library``, ``/usr/local/lib``).

The tool (``find_tool``) is looked for the same way: ``VORNEL_TOOL``, the
wheel's copy, the install prefix, ``<repo>/build/tools``, then ``PATH``.

The units library is loaded first and with ``RTLD_GLOBAL``: the library's own
reference to it then resolves to the same loaded copy, so a unit opened from
Python is the unit that ``UUWRITEPSF`` writes to.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import shutil
from pathlib import Path
from typing import Iterable, Optional, Tuple

VORNEL_SONAME = "libVornel.so"
UNITS_SONAME = "libvornel_units.so"

TOOL_NAME = "vornel"

_PACKAGE = Path(__file__).resolve().parent
_NATIVE = _PACKAGE / "_native"
_REPO = _PACKAGE.parents[1]


def _checkout() -> Optional[Path]:
    """The repository root when the package is imported from its source."""
    if (_REPO / "CMakeLists.txt").is_file() and (_REPO / "python" / "vornel") == _PACKAGE:
        return _REPO
    return None


def _installed():
    """The paths that ``cmake --install`` recorded, or None."""
    try:
        from . import _install
    except ImportError:
        return None
    return _install


def _install_dirs() -> Tuple[Optional[Path], Optional[Path]]:
    """Library and tool directories of a ``cmake --install`` prefix."""
    inst = _installed()
    if inst is None:
        return None, None
    return (_PACKAGE / inst.LIBDIR).resolve(), (_PACKAGE / inst.BINDIR).resolve()


def examples_dir() -> Path:
    """The folder of the bundled example flash tables.

    Returns
    -------
    pathlib.Path
        In a wheel, under the install prefix, or in the checkout.
    """
    inst = _installed()
    for d in (_PACKAGE / "examples",
              (_PACKAGE / inst.EXAMPLES).resolve() if inst is not None else None,
              _REPO / "examples"):
        if d is not None and d.is_dir():
            return d
    return _PACKAGE / "examples"


def example(name: str) -> Path:
    """The path of a bundled example flash table, wherever the package is.

    Parameters
    ----------
    name : str
        Its name: "water", "propane_butane", "wet_stream"; ".json" may be
        given.

    Returns
    -------
    pathlib.Path

    Raises
    ------
    FileNotFoundError
        For a name that no bundled example has, listing those there are.
    """
    stem = name[:-5] if name.endswith(".json") else name
    path = examples_dir() / f"{stem}.json"
    if not path.is_file():
        have = ", ".join(sorted(p.stem for p in examples_dir().glob("*.json"))) or "none"
        raise FileNotFoundError(2, f"no bundled example {stem!r} (there are: {have})",
                                str(path))
    return path


def _native(name: str) -> Optional[Path]:
    if not _NATIVE.is_dir():
        return None
    return next(iter(sorted(_NATIVE.rglob(name))), None)


class LibraryNotFound(OSError):
    """The Vornel libraries could not be found or loaded.

    An ``OSError``: its message says which library, and where to put it or
    how to name its folder (``VORNEL_LIBRARY_PATH``).
    """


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

    units, core = _native(UNITS_SONAME), _native(VORNEL_SONAME)
    if units is not None and core is not None:
        return units, core

    libdir, _ = _install_dirs()
    if libdir is not None:
        units, core = _in_dirs([libdir], UNITS_SONAME), _in_dirs([libdir], VORNEL_SONAME)
        if units is not None and core is not None:
            return units, core

    repo = _checkout()
    if repo is not None:
        build = [repo / "build"]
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
                f"{soname} not found: install Vornel (pip install . or cmake --install), "
                f"or set VORNEL_LIBRARY_PATH to the directory holding the built libraries")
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


def find_tool(search_path: bool = True) -> Path:
    """The ``vornel`` executable that ``vornel.psf.check`` runs;
    ``search_path=False`` leaves PATH out."""
    env = os.environ.get("VORNEL_TOOL")
    if env:
        if not os.access(env, os.X_OK):
            raise LibraryNotFound(f"VORNEL_TOOL={env!r} is not an executable file")
        return Path(env)
    candidates = [_native(TOOL_NAME)]
    _, bindir = _install_dirs()
    if bindir is not None:
        candidates.append(bindir / TOOL_NAME)
    repo = _checkout()
    if repo is not None:
        candidates.append(repo / "build" / "tools" / TOOL_NAME)
    on_path = shutil.which(TOOL_NAME) if search_path else None
    candidates.append(Path(on_path) if on_path else None)
    for c in candidates:
        if c is not None and c.is_file() and os.access(c, os.X_OK):
            return c
    raise LibraryNotFound(
        f"the {TOOL_NAME} tool was not found: install Vornel (pip install . carries it, "
        f"cmake --install puts it in <prefix>/bin), put it on PATH, or set VORNEL_TOOL")
