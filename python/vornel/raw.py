"""The library's entry points as plain ctypes functions.

For hosts that port Fortran code line by line: every argument is passed by
reference, exactly as the C header ``vornel/vornel.h`` declares it. Integers
are 64-bit, reals doubles, the unit of ``UUWRITEPSF`` a 32-bit integer and the
stream name a 40-byte buffer with no terminator::

    from ctypes import byref, c_int64, c_double
    from vornel import raw
    opt = (c_int64 * 2)(0, 0)
    nlev = c_int64(0)
    plev = (c_double * 5)()
    raw.QQPTHXCURVEPP(opt, byref(c_double(1e6)), byref(c_double(1e5)),
                      byref(c_double(0.0)), byref(nlev), plev)

Nothing here checks extents: the caller keeps to the limits of the header
(5 levels, 24 points per level, 120 output slots, a 40-byte name). The
checked, numpy-based interface is in ``vornel.refine``,
``vornel.pressure_levels`` and ``vornel.PsfWriter``.

The output-unit facility of ``vornel/units.h`` is here too:
``vornel_unit_open``, ``vornel_unit_capture``, ``vornel_unit_close``,
``vornel_unit_flush``, ``vornel_unit_failures`` and ``vornel_unit_write``,
and, where the library has them, the atomic claims ``vornel_unit_open_new``,
``vornel_unit_capture_new``, ``vornel_unit_open_free`` and
``vornel_unit_capture_free``, ``vornel_unit_close_counted`` (closing with
the connection's own failure count) and ``vornel_unit_stray_records`` (the
records sent to a number that is no unit), each None in a library that
lacks it.
"""
from __future__ import annotations

import ctypes
from ctypes import (CFUNCTYPE, POINTER, c_char_p, c_double, c_int, c_int32,
                    c_int64, c_size_t, c_void_p)

import numpy as np

from ._lib import LibraryNotFound, load

P_INT64 = POINTER(c_int64)
P_INT32 = POINTER(c_int32)
P_DOUBLE = POINTER(c_double)

# void (*record)(void *ctx, const char *text, size_t length)
RECORD_CALLBACK = CFUNCTYPE(None, c_void_p, POINTER(ctypes.c_char), c_size_t)

_libs = load()


def _entry(lib, path, name):
    try:
        return getattr(lib, name)
    except AttributeError:
        raise LibraryNotFound(f"{path} has no entry point {name}: rebuild it, or point "
                              "VORNEL_LIBRARY_PATH at a current build") from None


QQPTHXCURVE = _entry(_libs.core, _libs.paths[1], "QQPTHXCURVE")
QQPTHXCURVE.argtypes = [P_INT64, P_DOUBLE, P_INT64, P_INT64, P_INT64, c_void_p,
                        P_DOUBLE, P_DOUBLE, P_DOUBLE, P_DOUBLE,
                        P_DOUBLE, P_INT64, P_INT64, P_INT64, P_INT64]
QQPTHXCURVE.restype = None

QQPTHXCURVEPP = _entry(_libs.core, _libs.paths[1], "QQPTHXCURVEPP")
QQPTHXCURVEPP.argtypes = [P_INT64, P_DOUBLE, P_DOUBLE, P_DOUBLE, P_INT64, P_DOUBLE]
QQPTHXCURVEPP.restype = None

UUWRITEPSF = _entry(_libs.core, _libs.paths[1], "UUWRITEPSF")
UUWRITEPSF.argtypes = [P_INT64, P_INT32, P_INT64, P_DOUBLE, c_char_p]
UUWRITEPSF.restype = None

vornel_unit_open = _entry(_libs.units, _libs.paths[0], "vornel_unit_open")
vornel_unit_open.argtypes = [c_int32, c_char_p, c_int]
vornel_unit_open.restype = c_int

vornel_unit_capture = _entry(_libs.units, _libs.paths[0], "vornel_unit_capture")
vornel_unit_capture.argtypes = [c_int32, RECORD_CALLBACK, c_void_p]
vornel_unit_capture.restype = c_int

vornel_unit_close = _entry(_libs.units, _libs.paths[0], "vornel_unit_close")
vornel_unit_close.argtypes = [c_int32]
vornel_unit_close.restype = c_int

vornel_unit_flush = _entry(_libs.units, _libs.paths[0], "vornel_unit_flush")
vornel_unit_flush.argtypes = [c_int32]
vornel_unit_flush.restype = c_int

vornel_unit_failures = _entry(_libs.units, _libs.paths[0], "vornel_unit_failures")
vornel_unit_failures.argtypes = [c_int32]
vornel_unit_failures.restype = c_int64

vornel_unit_write = _entry(_libs.units, _libs.paths[0], "vornel_unit_write")
vornel_unit_write.argtypes = [c_int32, c_char_p, c_size_t, c_char_p, c_size_t]
vornel_unit_write.restype = None


def _optional(lib, name, argtypes):
    fn = getattr(lib, name, None)
    if fn is not None:
        fn.argtypes = argtypes
        fn.restype = c_int
    return fn


vornel_unit_open_new = _optional(_libs.units, "vornel_unit_open_new", [c_int32, c_char_p, c_int])
vornel_unit_capture_new = _optional(_libs.units, "vornel_unit_capture_new",
                                    [c_int32, RECORD_CALLBACK, c_void_p])
vornel_unit_open_free = _optional(_libs.units, "vornel_unit_open_free",
                                  [c_int32, c_char_p, c_int, P_INT32])
vornel_unit_capture_free = _optional(_libs.units, "vornel_unit_capture_free",
                                     [c_int32, RECORD_CALLBACK, c_void_p, P_INT32])
vornel_unit_close_counted = _optional(_libs.units, "vornel_unit_close_counted",
                                      [c_int32, P_INT64])
vornel_unit_stray_records = _optional(_libs.units, "vornel_unit_stray_records", [])
if vornel_unit_stray_records is not None:
    vornel_unit_stray_records.restype = c_int64


def ptr(array: np.ndarray, output: bool = False):
    """A typed pointer to element 1 of a contiguous array, for the raw
    routines.

    Parameters
    ----------
    array : numpy.ndarray
        A contiguous int64, float64 or int32 array; it must stay alive for as
        long as the pointer is used.
    output : bool, optional
        The routine writes through the pointer: a read-only array
        (``np.memmap(mode='r')``, a view of ``bytes``, one with ``writeable``
        cleared) is refused instead of being written to.

    Returns
    -------
    ctypes pointer
        To the array's first element, of its type.

    Raises
    ------
    TypeError
        For what is no numpy array, or one of another type.
    ValueError
        For a non-contiguous array, or a read-only one given for output.
    """
    if not isinstance(array, np.ndarray):
        raise TypeError(f"a numpy array is needed, not {type(array).__name__}")
    if not array.flags.c_contiguous and not array.flags.f_contiguous:
        raise ValueError("array must be contiguous")
    if output and not array.flags.writeable:
        raise ValueError("array is read-only; an output argument needs a writable array")
    if array.dtype == np.int64:
        return array.ctypes.data_as(P_INT64)
    if array.dtype == np.float64:
        return array.ctypes.data_as(P_DOUBLE)
    if array.dtype == np.int32:
        return array.ctypes.data_as(P_INT32)
    raise TypeError(f"no Vornel argument has dtype {array.dtype}")


__all__ = ["QQPTHXCURVE", "QQPTHXCURVEPP", "UUWRITEPSF", "RECORD_CALLBACK",
           "vornel_unit_open", "vornel_unit_capture", "vornel_unit_close",
           "vornel_unit_flush", "vornel_unit_failures", "vornel_unit_write",
           "vornel_unit_open_new", "vornel_unit_capture_new", "vornel_unit_open_free",
           "vornel_unit_capture_free", "vornel_unit_close_counted",
           "vornel_unit_stray_records", "ptr"]
