"""Property files (PSF): writing through ``UUWRITEPSF``, reading back and
checking.

Reading and checking::

    blocks = vornel.psf.read("stream.psf")     # list of Block, file order
    blocks[2].codes, blocks[2].values          # (311, ..., 316), 6 x 12 floats
    blocks[2].to_frame()                       # pandas, one row per group
    vornel.psf.check("stream.psf")             # [] or [Finding(file, line, column, message)]

Writing:

A ``PsfWriter`` connects one output unit to a file (or, with no path, to an
in-memory list of records), writes one block per method call and
disconnects the unit when it is closed::

    with PsfWriter("stream.psf", name="water") as psf:
        psf.header2(4, [10.0, -160000.0, 120000.0, 395.0, None, 0.9,
                        110000.0, 315.0, None, 0.1])
        psf.table(31, groups)            # 6 groups of up to 24 values

A record that could not be written (full disk, bad descriptor) raises
``PsfWriteError``, an ``OSError`` carrying the errno of the failure, at the
latest when the writer closes. ``None`` in any value list stands for the
undefined marker and is written as an empty field with an asterisk.
"""
from __future__ import annotations

import ctypes
import errno as _errno
import os
from ctypes import byref, c_int32, c_int64
from typing import List, Optional, Sequence, Union

import numpy as np

from . import _checks
from ._lib import CALL_LOCK

UNDEFINED = 1.0e-20
NAME_LENGTH = 40
MAX_GROUP = 24
UNIT_COUNT = 100
HEADER_KINDS = (2, 3)
TABLE_GROUPS = {31: 6, 32: 10, 33: 5, 34: 6}

_units_in_use = set()

from ._psfread import Block, PsfFormatError, read  # noqa: E402,F401
from ._psfcheck import Finding, PsfCheckError, check  # noqa: E402,F401


class PsfWriteError(OSError):
    """A record did not reach the property file; ``errno`` says why and
    ``failures`` how many records were lost."""

    def __init__(self, err: int, filename, failures: int):
        super().__init__(err, os.strerror(err), filename)
        self.failures = failures


def _encode_name(name: Union[str, bytes]) -> bytes:
    if isinstance(name, str):
        try:
            name = name.encode("latin-1")
        except UnicodeEncodeError:
            raise ValueError("name must be single-byte (Latin-1) text") from None
    if not isinstance(name, bytes):
        raise ValueError(f"name must be text, not {name!r}")
    if len(name) > NAME_LENGTH:
        raise ValueError(f"name is {len(name)} characters long, at most {NAME_LENGTH}")
    return name.ljust(NAME_LENGTH, b" ")


def _values(name: str, values, count: Optional[int] = None) -> np.ndarray:
    """Reals with None as the undefined marker."""
    out = []
    for i, v in enumerate(values):
        out.append(UNDEFINED if v is None else _float(f"{name}[{i}]", v))
    return np.array(out, dtype=np.float64)


def _float(name, v) -> float:
    try:
        return float(v)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a real number or None, not {v!r}") from None


class PsfWriter:
    """One output unit connected to a property file or to memory.

    ``path``: the file to write (truncated, or appended to with
    ``append=True``); None collects the records in ``self.records``.
    ``name``: the stream name of the header blocks (at most 40 characters).
    ``unit``: the unit number (0 to 99) to connect; by default a free one of
    the units that this module hands out, counting down from 99.
    """

    def __init__(self, path: Union[str, os.PathLike, None] = None, *,
                 name: Union[str, bytes] = "", unit: Optional[int] = None,
                 append: bool = False):
        from . import raw
        self._raw = raw
        self.path = None if path is None else os.fspath(path)
        self.name = _encode_name(name)
        # Handing out a unit and connecting it is one step for every thread.
        with CALL_LOCK:
            if unit is None:
                free = [u for u in range(UNIT_COUNT - 1, 9, -1) if u not in _units_in_use]
                if not free:
                    raise ValueError("unit: every unit this module hands out is in use")
                unit = free[0]
            self.unit = _checks.integer("unit", unit, 0, UNIT_COUNT - 1)
            if self.unit in _units_in_use:
                raise ValueError(f"unit {self.unit} is already connected by another PsfWriter")
            self.records: List[str] = []
            self._callback = None
            if self.path is None:
                # The ctypes callback must outlive the connection: it is kept on
                # the writer until the unit is closed.
                def record(_ctx, text, length):
                    self.records.append(ctypes.string_at(text, length).decode("latin-1"))
                self._callback = raw.RECORD_CALLBACK(record)
                rc = raw.vornel_unit_capture(self.unit, self._callback, None)
            else:
                rc = raw.vornel_unit_open(self.unit, os.fsencode(self.path), int(bool(append)))
            if rc != 0:
                self._callback = None
                raise OSError(rc, os.strerror(rc), self.path)
            _units_in_use.add(self.unit)
        self._open = True
        self._unit32 = c_int32(self.unit)

    # -- blocks -------------------------------------------------------------

    def header2(self, count: int, values: Sequence, name=None) -> None:
        """Header block of kind 2: the count and ten values (positions 5 and
        9 are not written; fewer than ten values leave the rest undefined)."""
        self._header(2, count, values, name)

    def header3(self, count: int, values: Sequence, name=None) -> None:
        """Header block of kind 3: the count and ``values[0]`` (written
        scaled by 0.001); up to ten values are accepted as for kind 2."""
        self._header(3, count, values, name)

    def table(self, kind: int, groups) -> None:
        """Table block of kind 31 to 34: ``groups`` is one row per group of
        the kind (6, 10, 5, 6 groups), every row of the same length 0 to 24."""
        kind = _checks.integer("kind", kind)
        if kind not in TABLE_GROUPS:
            raise ValueError(f"kind = {kind} is not a table block kind (31 to 34)")
        ngroups = TABLE_GROUPS[kind]
        rows = list(groups)
        if len(rows) != ngroups:
            raise ValueError(f"groups: kind {kind} has {ngroups} groups, {len(rows)} given")
        rows = [_values(f"groups[{g}]", r) for g, r in enumerate(rows)]
        n = len(rows[0])
        for g, r in enumerate(rows):
            if len(r) != n:
                raise ValueError(f"groups[{g}] has {len(r)} values, groups[0] has {n}")
        if n > MAX_GROUP:
            raise ValueError(f"N = {n} values per group, at most {MAX_GROUP}")
        vals = np.full(ngroups * MAX_GROUP + MAX_GROUP, UNDEFINED)
        if n:
            vals[:ngroups * n] = np.concatenate(rows)
        self._write(kind, n, vals, self.name)

    def block(self, kind: int, n: int, values: Sequence, name=None) -> None:
        """Any block, with the arguments of ``UUWRITEPSF`` (values flat)."""
        kind = _checks.integer("kind", kind)
        if kind in HEADER_KINDS:
            self._header(kind, n, values, name)
        elif kind in TABLE_GROUPS:
            n = _checks.integer("N", n, 0, MAX_GROUP)
            flat = list(values)
            g = TABLE_GROUPS[kind]
            if len(flat) != g * n:
                raise ValueError(f"values: kind {kind} with N = {n} takes {g * n} values, "
                                 f"{len(flat)} given")
            self.table(kind, [flat[i * n:(i + 1) * n] for i in range(g)])
        else:
            raise ValueError(f"kind = {kind} is not a block kind (2, 3, 31 to 34)")

    def _header(self, kind, count, values, name):
        count = _checks.integer("count", count)
        v = _values("values", values)
        if len(v) > 10:
            raise ValueError(f"values: a header block takes at most 10 values, {len(v)} given")
        vals = np.full(10, UNDEFINED)
        vals[:len(v)] = v
        self._write(kind, count, vals, self.name if name is None else _encode_name(name))

    def _write(self, kind, n, vals, name):
        if not self._open:
            raise ValueError("the writer is closed")
        vals = np.ascontiguousarray(vals, dtype=np.float64)
        with CALL_LOCK:
            self._raw.UUWRITEPSF(byref(c_int64(kind)), byref(self._unit32),
                                 byref(c_int64(n)), self._raw.ptr(vals), name)
            lost = self._raw.vornel_unit_failures(self.unit)
            rc = self._raw.vornel_unit_flush(self.unit) if lost > 0 else 0
        if lost > 0:
            self._fail(rc)

    # -- unit ---------------------------------------------------------------

    def _fail(self, rc):
        failures = int(self._raw.vornel_unit_failures(self.unit))
        raise PsfWriteError(rc if rc > 0 else _errno.EIO, self.path, failures)

    def flush(self) -> None:
        """Write buffered records now; raises PsfWriteError when one fails."""
        if not self._open:
            return
        rc = self._raw.vornel_unit_flush(self.unit)
        if rc != 0 or self._raw.vornel_unit_failures(self.unit) > 0:
            self._fail(rc)

    def close(self) -> None:
        """Disconnect the unit; raises PsfWriteError when a record was lost."""
        if not self._open:
            return
        self._open = False
        with CALL_LOCK:
            _units_in_use.discard(self.unit)
            rc = self._raw.vornel_unit_close(self.unit)
            failures = int(self._raw.vornel_unit_failures(self.unit))
        self._callback = None
        if rc != 0 or failures > 0:
            raise PsfWriteError(rc if rc > 0 else _errno.EIO, self.path, failures)

    def __enter__(self) -> "PsfWriter":
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        if exc_type is None:
            self.close()
        else:
            try:
                self.close()
            except OSError:
                pass  # the exception already on its way says more

    def __del__(self):
        if getattr(self, "_open", False):
            try:
                self.close()
            except Exception:
                pass
