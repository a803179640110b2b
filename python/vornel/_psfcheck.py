"""Checking property files: the ``vornel`` tool's checker, run from Python.

There is one checker, the tool's ``vornel psf check``; this module runs it
with ``--json`` and turns its list of findings into ``Finding`` objects.
"""
from __future__ import annotations

import json
import os
import subprocess
from typing import List, NamedTuple, Optional, Union

from ._lib import find_tool

PathLike = Union[str, os.PathLike]

# Exit codes of `vornel psf check`.
CLEAN, FINDINGS, USAGE_OR_IO = 0, 1, 2


class Finding(NamedTuple):
    """One thing the checker found.

    ``str()`` gives ``FILE:LINE:COLUMN: message``.

    Attributes
    ----------
    file : str
        The file.
    line, column : int
        Where, both from 1.
    message : str
        What it is.
    """
    file: str
    line: int
    column: int
    message: str

    def __str__(self) -> str:
        return f"{self.file}:{self.line}:{self.column}: {self.message}"


class PsfCheckError(RuntimeError):
    """The checker could not run or did not give a list of findings.
    """


def _findings(stdout: str, tool: str) -> List[Finding]:
    if not stdout.strip():
        return []
    try:
        doc = json.loads(stdout)
        return [Finding(str(f["file"]), int(f["line"]), int(f["column"]), str(f["message"]))
                for f in doc]
    except (ValueError, TypeError, KeyError) as exc:
        raise PsfCheckError(f"{tool} psf check --json gave no list of findings "
                            f"({type(exc).__name__}: {exc}); its output began "
                            f"{stdout[:80]!r}") from None


def check(path: PathLike, *more: PathLike, tool: Optional[PathLike] = None,
          timeout: float = 120.0) -> List[Finding]:
    """Check one or more property files against the format as the library
    writes it.

    The files are checked by ``vornel psf check --json``.

    Parameters
    ----------
    path, *more : str or os.PathLike
        The files.
    tool : str or os.PathLike, optional
        The ``vornel`` executable to run, found as ``vornel._lib.find_tool``
        says when not given.
    timeout : float, optional
        Seconds the checker may take.

    Returns
    -------
    list of Finding
        Every finding, in the order of the files, lines and columns; ``[]``
        for clean files.

    Raises
    ------
    FileNotFoundError
        For a missing file, before the tool runs.
    PsfCheckError
        When the tool cannot read a file, refuses the call or gives no list
        of findings, with its message.
    """
    files = [os.fspath(p) for p in (path, *more)]
    for f in files:
        if not os.path.exists(f):
            raise FileNotFoundError(2, "No such file or directory", f)
    exe = os.fspath(tool) if tool is not None else str(find_tool())
    try:
        # "--": a file named like an option ("-h", "--json") is still a file.
        res = subprocess.run([exe, "psf", "check", "--json", "--", *files], capture_output=True,
                             text=True, errors="replace", timeout=timeout,
                             stdin=subprocess.DEVNULL)
    except OSError as exc:
        raise PsfCheckError(f"cannot run the checker {exe}: {exc}") from exc
    except subprocess.TimeoutExpired:
        raise PsfCheckError(f"{exe} psf check did not finish within {timeout:g} s") from None
    if res.returncode in (CLEAN, FINDINGS):
        found = _findings(res.stdout, exe)
        if res.returncode == FINDINGS and not found:
            raise PsfCheckError(f"{exe} psf check reported findings but listed none")
        return found
    message = res.stderr.strip() or f"exit code {res.returncode}"
    if res.returncode == USAGE_OR_IO:
        raise PsfCheckError(f"{exe} psf check: {message}")
    raise PsfCheckError(f"{exe} psf check failed ({message})")
