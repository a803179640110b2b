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
import numbers
import os
import signal as _signal
import threading
from ctypes import byref, c_int32, c_int64
from typing import List, Optional, Sequence, Union

import numpy as np

from . import _checks
from . import _words

from ._psflayout import (DEF_BAND_HIGH, DEF_BAND_LOW, DEF_HIGH, HEADER_CODES,  # noqa: E402
                         HEADER_FIELDS, HEADER_KINDS,
                         HEADER_VALUES, MAX_GROUP, NAME_LENGTH, SCALE, SCALED_GROUPS, TABLE_GROUPS,
                         UNDEFINED)

UNIT_COUNT = 100
# Units below this one are left to the host (5 and 6 are the classic input
# and output units); a writer without a unit number takes the lowest free
# one from here on.
FIRST_FREE_UNIT = 10

# Only where the units library lacks its atomic claims: then finding a free
# unit and connecting it is one step for this module's writers.
_claim_lock = threading.Lock()

# The signals held while the routine hands records to a memory writer's
# callback: a Python handler would otherwise run at the callback's first
# instruction, where nothing can catch what it raises, and ctypes would
# drop both the record and the exception. Held, the signal is taken as the
# routine returns, and its handler's exception comes from the writer call.
# Signals of a fault in the running code are left alone (held, they would
# end the process without a word).
# The mask is set through the C module: signal.pthread_sigmask turns every
# signal of the mask it returns into an enum member, which costs more than
# the block write itself.
try:
    import _signal as _mask
except ImportError:  # another Python implementation
    _mask = _signal
_FAULTS = {int(getattr(_signal, n)) for n in ("SIGKILL", "SIGSTOP", "SIGSEGV", "SIGBUS",
                                              "SIGFPE", "SIGILL", "SIGTRAP", "SIGSYS", "SIGABRT")
           if hasattr(_signal, n)}
_HELD = (frozenset(int(s) for s in _signal.valid_signals()) - _FAULTS
         if hasattr(_mask, "pthread_sigmask") else None)

from ._psfread import Block, PsfFormatError, read  # noqa: E402,F401
from ._psfcheck import Finding, PsfCheckError, check  # noqa: E402,F401


class PsfWriteError(OSError):
    """A record did not reach the property file.

    Attributes
    ----------
    errno : int
        Why: the errno value of the failure.
    filename : str or None
        The file of the writer.
    failures : int
        How many records were lost.
    """

    def __init__(self, err: int, filename, failures: int):
        super().__init__(err, os.strerror(err), filename)
        self.failures = failures


def _encode_name(name: Union[str, bytes]) -> bytes:
    # Bytes are checked as the one character each stands for in a record.
    text = name.decode("latin-1") if isinstance(name, bytes) else name
    return _checks.stream_name("name", text).encode("ascii").ljust(NAME_LENGTH, b" ")


def _defined(x: np.ndarray) -> np.ndarray:
    """Where the file shows a value as a number: above 1e15 and inside
    1e-21..1e-19 it shows the undefined field."""
    return ~((x > DEF_HIGH) | ((x > DEF_BAND_LOW) & (x < DEF_BAND_HIGH)))


_ALLOW = "pass allow_undefined=True to write the block as the routine lays it out"


def _check_table(kind: int, rows: np.ndarray) -> None:
    """Refuse a table block the file would show as something else than the
    caller's values: one whose group 2 has no defined value (the shown
    stretch then starts one position early in every group), or a value the
    file shows as undefined that is not the undefined marker itself."""
    n = rows.shape[1]
    if n < 1:
        return
    if not _defined(rows[1]).any():
        raise ValueError(f"group 2: none of its {n} values is defined; "
                         f"{_words.UNDEFINED_GROUP_2} ({_ALLOW})")
    shown = rows.copy()
    for g in SCALED_GROUPS[kind]:
        row = shown[g - 1]
        keep = _defined(row)
        row[keep] = row[keep] * SCALE
    bad = ~_defined(shown) & (rows != UNDEFINED)
    if bad.any():
        g, i = (int(k) for k in np.argwhere(bad)[0])
        scaled = " (after the group's scaling by 0.001)" if (g + 1) in SCALED_GROUPS[kind] else ""
        raise ValueError(f"group {g + 1}, position {i + 1}: {_checks.exact(float(rows[g, i]))} would be shown as "
                         f"undefined{scaled}: {_words.UNDEFINED_FIELD}; pass None for a value "
                         f"that is undefined, or {_ALLOW}")


def _check_header(kind: int, vals: np.ndarray) -> None:
    """Refuse a header value other than the undefined marker that the file
    would show as undefined, in the order of the fields."""
    def fault(where, text, scaled=""):
        raise ValueError(f"{where}: {text} would be shown as undefined{scaled}: "
                         f"{_words.UNDEFINED_FIELD}; pass None for a value that is undefined, "
                         f"or {_ALLOW}")

    def given(i, scaled=""):
        v = float(vals[i])
        if v == UNDEFINED:
            return
        if not _defined(np.array([v]))[0] or (
                scaled and not _defined(np.array([v * SCALE]))[0]):
            fault(f"value {i + 1}", _checks.exact(v), scaled)

    for _, what in sorted(HEADER_FIELDS[kind].items()):
        if what == "count":
            continue
        if isinstance(what, int):
            given(what)
        elif what[0] == "scaled":
            given(what[1], " (after its scaling by 0.001)")
        else:
            _, i, j = what
            given(j)
            a, b = float(vals[i]), float(vals[j])
            pair = np.array([a, b])
            if _defined(pair).all() and not _defined(np.array([SCALE * (a - b)]))[0]:
                fault(f"values {i + 1} and {j + 1}", f"{_checks.exact(a)} - {_checks.exact(b)}",
                      " (after its scaling by 0.001)")


def _records_of(kind: int, n: int, vals: np.ndarray) -> int:
    """The records UUWRITEPSF writes for a block: the opening record, and
    for a table one to four per group, as many as the shown stretch of
    group 2 (its first to its last defined value; from value 1 for kind
    34) needs."""
    if kind in HEADER_KINDS:
        return 1 + len(HEADER_CODES[kind])
    shown = 1
    if n > 0:
        # At most 24 floats: plain Python is quicker here than numpy.
        defined = [i for i, x in enumerate(vals[n:2 * n].tolist(), start=1)
                   if not (x > DEF_HIGH or DEF_BAND_LOW < x < DEF_BAND_HIGH)]
        first, last = (defined[0], defined[-1]) if defined else (0, 0)
        if kind == 34 and first > 1:
            first = 1
        shown = last - first + 1
    return 1 + TABLE_GROUPS[kind] * sum(1 for k in range(4) if 6 * k <= shown)


def _values(name: str, values) -> np.ndarray:
    """Reals with None as the undefined marker; ``name`` numbers them from 1."""
    if isinstance(values, (str, bytes)):
        raise ValueError(f"{name}: a list of numbers is needed, not {values!r}")
    try:
        items = list(values)
    except TypeError:
        raise ValueError(f"{name}: a list of numbers is needed, not {values!r}") from None
    out = np.empty(len(items), dtype=np.float64)
    for i, v in enumerate(items):
        v = _checks.scalar(v)
        if v is None:
            out[i] = UNDEFINED
        elif (isinstance(v, (bool, np.bool_, np.ma.MaskedArray))
              or not isinstance(v, numbers.Real)):
            raise ValueError(f"{name}, value {i + 1} must be a real number or None, "
                             f"not {v!r}")
        else:
            out[i] = v
    return out


class PsfWriter:
    """One output unit connected to a property file or to memory.

    Writers on different threads may write at the same time, each to its
    own unit. One writer is used by one thread at a time: its records list
    and open state are not guarded.

    An exception raised while a block is being written to memory (a signal
    handler's, KeyboardInterrupt) comes from that block's method once the
    routine has returned: the block's records are then all in ``records``
    or, when the exception came before the routine started, none of them.

    Parameters
    ----------
    path : str or os.PathLike, optional
        The file to write (truncated, or appended to with ``append=True``);
        None collects the records in ``records``.
    name : str or bytes, optional
        The stream name of the header blocks, at most 40 printable ASCII
        characters.
    unit : int, optional
        The unit number, 0 to 99, to connect; it must not be connected now.
        By default the lowest unit from 10 on that nothing has connected.
    append : bool, optional
        Append to the file instead of truncating it.

    Attributes
    ----------
    records : list of str
        The records written, when ``path`` is None.
    path : str or None
        The file written.

    Raises
    ------
    ValueError
        For a name or unit beyond the limits, and a unit connected now (its
        owner would lose its file).
    PsfWriteError
        When the file cannot be opened for writing.
    """

    def __init__(self, path: Union[str, os.PathLike, None] = None, *,
                 name: Union[str, bytes] = "", unit: Optional[int] = None,
                 append: bool = False):
        from . import raw
        self._raw = raw
        self._open = False
        self.path = None if path is None else os.fspath(path)
        self.name = _encode_name(name)
        if unit is not None:
            unit = _checks.whole("unit", unit, 0, UNIT_COUNT - 1, _words.UNIT)
        self.records: List[str] = []
        self._callback = None
        self._raised: List[BaseException] = []
        if self.path is None:
            records, raised, string_at = self.records, self._raised, ctypes.string_at

            # An exception raised while this runs (a signal handler's, or
            # KeyboardInterrupt) must neither drop the record nor vanish in
            # ctypes: the record is kept first, once, and the exception
            # waits for the writer call to raise it when the routine has
            # returned. The list's length tells whether the append happened.
            def record(_ctx, text, length):
                before = -1
                while True:
                    try:
                        if before < 0:
                            before = len(records)
                        if len(records) == before:
                            records.append(string_at(text, length).decode("latin-1"))
                        return
                    except BaseException as e:  # noqa: B902 -- passed on by _write
                        raised.append(e)

            # The ctypes callback must outlive the connection: it is kept on
            # the writer until the unit is closed.
            self._callback = raw.RECORD_CALLBACK(record)
        try:
            self.unit = self._connect(unit, int(bool(append)))
        except BaseException:
            self._callback = None
            raise
        self._open = True
        self._unit32 = c_int32(self.unit)

    def _connect(self, unit: Optional[int], append: int) -> int:
        """Connect the given unit, which must be free, or the lowest free
        one from FIRST_FREE_UNIT on; the unit connected."""
        raw = self._raw
        path = None if self.path is None else os.fsencode(self.path)
        if unit is None:
            got = c_int32(-1)
            if self.path is None and raw.vornel_unit_capture_free is not None:
                rc = raw.vornel_unit_capture_free(FIRST_FREE_UNIT, self._callback, None,
                                                  byref(got))
            elif self.path is not None and raw.vornel_unit_open_free is not None:
                rc = raw.vornel_unit_open_free(FIRST_FREE_UNIT, path, append, byref(got))
            else:
                with _claim_lock:
                    free = next((u for u in range(FIRST_FREE_UNIT, UNIT_COUNT)
                                 if raw.vornel_unit_flush(u) == _errno.EBADF), None)
                    if free is None:
                        rc = _errno.EMFILE
                    else:
                        got.value = free
                        rc = self._attach(free, path, append)
            if rc == _errno.EMFILE:
                raise ValueError("unit: " + _words.fill("no_free_unit", n=FIRST_FREE_UNIT))
            self._raise_open(rc)
            return got.value
        if self.path is None and raw.vornel_unit_capture_new is not None:
            rc = raw.vornel_unit_capture_new(unit, self._callback, None)
        elif self.path is not None and raw.vornel_unit_open_new is not None:
            rc = raw.vornel_unit_open_new(unit, path, append)
        else:
            with _claim_lock:
                # Connecting a unit in use would close the other owner's
                # file under it; only a free unit answers a flush with EBADF.
                rc = (_errno.EBUSY if raw.vornel_unit_flush(unit) != _errno.EBADF
                      else self._attach(unit, path, append))
        if rc == _errno.EBUSY:
            raise ValueError(f"unit {unit}: already connected; {_words.UNIT_TAKEN}")
        self._raise_open(rc)
        return unit

    def _attach(self, unit, path, append) -> int:
        if path is None:
            return self._raw.vornel_unit_capture(unit, self._callback, None)
        return self._raw.vornel_unit_open(unit, path, append)

    def _raise_open(self, rc: int) -> None:
        if rc != 0:
            raise OSError(rc, os.strerror(rc), self.path)

    # -- blocks -------------------------------------------------------------

    def header2(self, count: int, values: Sequence, name=None, *,
                allow_undefined: bool = False) -> None:
        """Write a header block of kind 2: the count and ten values.

        Positions 5 and 9 are not written; fewer than ten values leave the rest
        undefined. Values 3 and 3 - 7 are shown scaled by 0.001.

        Parameters
        ----------
        count : int
            The block's count.
        values : sequence of float or None
            Up to ten values; None is the undefined marker.
        name : str or bytes, optional
            The stream name of this block instead of the writer's.
        allow_undefined : bool, optional
            Write the block as the routine lays it out, values the file shows as
            undefined included.

        Raises
        ------
        ValueError
            Naming the value (from 1): a written value other than None that the
            file would show as undefined, as ``table`` refuses one.
        PsfWriteError
            When a record is lost.
        """
        self._header(2, count, values, name, allow_undefined)

    def header3(self, count: int, values: Sequence, name=None, *,
                allow_undefined: bool = False) -> None:
        """Write a header block of kind 3: the count and ``values[0]``, written
        scaled by 0.001.

        Parameters
        ----------
        count : int
            The block's count.
        values : sequence of float or None
            Up to ten values, as for kind 2; only the first is written.
        name : str or bytes, optional
            The stream name of this block instead of the writer's.
        allow_undefined : bool, optional
            Write the block as the routine lays it out.

        Raises
        ------
        ValueError
            For value 1, as ``header2`` refuses its values.
        PsfWriteError
            When a record is lost.
        """
        self._header(3, count, values, name, allow_undefined)

    def table(self, kind: int, groups, *, allow_undefined: bool = False) -> None:
        """Write a table block of kind 31 to 34.

        Parameters
        ----------
        kind : int
            31 to 34.
        groups : sequence of sequences of float or None
            One row per group of the kind (6, 10, 5, 6 groups), every row of the
            same length, 0 to 24; None is the undefined marker.
        allow_undefined : bool, optional
            Write a block that the checks below refuse as the routine lays it
            out.

        Raises
        ------
        ValueError
            Naming the group and position (both from 1): a block whose group 2
            has no defined value, and a value other than None (or the undefined
            marker itself) that the file would show as undefined: above 1e15,
            +inf included, or inside 1e-21..1e-19, in a scaled group after its
            scaling.
        PsfWriteError
            When a record is lost.
        """
        kind = _checks.whole("kind", kind, min(TABLE_GROUPS), max(TABLE_GROUPS),
                             _words.TABLE_KIND)
        ngroups = TABLE_GROUPS[kind]
        rows = list(groups)
        if len(rows) != ngroups:
            raise ValueError(f"groups: {len(rows)} groups; "
                             + _words.fill("table_groups", kind=kind, groups=ngroups))
        rows = [_values(f"group {g}", r) for g, r in enumerate(rows, start=1)]
        n = len(rows[0])
        for g, r in enumerate(rows, start=1):
            if len(r) != n:
                raise ValueError(f"group {g}: {len(r)} values, group 1 has {n}; "
                                 f"{_words.SAME_LENGTH}")
        if n > MAX_GROUP:
            raise ValueError(f"groups: {n} values each; {_words.GROUP}")
        vals = np.full(ngroups * MAX_GROUP + MAX_GROUP, UNDEFINED)
        if n:
            block = np.stack(rows)
            if not allow_undefined:
                _check_table(kind, block)
            vals[:ngroups * n] = block.ravel()
        self._write(kind, n, vals, self.name)

    def block(self, kind: int, n: int, values: Sequence, name=None, *,
              allow_undefined: bool = False) -> None:
        """Write any block, with the arguments of ``UUWRITEPSF``.

        Parameters
        ----------
        kind : int
            2, 3 or 31 to 34.
        n : int
            The count of a header block, the values per group of a table block.
        values : sequence of float
            The values, flat: ten of a header block, the groups of a table block
            one after another.
        name : str or bytes, optional
            The stream name of this block instead of the writer's.
        allow_undefined : bool, optional
            As for ``header2`` and ``table``.

        Raises
        ------
        ValueError
            For a kind that is none, and what ``header2`` and ``table`` refuse.
        PsfWriteError
            When a record is lost.
        """
        kind = _checks.whole("kind", kind, min(HEADER_KINDS), max(TABLE_GROUPS), _words.KIND)
        if kind in HEADER_KINDS:
            self._header(kind, n, values, name, allow_undefined)
        elif kind in TABLE_GROUPS:
            n = _checks.whole("n", n, 0, MAX_GROUP, _words.GROUP)
            flat = list(values)
            g = TABLE_GROUPS[kind]
            if len(flat) != g * n:
                raise ValueError(f"values: {len(flat)} values; "
                                 + _words.fill("table_values", kind=kind, groups=g, n=n,
                                               values=g * n))
            self.table(kind, [flat[i * n:(i + 1) * n] for i in range(g)],
                       allow_undefined=allow_undefined)
        else:
            raise ValueError(f"kind is {kind}; {_words.KIND}")

    def _header(self, kind, count, values, name, allow_undefined=False):
        # The routine takes a 64-bit count: a larger one would wrap.
        count = _checks.whole("count", count, _checks.INT64_MIN, _checks.INT64_MAX)
        if count > DEF_HIGH and not allow_undefined:
            raise ValueError(f"count = {count} would be shown as undefined: "
                             f"{_words.UNDEFINED_COUNT}; {_ALLOW}")
        v = _values("values", values)
        if len(v) > HEADER_VALUES:
            raise ValueError(f"values: {len(v)} values; {_words.HEADER_VALUES}")
        vals = np.full(HEADER_VALUES, UNDEFINED)
        vals[:len(v)] = v
        if not allow_undefined:
            _check_header(kind, vals)
        self._write(kind, count, vals, self.name if name is None else _encode_name(name))

    def _write(self, kind, n, vals, name):
        if not self._open:
            raise ValueError("the writer is closed")
        raw = self._raw
        vals = np.ascontiguousarray(vals, dtype=np.float64)
        args = (byref(c_int64(kind)), byref(self._unit32), byref(c_int64(n)), raw.ptr(vals), name)
        if self._callback is None:
            raw.UUWRITEPSF(*args)
        else:
            before = len(self.records)
            self._write_held(args)
            # A handler can still run at the callback's very start, where
            # ctypes drops the record and the exception alike (signals are
            # held on this thread only, and another thread may take one):
            # such a loss is reported, not left silent.
            missing = _records_of(kind, n, vals) - (len(self.records) - before)
            if missing > 0:
                raise PsfWriteError(_errno.EINTR, None, missing)
        lost = raw.vornel_unit_failures(self.unit)
        if lost > 0:
            self._fail(raw.vornel_unit_flush(self.unit))

    def _write_held(self, args) -> None:
        """The routine with signals held (where the platform has a signal
        mask), for a memory writer: a handler's exception comes when the
        routine has returned, from the mask's restoring, or from the
        callback's keeping had the handler run inside it."""
        raised = self._raised
        try:
            if _HELD is None:
                self._raw.UUWRITEPSF(*args)
            else:
                # Reading the mask changes nothing; if a handler raises
                # here, nothing is held yet.
                mask = _mask.pthread_sigmask(_mask.SIG_BLOCK, ())
                try:
                    _mask.pthread_sigmask(_mask.SIG_BLOCK, _HELD)
                    self._raw.UUWRITEPSF(*args)
                finally:
                    _mask.pthread_sigmask(_mask.SIG_SETMASK, mask)
        finally:
            if raised:
                first = raised[0]
                raised.clear()
                raise first

    # -- unit ---------------------------------------------------------------

    def _fail(self, rc):
        failures = int(self._raw.vornel_unit_failures(self.unit))
        raise PsfWriteError(rc if rc > 0 else _errno.EIO, self.path, failures)

    def flush(self) -> None:
        """Write buffered records now.

        Raises
        ------
        PsfWriteError
            When a record fails.
        """
        if not self._open:
            return
        rc = self._raw.vornel_unit_flush(self.unit)
        if rc != 0 or self._raw.vornel_unit_failures(self.unit) > 0:
            self._fail(rc)

    def close(self) -> None:
        """Disconnect the unit.

        Raises
        ------
        PsfWriteError
            When a record was lost.
        """
        if not self._open:
            return
        self._open = False
        raw = self._raw
        if raw.vornel_unit_close_counted is not None:
            # The count is read while the unit is still held: once released,
            # the unit may be another writer's, with failures of its own.
            lost = c_int64(-1)
            rc = raw.vornel_unit_close_counted(self.unit, byref(lost))
            failures = int(lost.value)
        else:
            rc = raw.vornel_unit_close(self.unit)
            failures = int(raw.vornel_unit_failures(self.unit))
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
