// PsfWriter.cs -- a property file: one output unit, held for the writer's
// life.
//
//   using (var w = new PsfWriter(12, "stream.psf")) {   // unit 12, not connected yet
//     w.Header3("My stream", 4, new[] { 123456.0 });
//     w.Close();                                        // throws PsfWriteException
//   }
//   var mem = PsfWriter.CaptureFree(record => lines.Add(record));  // lowest free unit from 10
//
// The unit is a UnitHandle, a SafeHandle: Close and Dispose release it, and
// a writer that is dropped unclosed has its unit closed by the handle's
// finalizer. The units library calls a capture writer's callback through
// one static delegate that lives as long as the program, so no record can
// reach a collected delegate whatever the host keeps; the callback itself
// and its state stay reachable until the unit is closed.
//
// Every block method refuses, with LimitException, a block that the library
// would refuse or show other than as given (PsfLayout.FindUndefined); with
// allowUndefined: true it writes the block as the routine does.
//
// Threads: writers on units of their own may write at the same time; one
// writer is used by one thread at a time.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Vornel
{
    // An output unit, connected while the handle is open. Releasing it
    // closes the unit, reading the unit's failure count while it is still
    // held (once released the unit may be another writer's), and then frees
    // the capture state that the units library was handed.
    public sealed class UnitHandle : SafeHandle
    {
        IntPtr capture;  // a GCHandle of the Capture, or zero for a file unit

        internal UnitHandle() : base(new IntPtr(-1), true) { }

        public override bool IsInvalid
        {
            get { return handle.ToInt64() < 0; }
        }

        public int Unit
        {
            get { return (int)handle.ToInt64(); }
        }

        internal int CloseResult { get; private set; }
        internal long CloseFailures { get; private set; }

        internal void Connected(int unit, IntPtr captureHandle)
        {
            capture = captureHandle;
            SetHandle(new IntPtr(unit));
        }

        protected override bool ReleaseHandle()
        {
            long failed;
            CloseResult = Native.vornel_unit_close_counted(Unit, out failed);
            CloseFailures = failed;
            if (capture != IntPtr.Zero) GCHandle.FromIntPtr(capture).Free();
            capture = IntPtr.Zero;
            return true;
        }
    }

    public sealed class PsfWriter : IDisposable
    {
        // Where a writer that picks its own unit starts looking: the numbers
        // below are left to hosts that number their units themselves.
        public const int FirstFreeUnit = 10;

        readonly UnitHandle unit = new UnitHandle();
        readonly Capture capture;
        string label;

        // Connects unit (0..99, not connected yet) to the file at path,
        // created or truncated, or appended to.
        public PsfWriter(int unit, string path, bool append = false)
        {
            CheckUnit(unit, "unit", Words.Unit);
            byte[] name = Native.Path(path);
            label = path;
            Connected(unit, Native.vornel_unit_open_new(unit, name, append ? 1 : 0), true);
            this.unit.Connected(unit, IntPtr.Zero);
        }

        // Connects unit (0..99, not connected yet) to record, called once
        // per record, without its line feed, from inside the library's call.
        public PsfWriter(int unit, Action<string> record)
        {
            CheckUnit(unit, "unit", Words.Unit);
            capture = MakeCapture(record);
            label = "unit " + Checks.Text(unit);
            IntPtr ctx = GCHandle.ToIntPtr(GCHandle.Alloc(capture));
            int rc = Native.vornel_unit_capture_new(unit, Deliver, ctx);
            if (rc != 0) GCHandle.FromIntPtr(ctx).Free();
            Connected(unit, rc, false);
            this.unit.Connected(unit, ctx);
        }

        // A writer of the Free claims, whose unit is known once claimed.
        PsfWriter(Action<string> record, string label)
        {
            capture = record == null ? null : MakeCapture(record);
            this.label = label;
        }

        // The lowest unconnected unit from `first` on, connected to the file
        // in one step (no other thread can take it in between); Unit tells
        // which.
        public static PsfWriter OpenFree(string path, bool append = false, int first = FirstFreeUnit)
        {
            CheckUnit(first, "first", Words.FirstUnit);
            byte[] name = Native.Path(path);
            var w = new PsfWriter(null, path);
            int got;
            int rc = Native.vornel_unit_open_free(first, name, append ? 1 : 0, out got);
            NoneFree(rc, first);
            w.Connected(got, rc, true);
            w.unit.Connected(got, IntPtr.Zero);
            return w;
        }

        // The lowest unconnected unit from `first` on, connected to record.
        public static PsfWriter CaptureFree(Action<string> record, int first = FirstFreeUnit)
        {
            CheckUnit(first, "first", Words.FirstUnit);
            if (record == null) throw new ArgumentNullException("record");
            var w = new PsfWriter(record, null);
            IntPtr ctx = GCHandle.ToIntPtr(GCHandle.Alloc(w.capture));
            int got;
            int rc = Native.vornel_unit_capture_free(first, Deliver, ctx, out got);
            if (rc != 0) GCHandle.FromIntPtr(ctx).Free();
            NoneFree(rc, first);
            w.label = "unit " + Checks.Text(got);
            w.Connected(got, rc, false);
            w.unit.Connected(got, ctx);
            return w;
        }

        // The unit's number.
        public int Unit
        {
            get { return unit.Unit; }
        }

        public UnitHandle Handle
        {
            get { return unit; }
        }

        public bool IsOpen
        {
            get { return !unit.IsClosed && !unit.IsInvalid; }
        }

        // The file's path or "unit N": what messages name.
        public string Label
        {
            get { return label; }
        }

        // Records of this writer lost so far (buffered records count once
        // their write failed).
        public long Failures
        {
            get { RequireOpen(); return Native.vornel_unit_failures(Unit); }
        }

        // ------------------------------------------------------------ blocks

        // Header blocks: the name (at most 40 printable ASCII characters,
        // padded with blanks), the count written as the block's first value,
        // and up to 10 values, the rest undefined. Kind 3 reads values[0] only.
        public void Header2(string name, long count, double[] values, bool allowUndefined = false)
        {
            WriteHeader(BlockKind.Header2, name, count, values, allowUndefined);
        }

        public void Header3(string name, long count, double[] values, bool allowUndefined = false)
        {
            WriteHeader(BlockKind.Header3, name, count, values, allowUndefined);
        }

        // A table block of n values per group (0 to 24), the groups one
        // after another: exactly G x n values (G = 6, 10, 5, 6 for kinds
        // 31..34).
        public void Table(BlockKind kind, long n, double[] values, bool allowUndefined = false)
        {
            RequireOpen();
            long groups = PsfLayout.TableGroups((long)kind);
            if (groups == 0) throw new LimitException("kind", Checks.Text((long)kind) + "; " + Words.TableKind);
            WriteTable(kind, groups, n, values, allowUndefined);
        }

        // A table block given as its groups, each of the same length.
        public void Table(BlockKind kind, double[][] groups, bool allowUndefined = false)
        {
            RequireOpen();
            long g = PsfLayout.TableGroups((long)kind);
            if (g == 0) throw new LimitException("kind", Checks.Text((long)kind) + "; " + Words.TableKind);
            if (groups == null) throw new ArgumentNullException("groups");
            if (groups.Length != g)
                throw new LimitException("groups", Checks.Text(groups.Length) + " groups; " +
                                                   Words.Fill(Words.Fill(Words.TableGroups, (long)kind, "{kind}"), g, "{groups}"));
            for (int i = 0; i < groups.Length; ++i)
                if (groups[i] == null) throw new ArgumentNullException("groups[" + i + "]");
            long n = groups[0].Length;
            for (int i = 1; i < groups.Length; ++i)
                if (groups[i].Length != n)
                    throw new LimitException("groups", "group " + (i + 1), Checks.Text(groups[i].Length) +
                                             " values, group 1 has " + Checks.Text(n) + "; " + Words.SameLength);
            Checks.Range(n, 0, PsfLayout.GroupValues, "groups[0].Length", Words.Group);
            var values = new double[g * n];
            for (int i = 0; i < groups.Length; ++i) Array.Copy(groups[i], 0, values, i * n, n);
            WriteTable(kind, g, n, values, allowUndefined);
        }

        // Any kind by its number: n is the count of a header kind and the
        // group size of a table kind; the name is used by the header kinds
        // only.
        public void Write(BlockKind kind, long n, double[] values, string name = "", bool allowUndefined = false)
        {
            RequireOpen();
            if (PsfLayout.IsHeaderKind((long)kind))
            {
                WriteHeader(kind, name, n, values, allowUndefined);
                return;
            }
            long groups = PsfLayout.TableGroups((long)kind);
            if (groups == 0) throw new LimitException("kind", Checks.Text((long)kind) + "; " + Words.Kind);
            WriteTable(kind, groups, n, values, allowUndefined);
        }

        // ------------------------------------------------------------ the unit

        // Writes the buffered records now.
        public void Flush()
        {
            RequireOpen();
            int rc = Native.vornel_unit_flush(Unit);
            if (rc != 0) throw Failure(rc, 0);
        }

        // Flushes and disconnects the unit; throws PsfWriteException when a
        // record did not reach the file (its count is this connection's
        // alone). A second Close does nothing.
        public void Close()
        {
            if (!IsOpen) return;
            unit.Dispose();
            if (unit.CloseFailures > 0 || unit.CloseResult != 0)
                throw Failure(unit.CloseResult, unit.CloseFailures);
        }

        // Close, as a StreamWriter's Dispose flushes: it throws when the file
        // is incomplete.
        public void Dispose()
        {
            Close();
        }

        // ------------------------------------------------------------ inside

        // The record callback's state: the host's callback, and what it threw.
        sealed class Capture
        {
            internal readonly Action<string> Record;
            internal Exception Error;
            internal readonly List<string> Kept = new List<string>();

            internal Capture(Action<string> record)
            {
                Record = record;
            }

            internal void Take(IntPtr text, UIntPtr length)
            {
                int n = checked((int)length.ToUInt64());
                var bytes = new byte[n];
                if (n > 0) Marshal.Copy(text, bytes, 0, n);
                // One character per byte: the records are ASCII, and a name
                // byte outside it comes back as the same code.
                var chars = new char[n];
                for (int i = 0; i < n; ++i) chars[i] = (char)bytes[i];
                string s = new string(chars);
                if (Error != null)
                {
                    Kept.Add(s);
                    return;
                }
                try
                {
                    Record(s);
                }
                catch (Exception e)
                {
                    Error = e;
                    Kept.Add(s);
                }
            }
        }

        // The one delegate the units library is ever given: static, so that
        // it outlives every unit.
        static readonly Native.RecordCallback Deliver = DeliverRecord;

        // Called from inside the library: nothing may escape from here.
        static void DeliverRecord(IntPtr ctx, IntPtr text, UIntPtr length)
        {
            try
            {
                ((Capture)GCHandle.FromIntPtr(ctx).Target).Take(text, length);
            }
            catch (Exception)
            {
                // Take keeps what the host's callback throws; this is only
                // a last guard of the native frames.
            }
        }

        static Capture MakeCapture(Action<string> record)
        {
            if (record == null) throw new ArgumentNullException("record");
            return new Capture(record);
        }

        static void CheckUnit(int unit, string argument, string limit)
        {
            if (unit < 0 || unit >= Native.UnitCount)
                throw new LimitException(argument, Checks.Text(unit) + "; " + limit);
        }

        static void NoneFree(int rc, int first)
        {
            if (rc == Errno.EMFILE)
                throw new PsfWriteException("unit: " + Words.Fill(Words.NoFreeUnit, first), rc, 0);
        }

        // The outcome of connecting: a unit in use is left to its owner
        // (connecting it would close the owner's file under it).
        void Connected(int number, int rc, bool file)
        {
            if (rc == Errno.EBUSY)
                throw new PsfWriteException("unit " + Checks.Text(number) + ": already connected; " + Words.UnitTaken,
                                            rc, 0);
            if (rc != 0)
                throw new PsfWriteException(label + (file ? ": cannot open for writing: " : ": cannot connect: ") +
                                            Errno.Message(rc), rc, 0);
        }

        void RequireOpen()
        {
            if (!IsOpen) throw new ObjectDisposedException(label, label + ": the property file is closed");
        }

        PsfWriteException Failure(int rc, long failed)
        {
            if (failed > 0)
                return new PsfWriteException(label + ": " + Checks.Text(failed) + " records could not be written" +
                                             (rc != 0 ? " (" + Errno.Message(rc) + ")" : ""), rc, failed);
            return new PsfWriteException(label + ": write failed: " + Errno.Message(rc), rc, failed);
        }

        static void RefuseUndefinedPlace(BlockKind kind, long n, double[] values)
        {
            UndefinedPlace f = PsfLayout.FindUndefined(kind, n, values);
            if (f == null) return;
            bool header = PsfLayout.IsHeaderKind((long)kind);
            bool count = header && f.Position == 0;
            bool group2 = !header && f.Position == 0;
            throw new LimitException(count ? "count" : "values",
                                     f.Message + "; pass " +
                                     (count || group2 ? "" : "PsfLayout.Undefined for a value that is undefined, or ") +
                                     "allowUndefined: true to write the block as the routine lays it out");
        }

        void WriteHeader(BlockKind kind, string name, long count, double[] values, bool allowUndefined)
        {
            RequireOpen();
            Checks.Name(name, "name");
            if (values == null) throw new ArgumentNullException("values");
            if (values.Length > PsfLayout.HeaderValues)
                throw new LimitException("values", Checks.Text(values.Length) + " values; " + Words.HeaderValues);
            if (!allowUndefined) RefuseUndefinedPlace(kind, count, values);
            var VALS = new double[PsfLayout.HeaderValues];
            for (int i = 0; i < VALS.Length; ++i) VALS[i] = i < values.Length ? values[i] : Native.Undefined;
            Call(kind, count, VALS, Native.Name(name));
        }

        void WriteTable(BlockKind kind, long groups, long n, double[] values, bool allowUndefined)
        {
            Checks.Range(n, 0, PsfLayout.GroupValues, "n", Words.Group);
            if (values == null) throw new ArgumentNullException("values");
            if (values.Length != groups * n)
                throw new LimitException("values", Checks.Text(values.Length) + " values; " +
                                                   Words.TableValuesOf((long)kind, groups, n));
            if (!allowUndefined) RefuseUndefinedPlace(kind, n, values);
            // The routine reads nothing of an empty block, but takes an address.
            Call(kind, n, values.Length == 0 ? new[] { Native.Undefined } : values, new byte[Native.NameLength]);
        }

        void Call(BlockKind kind, long n, double[] VALS, byte[] NAME)
        {
            long KIND = (long)kind;
            int IUNIT = Unit;
            bool held = false;
            try
            {
                // The handle is not released while the library writes to its unit.
                unit.DangerousAddRef(ref held);
                Native.UUWRITEPSF(ref KIND, ref IUNIT, ref n, ref VALS[0], ref NAME[0]);
            }
            finally
            {
                if (held) unit.DangerousRelease();
            }
            if (capture != null && capture.Error != null)
            {
                Exception e = capture.Error;
                var kept = new List<string>(capture.Kept);
                capture.Error = null;
                capture.Kept.Clear();
                throw new RecordCallbackException(label, e, kept);
            }
        }
    }
}
