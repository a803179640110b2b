"""Vornel from Python: pressure levels, curve refinement and property files.

    >>> import vornel
    >>> levels = vornel.pressure_levels(1e6, 1e5)          # 10 bar .. 1 bar
    >>> result = vornel.refine(vornel.load_table(vornel.example("water")))
    >>> result.levels[0].temperature, result.status.phase_change
    >>> blocks = vornel.psf.read("out/sample.psf")         # property file back
    >>> vornel.psf.check("out/sample.psf")                 # [] when clean

The shared libraries are those the installed package carries or finds
under its install prefix, the build tree of a checkout, or the ones
``VORNEL_LIBRARY_PATH`` names (see ``vornel._lib``).
Calls may overlap: any number of threads may call ``refine``,
``pressure_levels`` and the writers at once (each ``PsfWriter`` on one
thread at a time), and ctypes lets them run in the library side by side.
"""
import functools as _functools
import sys as _sys
from importlib import import_module as _import_module

from ._lib import LibraryNotFound, example, examples_dir
from ._version import __version__


@_functools.lru_cache(maxsize=None)
def _numpy_missing():
    """None when numpy imports, else the one line that says what is
    missing and where to find it."""
    try:
        import numpy  # noqa: F401
    except ImportError:
        return (f"vornel needs numpy, which this Python ({_sys.executable}) lacks: run "
                "/usr/bin/python3, for which Debian's python3-numpy installs it, or install "
                "numpy for this Python")
    return None


# The names that need numpy, and their modules.
_NEED_NUMPY = {
    **dict.fromkeys(("Coverage", "Level", "Origin", "PhaseClass", "RefinedLevel", "Refinement",
                     "SecondSize", "Status", "Table", "TableWarning", "load_table", "refine",
                     "table_from_dict", "table_to_dict"), ".curve"),
    "pressure_levels": ".levels", "PsfWriteError": ".psf", "PsfWriter": ".psf",
    "psf": ".psf", "raw": ".raw",
}

# `python3 -m vornel` imports the package first, with "-m" standing in for
# the program's name while it does: its subcommands of the native tool then
# hand over with the standard library alone, and the names above are taken
# when first used. Any other import takes them now, and needs numpy.
if _sys.argv[:1] != ["-m"]:
    if _numpy_missing() is not None:
        raise ImportError(_numpy_missing(), name="numpy")
    from .curve import (Coverage, Level, Origin, PhaseClass, RefinedLevel,
                        Refinement, SecondSize, Status, Table, TableWarning, load_table,
                        refine, table_from_dict, table_to_dict)
    from .levels import pressure_levels
    from .psf import PsfWriteError, PsfWriter

__all__ = ["pressure_levels", "refine", "load_table", "table_from_dict", "table_to_dict",
           "Table", "Level",
           "Refinement", "RefinedLevel", "PhaseClass", "Origin", "Status",
           "Coverage", "SecondSize", "TableWarning", "PsfWriter", "PsfWriteError",
           "LibraryNotFound", "example", "examples_dir", "raw", "psf", "__version__"]


def __getattr__(name):
    # vornel.raw loads the libraries on first use, not at import.
    module = _NEED_NUMPY.get(name)
    if module is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    if _numpy_missing() is not None:
        raise ImportError(_numpy_missing(), name="numpy")
    found = _import_module(module, __name__)
    return found if module == f".{name}" else getattr(found, name)


def __dir__():
    # The package's names, not the submodules it imports for itself
    # (vornel.curve, vornel.levels and the private ones stay importable).
    return sorted(__all__)
