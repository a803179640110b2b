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
from ._lib import LibraryNotFound, example, examples_dir
from .curve import (Coverage, Level, Origin, PhaseClass, RefinedLevel,
                    Refinement, SecondSize, Status, Table, load_table, refine)
from .levels import pressure_levels
from .psf import PsfWriteError, PsfWriter
from ._version import __version__

__all__ = ["pressure_levels", "refine", "load_table", "Table", "Level",
           "Refinement", "RefinedLevel", "PhaseClass", "Origin", "Status",
           "Coverage", "SecondSize", "PsfWriter", "PsfWriteError",
           "LibraryNotFound", "example", "examples_dir", "raw", "psf", "__version__"]


def __getattr__(name):
    # vornel.raw loads the libraries on first use, not at import.
    if name == "raw":
        from importlib import import_module
        return import_module(".raw", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    # The package's names, not the submodules it imports for itself
    # (vornel.curve, vornel.levels and the private ones stay importable).
    return sorted(__all__)
