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
import sys as _sys

from ._lib import LibraryNotFound, example, examples_dir
from ._version import __version__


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


_NUMPY_MISSING = _numpy_missing()

if _NUMPY_MISSING is None:
    from .curve import (Coverage, Level, Origin, PhaseClass, RefinedLevel,
                        Refinement, SecondSize, Status, Table, TableWarning, load_table,
                        refine, table_from_dict, table_to_dict)
    from .levels import pressure_levels
    from .psf import PsfWriteError, PsfWriter
elif _sys.argv[:1] != ["-m"]:
    # `python3 -m vornel` imports the package first, with "-m" standing in
    # for the program's name while it does: its subcommands of the native
    # tool hand over with the standard library alone, and the others say
    # what is missing. Any other import needs numpy now.
    raise ImportError(_NUMPY_MISSING, name="numpy")

__all__ = ["pressure_levels", "refine", "load_table", "table_from_dict", "table_to_dict",
           "Table", "Level",
           "Refinement", "RefinedLevel", "PhaseClass", "Origin", "Status",
           "Coverage", "SecondSize", "TableWarning", "PsfWriter", "PsfWriteError",
           "LibraryNotFound", "example", "examples_dir", "raw", "psf", "__version__"]


def __getattr__(name):
    if _NUMPY_MISSING is not None and name in __all__:
        raise ImportError(_NUMPY_MISSING, name="numpy")
    # vornel.raw loads the libraries on first use, not at import.
    if name == "raw":
        from importlib import import_module
        return import_module(".raw", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    # The package's names, not the submodules it imports for itself
    # (vornel.curve, vornel.levels and the private ones stay importable).
    return sorted(__all__)
