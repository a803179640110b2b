"""Vornel from Python: pressure levels, curve refinement and property files.

    >>> import vornel
    >>> levels = vornel.pressure_levels(1e6, 1e5)          # 10 bar .. 1 bar
    >>> result = vornel.refine(vornel.load_table("examples/water.json"))
    >>> result.levels[0].temperature, result.status.phase_change

The shared libraries are found through ``VORNEL_LIBRARY_PATH``, the build
tree of this checkout, or the installed locations (see ``vornel._lib``).
Calls into the library must not overlap: its working storage is static.
"""
from __future__ import annotations

import importlib

from ._lib import LibraryNotFound
from .curve import (Coverage, Level, Origin, PhaseClass, RefinedLevel,
                    Refinement, SecondSize, Status, Table, load_table, refine)
from .levels import pressure_levels
from .psf import PsfWriteError, PsfWriter

__version__ = "0.1.0"

__all__ = ["pressure_levels", "refine", "load_table", "Table", "Level",
           "Refinement", "RefinedLevel", "PhaseClass", "Origin", "Status",
           "Coverage", "SecondSize", "PsfWriter", "PsfWriteError",
           "LibraryNotFound", "raw"]


def __getattr__(name):
    # vornel.raw loads the libraries on first use, not at import.
    if name == "raw":
        return importlib.import_module(".raw", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
