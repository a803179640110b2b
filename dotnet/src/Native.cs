// Native.cs -- the library's entry points and the output units exactly as
// exported, for hosts that port Fortran or C code line by line.
//
// The calling convention of vornel.h, in .NET terms:
//   - every argument by reference: a scalar is `ref long` or `ref double`,
//     an array the `ref` of its first element (`ref ictl[0]`), which the
//     marshaller pins for the call and passes as the element's address;
//   - every integer is `long` (int64_t); the one exception is the unit of
//     UUWRITEPSF and of the units calls, an `int` (int32_t);
//   - the stream name is exactly 40 bytes, blank padded, no terminator
//     (`ref name[0]` of a byte[40]: Native.Name makes one); a `string`
//     would be copied to a NUL-terminated buffer of which 40 bytes are read;
//   - ExactSpelling and Cdecl: the names are the export names, undecorated.
//
// Nothing here checks an extent: the caller keeps to the limits of vornel.h
// (5 levels, 24 points per level, 120 output slots, 40 name bytes). The
// checked layer is Routines and PsfWriter.
//
// Each method passes its arguments on to the declaration of the same name in
// Native.Imports (DllImport, ExactSpelling, Cdecl): the first call runs
// Native's static constructor, which loads the two
// native libraries from beside the assembly or from the package's runtimes
// folder (NativeLibraries) before any declaration is bound, so that both
// bind to one table of output units.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Vornel
{
    public static class Native
    {
        // The libraries' names as DllImport gives them: Vornel.dll and
        // vornel_units.dll on Windows; on Mono the assembly's .config maps
        // them to libVornel.so.ABI and libvornel_units.so.ABI.
        public const string Library = "Vornel";
        public const string UnitsLibrary = "vornel_units";

        public const int MaxLevels = 5;       // VORNEL_MAX_LEVELS
        public const int MaxPoints = 24;      // VORNEL_MAX_POINTS
        public const int MaxOutput = 120;     // VORNEL_MAX_OUTPUT
        public const int NameLength = 40;     // VORNEL_NAME_LENGTH
        public const int RecordLength = 88;   // VORNEL_RECORD_LENGTH
        public const int UnitCount = 100;     // VORNEL_UNIT_COUNT
        public const double Undefined = 1.0e-20;  // VORNEL_UNDEFINED

        static Native()
        {
            NativeLibraries.Load();
        }

        // ------------------------------------------------------------ routines

        // QQPTHXCURVE(ICTL[4], TWIN[10], NPTS[NLEV], IBUB[NLEV], IDEW[NLEV],
        // UNUSED, TIN, HIN, XIN, YIN [NTOT], TOUT[120], NOUT[5], IOUT[120],
        // KOUT[120], ISTAT[10]); UNUSED is never read (IntPtr.Zero).
        public static void QQPTHXCURVE(
            ref long ICTL, ref double TWIN, ref long NPTS, ref long IBUB, ref long IDEW,
            IntPtr UNUSED, ref double TIN, ref double HIN, ref double XIN, ref double YIN,
            ref double TOUT, ref long NOUT, ref long IOUT, ref long KOUT, ref long ISTAT)
        {
            Bound.QQPTHXCURVE(ref ICTL, ref TWIN, ref NPTS, ref IBUB, ref IDEW, UNUSED, ref TIN, ref HIN,
                                ref XIN, ref YIN, ref TOUT, ref NOUT, ref IOUT, ref KOUT, ref ISTAT);
        }

        // QQPTHXCURVEPP(OPT[2], P1, P2, P3, NLEV in/out, PLEV[5] out).
        public static void QQPTHXCURVEPP(
            ref long OPT, ref double P1, ref double P2, ref double P3, ref long NLEV,
            ref double PLEV)
        {
            Bound.QQPTHXCURVEPP(ref OPT, ref P1, ref P2, ref P3, ref NLEV, ref PLEV);
        }

        // UUWRITEPSF(KIND, IUNIT (32 bits), N, VALS, NAME[40]).
        public static void UUWRITEPSF(
            ref long KIND, ref int IUNIT, ref long N, ref double VALS, ref byte NAME)
        {
            Bound.UUWRITEPSF(ref KIND, ref IUNIT, ref N, ref VALS, ref NAME);
        }

        // ------------------------------------------------------------ units

        // void (*record)(void *ctx, const char *text, size_t length): one
        // record, without its line feed, not terminated. A delegate handed
        // to the units must stay reachable until its unit is closed, and
        // must let no exception escape (it would unwind through the
        // library's frames and leave the unit held): PsfWriter passes one
        // static delegate that catches everything.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void RecordCallback(IntPtr ctx, IntPtr text, UIntPtr length);

        // One record of vornel_unit_write_block: a[0 .. alen) then b[0 .. blen).
        [StructLayout(LayoutKind.Sequential)]
        public struct UnitRecord
        {
            public IntPtr A;
            public UIntPtr ALength;
            public IntPtr B;
            public UIntPtr BLength;
        }

        // Paths are NUL-terminated bytes in the encoding the units library
        // hands to the system (Native.Path makes them).
        public static int vornel_unit_open(int unit, byte[] path, int append)
        {
            return Bound.vornel_unit_open(unit, path, append);
        }

        public static int vornel_unit_open_new(int unit, byte[] path, int append)
        {
            return Bound.vornel_unit_open_new(unit, path, append);
        }

        public static int vornel_unit_open_free(int first, byte[] path, int append, out int unit)
        {
            return Bound.vornel_unit_open_free(first, path, append, out unit);
        }

        public static int vornel_unit_capture(int unit, RecordCallback record, IntPtr ctx)
        {
            return Bound.vornel_unit_capture(unit, record, ctx);
        }

        public static int vornel_unit_capture_new(int unit, RecordCallback record, IntPtr ctx)
        {
            return Bound.vornel_unit_capture_new(unit, record, ctx);
        }

        public static int vornel_unit_capture_free(int first, RecordCallback record, IntPtr ctx,
                                                          out int unit)
        {
            return Bound.vornel_unit_capture_free(first, record, ctx, out unit);
        }

        public static int vornel_unit_close(int unit)
        {
            return Bound.vornel_unit_close(unit);
        }

        public static int vornel_unit_close_counted(int unit, out long failures)
        {
            return Bound.vornel_unit_close_counted(unit, out failures);
        }

        public static int vornel_unit_flush(int unit)
        {
            return Bound.vornel_unit_flush(unit);
        }

        public static long vornel_unit_failures(int unit)
        {
            return Bound.vornel_unit_failures(unit);
        }

        // Records sent to a number that is no unit (outside 0..99), from
        // every thread, since the library was loaded; it only grows.
        public static long vornel_unit_stray_records()
        {
            return Bound.vornel_unit_stray_records();
        }

        // a or b may be null when its length is 0.
        public static void vornel_unit_write(int unit, byte[] a, UIntPtr alen, byte[] b, UIntPtr blen)
        {
            Bound.vornel_unit_write(unit, a, alen, b, blen);
        }

        public static void vornel_unit_write_block(int unit, [In] UnitRecord[] records, UIntPtr count)
        {
            Bound.vornel_unit_write_block(unit, records, count);
        }

        // Each declaration called from a method of its own that the JIT
        // compiles only when it is first called: Mono binds a declaration to
        // its library when it compiles the method that calls it, which for
        // the methods above is before the static constructor has run.
        static class Bound
        {
            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static void QQPTHXCURVE(
                ref long ICTL,
                ref double TWIN,
                ref long NPTS,
                ref long IBUB,
                ref long IDEW,
                IntPtr UNUSED,
                ref double TIN,
                ref double HIN,
                ref double XIN,
                ref double YIN,
                ref double TOUT,
                ref long NOUT,
                ref long IOUT,
                ref long KOUT,
                ref long ISTAT)
            {
                Imports.QQPTHXCURVE(ref ICTL, ref TWIN, ref NPTS, ref IBUB, ref IDEW, UNUSED, ref TIN, ref HIN,
                    ref XIN, ref YIN, ref TOUT, ref NOUT, ref IOUT, ref KOUT, ref ISTAT);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static void QQPTHXCURVEPP(
                ref long OPT,
                ref double P1,
                ref double P2,
                ref double P3,
                ref long NLEV,
                ref double PLEV)
            {
                Imports.QQPTHXCURVEPP(ref OPT, ref P1, ref P2, ref P3, ref NLEV, ref PLEV);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static void UUWRITEPSF(
                ref long KIND,
                ref int IUNIT,
                ref long N,
                ref double VALS,
                ref byte NAME)
            {
                Imports.UUWRITEPSF(ref KIND, ref IUNIT, ref N, ref VALS, ref NAME);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_open(int unit, byte[] path, int append)
            {
                return Imports.vornel_unit_open(unit, path, append);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_open_new(int unit, byte[] path, int append)
            {
                return Imports.vornel_unit_open_new(unit, path, append);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_open_free(int first, byte[] path, int append, out int unit)
            {
                return Imports.vornel_unit_open_free(first, path, append, out unit);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_capture(int unit, RecordCallback record, IntPtr ctx)
            {
                return Imports.vornel_unit_capture(unit, record, ctx);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_capture_new(int unit, RecordCallback record, IntPtr ctx)
            {
                return Imports.vornel_unit_capture_new(unit, record, ctx);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_capture_free(
                int first,
                RecordCallback record,
                IntPtr ctx,
                out int unit)
            {
                return Imports.vornel_unit_capture_free(first, record, ctx, out unit);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_close(int unit)
            {
                return Imports.vornel_unit_close(unit);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_close_counted(int unit, out long failures)
            {
                return Imports.vornel_unit_close_counted(unit, out failures);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int vornel_unit_flush(int unit)
            {
                return Imports.vornel_unit_flush(unit);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static long vornel_unit_failures(int unit)
            {
                return Imports.vornel_unit_failures(unit);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static long vornel_unit_stray_records()
            {
                return Imports.vornel_unit_stray_records();
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static void vornel_unit_write(int unit, byte[] a, UIntPtr alen, byte[] b, UIntPtr blen)
            {
                Imports.vornel_unit_write(unit, a, alen, b, blen);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static void vornel_unit_write_block(int unit, [In] UnitRecord[] records, UIntPtr count)
            {
                Imports.vornel_unit_write_block(unit, records, count);
            }
        }

        // The declarations themselves. The methods above only pass their
        // arguments on: calling one runs Native's static constructor first,
        // so that the libraries are loaded from the right folder before a
        // declaration is bound to a library.
        static class Imports
        {
            [DllImport(Library, EntryPoint = "QQPTHXCURVE", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern void QQPTHXCURVE(
                ref long ICTL, ref double TWIN, ref long NPTS, ref long IBUB, ref long IDEW,
                IntPtr UNUSED, ref double TIN, ref double HIN, ref double XIN, ref double YIN,
                ref double TOUT, ref long NOUT, ref long IOUT, ref long KOUT, ref long ISTAT);

            [DllImport(Library, EntryPoint = "QQPTHXCURVEPP", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern void QQPTHXCURVEPP(
                ref long OPT, ref double P1, ref double P2, ref double P3, ref long NLEV,
                ref double PLEV);

            [DllImport(Library, EntryPoint = "UUWRITEPSF", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern void UUWRITEPSF(
                ref long KIND, ref int IUNIT, ref long N, ref double VALS, ref byte NAME);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_open", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_open(int unit, byte[] path, int append);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_open_new", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_open_new(int unit, byte[] path, int append);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_open_free", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_open_free(int first, byte[] path, int append, out int unit);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_capture", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_capture(int unit, RecordCallback record, IntPtr ctx);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_capture_new", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_capture_new(int unit, RecordCallback record, IntPtr ctx);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_capture_free", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_capture_free(int first, RecordCallback record, IntPtr ctx,
                                                              out int unit);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_close", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_close(int unit);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_close_counted", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_close_counted(int unit, out long failures);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_flush", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern int vornel_unit_flush(int unit);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_failures", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern long vornel_unit_failures(int unit);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_stray_records", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern long vornel_unit_stray_records();

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_write", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern void vornel_unit_write(int unit, byte[] a, UIntPtr alen, byte[] b, UIntPtr blen);

            [DllImport(UnitsLibrary, EntryPoint = "vornel_unit_write_block", ExactSpelling = true,
                       CallingConvention = CallingConvention.Cdecl)]
            internal static extern void vornel_unit_write_block(int unit, [In] UnitRecord[] records, UIntPtr count);
        }

        // ------------------------------------------------------------ helpers

        // The 40 bytes of a stream name: the text's characters, one byte
        // each, then blanks. Refuses (LimitException) a name longer than 40
        // characters or with a character outside printable ASCII, which a
        // header record cannot hold in its columns.
        public static byte[] Name(string name)
        {
            Checks.Name(name, "name");
            var bytes = new byte[NameLength];
            for (int i = 0; i < NameLength; ++i) bytes[i] = i < name.Length ? (byte)name[i] : (byte)' ';
            return bytes;
        }

        // A file name as the units library takes it: NUL-terminated, in
        // UTF-8 on Linux (what the file system and Mono use) and in the ANSI
        // code page on Windows, where the library opens files with _open.
        // A name that the code page cannot hold, or that holds a NUL, is
        // refused rather than turned into another file's name.
        public static byte[] Path(string path)
        {
            return UnitPaths.Encode(path);
        }
    }
}
