// Routines.cs -- the checked layer over QQPTHXCURVEPP and QQPTHXCURVE:
// values in, values out, every input that the library would refuse or would
// quietly take as something else refused first, in the words of Words.
//
//   double[] levels = Routines.PressureLevels(1.0e6, 1.0e5);   // five levels
//   Refinement r = Routines.Refine(table);                    // per level: points
//
// Calls may overlap from any number of threads: the routines keep their
// working storage in each call's frame.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;

namespace Vornel
{
    // 0: the routine chooses the count from the spread of the pressures;
    // 1 to 5: exactly that many levels. Max 0: no upper limit; 1 to 5: at
    // most that many.
    public struct LevelOptions
    {
        public long Fixed;
        public long Max;
    }

    // Phase class of a point (KOUT, and the stream's two codes of ICTL(3..4)).
    public enum PhaseClass : long
    {
        Liquid = 1,
        BubblePoint = 2,
        TwoPhase = 3,
        DewPoint = 4,
        Vapour = 5,
    }

    public struct FlashPoint
    {
        public double Temperature;
        public double Enthalpy;
        public double VapourFraction;
        public double SecondFraction;

        public FlashPoint(double temperature, double enthalpy, double vapourFraction = 0.0,
                          double secondFraction = 0.0)
        {
            Temperature = temperature;
            Enthalpy = enthalpy;
            VapourFraction = vapourFraction;
            SecondFraction = secondFraction;
        }
    }

    public sealed class FlashLevel
    {
        public double? Pressure;   // informational: not passed to the routine
        public long Bubble;        // row of the bubble point, 1-based; 0 = none
        public long Dew;           // row of the dew point, 1-based; 0 = none
        public IList<FlashPoint> Points = new List<FlashPoint>();  // at most 24
    }

    // A coarse flash table of one stream, the input of QQPTHXCURVE.
    public sealed class FlashTable
    {
        public string Name = "";                            // at most 40, printable ASCII
        public long Target;                                 // NTARGET, 0 to 24
        public PhaseClass[] PhaseCodes = new PhaseClass[2]; // ICTL(3), ICTL(4); must be set
        public double[] Window = new double[2];             // TWIN(1), TWIN(2)
        public double[] Secondary = new double[2];          // TWIN(3), TWIN(5); TWIN(3) the reach target
        public IList<FlashLevel> Levels = new List<FlashLevel>();  // at most 5
    }

    // Where a refined point comes from.
    public enum Origin
    {
        InputPoint,  // repeats an input point (Row and Position say which)
        NewPoint,    // placed between two working points
        ReachPoint,  // an end of the working curve beyond the input points
    }

    public struct RefinedPoint
    {
        public double Temperature;
        public Origin Source;
        public long Position;  // IOUT: the point's position in the packed input, 0 = none
        public long Row;       // the same point's row within its level, 0 = none
        public PhaseClass Phase;
    }

    // ISTAT(1): which levels show a phase change.
    public enum PhaseChangeStatus : long { None = 0, EveryLevel = 1, SomeLevels = 2 }
    // ISTAT(2): which levels carry a second fraction above 1e-6 kg/kg in some row.
    public enum SecondFractionStatus : long { None = 0, EveryLevel = 1, SomeLevels = 2 }
    // ISTAT(3): how large the second fraction is.
    public enum SecondFractionSize : long
    {
        Partial = 0,      // some input row above 0.005 kg/kg, but not every level has one above 1e-6
        Significant = 1,  // some input row above 0.005 kg/kg, and every level has one above 1e-6
        Negligible = 2,   // no input row above 0.005 kg/kg (none at all included)
    }

    public sealed class CurveStatus
    {
        public PhaseChangeStatus PhaseChange { get; internal set; }
        public SecondFractionStatus SecondFraction { get; internal set; }
        public SecondFractionSize Size { get; internal set; }
        public ReadOnlyCollection<long> Codes { get; internal set; }  // ISTAT as returned
    }

    // The refined points of one level, at most 24, in the routine's order.
    public sealed class RefinedLevel : ReadOnlyCollection<RefinedPoint>
    {
        internal RefinedLevel(IList<RefinedPoint> points, double? pressure) : base(points)
        {
            Pressure = pressure;
        }

        public double? Pressure { get; private set; }  // the flash level's, when the table gave one
    }

    // A remark on a refinement. The routine's output stands as it is; a note
    // says what it means where the table contradicts itself (a bubble row
    // above the dew row in enthalpy, rows that repeat one another exactly),
    // where the status codes cannot be read as worded (no levels, a level
    // with no point), or where the window's closeness thresholds screen rows
    // or the window is far wider than the data, in the words of Words.
    public sealed class RefinementNote
    {
        public long Level { get; internal set; }   // counted from 1; 0 = the whole table
        public string Text { get; internal set; }  // without the "level K: " in front

        // "level 2: TEXT", or TEXT for a note on the whole table.
        public override string ToString()
        {
            return Level == 0 ? Text : "level " + Checks.Text(Level) + ": " + Text;
        }
    }

    public sealed class Refinement
    {
        public long Target { get; internal set; }  // the NTARGET of the call
        public CurveStatus Status { get; internal set; }
        public ReadOnlyCollection<RefinedLevel> Levels { get; internal set; }  // one per level of the table
        public ReadOnlyCollection<RefinementNote> Notes { get; internal set; }  // the table's first, then by level
    }

    // The words for codes, as the vornel tool prints them; the status codes'
    // are those of Words.
    public static class Describe
    {
        public static string Of(PhaseClass c)
        {
            switch (c)
            {
                case PhaseClass.Liquid: return "liquid";
                case PhaseClass.BubblePoint: return "bubble point";
                case PhaseClass.TwoPhase: return "two-phase";
                case PhaseClass.DewPoint: return "dew point";
                case PhaseClass.Vapour: return "vapour";
            }
            return "phase class " + Checks.Text((long)c);
        }

        public static string Of(Origin o)
        {
            switch (o)
            {
                case Origin.InputPoint: return "input";
                case Origin.ReachPoint: return "reach";
                case Origin.NewPoint: return "new";
            }
            return "origin " + Checks.Text((long)o);
        }

        public static string Of(PhaseChangeStatus s)
        {
            switch (s)
            {
                case PhaseChangeStatus.None: return Words.PhaseChangeNone;
                case PhaseChangeStatus.EveryLevel: return Words.PhaseChangeEvery;
                case PhaseChangeStatus.SomeLevels: return Words.PhaseChangeSome;
            }
            return "phase change status " + Checks.Text((long)s);
        }

        public static string Of(SecondFractionStatus s)
        {
            switch (s)
            {
                case SecondFractionStatus.None: return Words.SecondFractionNone;
                case SecondFractionStatus.EveryLevel: return Words.SecondFractionEvery;
                case SecondFractionStatus.SomeLevels: return Words.SecondFractionSome;
            }
            return "second fraction status " + Checks.Text((long)s);
        }

        public static string Of(SecondFractionSize s)
        {
            switch (s)
            {
                case SecondFractionSize.Partial: return Words.SizePartial;
                case SecondFractionSize.Significant: return Words.SizeSignificant;
                case SecondFractionSize.Negligible: return Words.SizeNegligible;
            }
            return "second fraction size " + Checks.Text((long)s);
        }
    }

    static class Checks
    {
        internal static string Text(long n)
        {
            return n.ToString(CultureInfo.InvariantCulture);
        }

        // A real as the C++ layer shows a number that no limit admits.
        internal static string NumberText(double x)
        {
            if (double.IsNaN(x)) return "nan";
            if (double.IsInfinity(x)) return x > 0 ? "inf" : "-inf";
            return x.ToString("R", CultureInfo.InvariantCulture);
        }

        internal static void Range(long value, long lo, long hi, string argument, string limit)
        {
            if (value < lo || value > hi) throw new LimitException(argument, Text(value) + "; " + limit);
        }

        // The first character that would break the fixed columns of a
        // header record (a control character splits the record, one above
        // 0x7e is not one column in every reader), or -1.
        internal static int FirstUnprintable(string name)
        {
            for (int i = 0; i < name.Length; ++i)
                if (name[i] < ' ' || name[i] > '~') return i;
            return -1;
        }

        internal static void Name(string name, string argument)
        {
            if (name == null) throw new ArgumentNullException(argument);
            if (name.Length > Native.NameLength)
                throw new LimitException(argument, Text(name.Length) + " characters; " + Words.NameLength);
            int at = FirstUnprintable(name);
            if (at >= 0)
                throw new LimitException(argument, "character " + Text(at + 1) + " is not printable ASCII; " +
                                                   Words.NameAscii);
        }

        // An array member that must hold two values.
        internal static T[] Pair<T>(T[] values, string argument, string shape)
        {
            if (values == null) throw new LimitException(argument, shape + ", got null");
            if (values.Length != 2)
                throw new LimitException(argument, shape + ", got an array of " + Text(values.Length));
            return values;
        }
    }

    public static class Routines
    {
        // "row 3" or "rows 3, 4, 5", from 1.
        static string RowsText(List<int> rows)
        {
            var s = new System.Text.StringBuilder(rows.Count == 1 ? "row " : "rows ");
            for (int i = 0; i < rows.Count; ++i) s.Append(i > 0 ? ", " : "").Append(Checks.Text(rows[i]));
            return s.ToString();
        }

        // A temperature the routine takes: not below 0.1, not above the
        // absent threshold 1e30, not NaN.
        static bool UsableTemperature(double t)
        {
            return t >= 0.1 && t <= 1.0e30;
        }

        static RefinementNote Note(long level, string text)
        {
            return new RefinementNote { Level = level, Text = text };
        }

        // The notes on a refinement of a checked table, as the C++ layer
        // makes them. The window and closeness values are the routine's: a
        // window temperature above 1e30 is not supplied; the main window is
        // at least 2 K wide around its middle; the closeness thresholds are
        // max(0.1, 0.01 x the window's span) in K and 0.01 x the larger of
        // the in-window enthalpy span and 100 x the window's span in
        // enthalpy. A window is far wider than the data when its span is
        // more than 10 times that of the usable temperatures of the table
        // (10 K at least).
        static List<RefinementNote> NotesOf(FlashTable t, List<RefinedLevel> output)
        {
            var notes = new List<RefinementNote>();
            Func<double, string> text = PsfLayout.ShortestText;
            if (t.Levels.Count == 0)
            {
                notes.Add(Note(0, Words.NoLevels));
                return notes;
            }
            double a = t.Window[0] > 1.0e30 ? Native.Undefined : t.Window[0];
            double b = t.Window[1] > 1.0e30 ? Native.Undefined : t.Window[1];
            double lo = a < b ? a : b, hi = a < b ? b : a, mid = (lo + hi) * 0.5;
            double tlo = lo < mid - 1.0 ? lo : mid - 1.0, thi = hi > mid + 1.0 ? hi : mid + 1.0;
            double span = thi - tlo;
            double hmin = 1.0e20, hmax = -1.0e20, tmin = 0.0, tmax = 0.0;
            bool any = false;
            foreach (FlashLevel lev in t.Levels)
            {
                foreach (FlashPoint p in lev.Points)
                {
                    if (p.Temperature > tlo - 0.001 && p.Temperature < thi + 0.001 && !double.IsNaN(p.Enthalpy))
                    {
                        hmin = p.Enthalpy < hmin ? p.Enthalpy : hmin;
                        hmax = p.Enthalpy > hmax ? p.Enthalpy : hmax;
                    }
                    if (UsableTemperature(p.Temperature))
                    {
                        tmin = !any || p.Temperature < tmin ? p.Temperature : tmin;
                        tmax = !any || p.Temperature > tmax ? p.Temperature : tmax;
                        any = true;
                    }
                }
            }
            double hscale = hmax - hmin > 100.0 * span ? hmax - hmin : 100.0 * span;
            double dtclose = 0.01 * span > 0.1 ? 0.01 * span : 0.1, dhclose = 0.01 * hscale;
            if (any && span > 10.0 * (tmax - tmin > 10.0 ? tmax - tmin : 10.0))
                notes.Add(Note(0, Words.FillText(Words.FillText(Words.WideWindow, "{lo}", text(tmin)), "{hi}", text(tmax))));
            for (int k = 0; k < t.Levels.Count; ++k)
            {
                FlashLevel lev = t.Levels[k];
                IList<FlashPoint> pts = lev.Points;
                bool hasBubble = lev.Bubble >= 1 && lev.Bubble <= pts.Count;
                bool hasDew = lev.Dew >= 1 && lev.Dew <= pts.Count;
                double tb = hasBubble ? pts[(int)lev.Bubble - 1].Temperature : 0.0;
                double hb = hasBubble ? pts[(int)lev.Bubble - 1].Enthalpy : 1.0e20;
                double td = hasDew ? pts[(int)lev.Dew - 1].Temperature : 0.0;
                double hd = hasDew ? pts[(int)lev.Dew - 1].Enthalpy : 1.0e20;
                var close = new List<int>();
                var repeated = new List<int>();
                for (int j = 0; j < pts.Count; ++j)
                {
                    FlashPoint p = pts[j];
                    Func<double, double, bool> near = (tr, hr) =>
                        Math.Abs(p.Temperature - tr) < dtclose && Math.Abs(p.Enthalpy - hr) < dhclose;
                    if (lev.Bubble != j + 1 && lev.Dew != j + 1 && UsableTemperature(p.Temperature) &&
                        (near(tb, hb) || near(td, hd)))
                        close.Add(j + 1);
                    for (int i = 0; i < pts.Count; ++i)
                    {
                        FlashPoint q = pts[i];
                        if (i != j && p.Temperature == q.Temperature && p.Enthalpy == q.Enthalpy &&
                            p.VapourFraction == q.VapourFraction && p.SecondFraction == q.SecondFraction)
                        {
                            repeated.Add(j + 1);
                            break;
                        }
                    }
                }
                if (close.Count > 0)
                    notes.Add(Note(k + 1, RowsText(close) + " " +
                                   Words.FillText(Words.FillText(Words.FillText(Words.CloseRows, "{dt}", text(dtclose)),
                                                                 "{dh}", text(dhclose)), "{span}", text(span))));
                if (repeated.Count > 0) notes.Add(Note(k + 1, RowsText(repeated) + " " + Words.RepeatedRows));
                if (hasBubble && hasDew && pts[(int)lev.Bubble - 1].Enthalpy > pts[(int)lev.Dew - 1].Enthalpy)
                    notes.Add(Note(k + 1, Words.Fill(Words.Fill(Words.BubbleAboveDew, lev.Bubble, "{b}"), lev.Dew, "{d}")));
                if (k < output.Count && output[k].Count == 0) notes.Add(Note(k + 1, Words.NoPoints));
            }
            return notes;
        }

        // QQPTHXCURVEPP: the levels, highest first, falling geometrically
        // from the top to the bottom; 1 to 5 of them. Refuses a pressure
        // that is not finite and options outside 0..5.
        public static double[] PressureLevels(double p1, double p2 = 0.0, double p3 = 0.0,
                                              LevelOptions options = default(LevelOptions))
        {
            Pressure(p1, "p1");
            Pressure(p2, "p2");
            Pressure(p3, "p3");
            Checks.Range(options.Fixed, 0, Native.MaxLevels, "options.Fixed", Words.Fixed + Words.FixedZero);
            Checks.Range(options.Max, 0, Native.MaxLevels, "options.Max", Words.AtMost + Words.ZeroNone);
            var OPT = new long[] { options.Fixed > 0 ? 1 : 0, options.Max };
            long NLEV = options.Fixed;
            var PLEV = new double[Native.MaxLevels];
            Native.QQPTHXCURVEPP(ref OPT[0], ref p1, ref p2, ref p3, ref NLEV, ref PLEV[0]);
            // Checked options keep the count within 1..5.
            long n = NLEV < 1 ? 1 : NLEV > Native.MaxLevels ? Native.MaxLevels : NLEV;
            // Levels that no double tells apart are refused, as every layer
            // refuses them.
            for (long k = 1; k < n; ++k)
                if (PLEV[k] == PLEV[k - 1])
                    throw new LimitException("levels", PsfLayout.ShortestText(PLEV[k]) + " twice; " + Words.LevelsRepeat);
            var levels = new double[n];
            Array.Copy(PLEV, levels, n);
            return levels;
        }

        static void Pressure(double p, string argument)
        {
            // An infinite or NaN pressure gives levels that are not numbers.
            if (double.IsNaN(p) || double.IsInfinity(p))
                throw new LimitException(argument, Checks.NumberText(p) + "; " + Words.Pressure);
        }

        static void CheckTable(FlashTable t)
        {
            if (t == null) throw new ArgumentNullException("table");
            // The name is the stream's name of the property files made from
            // the table: it is held to what a header record takes.
            Checks.Name(t.Name, "table.Name");
            Checks.Range(t.Target, 0, Native.MaxPoints, "table.Target", Words.Target);
            Checks.Pair(t.PhaseCodes, "table.PhaseCodes", Words.TwoPhaseClasses);
            for (int i = 0; i < 2; ++i)
                Checks.Range((long)t.PhaseCodes[i], (long)PhaseClass.Liquid, (long)PhaseClass.Vapour,
                             "table.PhaseCodes[" + i + "]", Words.PhaseClass);
            // A window temperature above 1e30 is one not supplied; a NaN is
            // no temperature at all, and the windows made from it depend on
            // the order of the comparisons; an infinite one makes the
            // window's span, and so every closeness threshold, infinite or NaN.
            Checks.Pair(t.Window, "table.Window", Words.TwoNumbers);
            Checks.Pair(t.Secondary, "table.Secondary", Words.TwoNumbers);
            for (int i = 0; i < 2; ++i)
            {
                if (double.IsNaN(t.Window[i]) || double.IsInfinity(t.Window[i]))
                    throw new LimitException("table.Window[" + i + "]", Checks.NumberText(t.Window[i]) + "; " + Words.Window);
                if (double.IsNaN(t.Secondary[i]) || double.IsInfinity(t.Secondary[i]))
                    throw new LimitException("table.Secondary[" + i + "]",
                                             Checks.NumberText(t.Secondary[i]) + "; " + Words.Window);
            }
            if (t.Levels == null) throw new ArgumentNullException("table.Levels");
            if (t.Levels.Count > Native.MaxLevels)
                throw new LimitException("table.Levels", Checks.Text(t.Levels.Count) + "; " + Words.Levels);
            for (int k = 0; k < t.Levels.Count; ++k)
            {
                FlashLevel lev = t.Levels[k];
                string member = "table.Levels[" + k + "]";
                string place = "level " + (k + 1);
                if (lev == null) throw new ArgumentNullException(member);
                if (lev.Points == null) throw new ArgumentNullException(member + ".Points");
                long npts = lev.Points.Count;
                if (npts > Native.MaxPoints)
                    throw new LimitException(member + ".Points", place + ", points",
                                             Checks.Text(npts) + "; " + Words.Points);
                if (lev.Bubble < 0 || lev.Bubble > npts)
                    throw new LimitException(member + ".Bubble", place + ", bubble",
                                             Checks.Text(lev.Bubble) + "; " + Words.RowOf(npts));
                if (lev.Dew < 0 || lev.Dew > npts)
                    throw new LimitException(member + ".Dew", place + ", dew",
                                             Checks.Text(lev.Dew) + "; " + Words.RowOf(npts));
            }
        }

        // QQPTHXCURVE on a flash table. Refuses, before the call, more than 5
        // levels or 24 points in a level, a target outside 0..24, a bubble or
        // dew row outside 0..points, a phase code outside 1..5, a window
        // temperature that is not finite, or a name that a property file's header could not
        // hold. A NaN point temperature or enthalpy is not refused: the
        // routine screens that point out. The result's notes say what the
        // output means where the table or the window would mislead.
        public static Refinement Refine(FlashTable table)
        {
            CheckTable(table);
            var ICTL = new long[4];
            var TWIN = new double[10];
            var NPTS = new long[Native.MaxLevels];
            var IBUB = new long[Native.MaxLevels];
            var IDEW = new long[Native.MaxLevels];
            var TIN = new double[Native.MaxOutput];
            var HIN = new double[Native.MaxOutput];
            var XIN = new double[Native.MaxOutput];
            var YIN = new double[Native.MaxOutput];
            ICTL[0] = table.Levels.Count;
            ICTL[1] = table.Target;
            ICTL[2] = (long)table.PhaseCodes[0];
            ICTL[3] = (long)table.PhaseCodes[1];
            TWIN[0] = table.Window[0];
            TWIN[1] = table.Window[1];
            TWIN[2] = table.Secondary[0];
            TWIN[4] = table.Secondary[1];
            int g = 0;
            for (int k = 0; k < table.Levels.Count; ++k)
            {
                FlashLevel lev = table.Levels[k];
                NPTS[k] = lev.Points.Count;
                IBUB[k] = lev.Bubble;
                IDEW[k] = lev.Dew;
                foreach (FlashPoint p in lev.Points)
                {
                    TIN[g] = p.Temperature;
                    HIN[g] = p.Enthalpy;
                    XIN[g] = p.VapourFraction;
                    YIN[g] = p.SecondFraction;
                    ++g;
                }
            }
            var TOUT = new double[Native.MaxOutput];
            var NOUT = new long[Native.MaxLevels];
            var IOUT = new long[Native.MaxOutput];
            var KOUT = new long[Native.MaxOutput];
            var ISTAT = new long[10];
            Native.QQPTHXCURVE(ref ICTL[0], ref TWIN[0], ref NPTS[0], ref IBUB[0], ref IDEW[0], IntPtr.Zero,
                               ref TIN[0], ref HIN[0], ref XIN[0], ref YIN[0],
                               ref TOUT[0], ref NOUT[0], ref IOUT[0], ref KOUT[0], ref ISTAT[0]);

            var levels = new List<RefinedLevel>();
            long pos = 0, off = 0;
            for (int k = 0; k < table.Levels.Count; ++k)
            {
                var points = new List<RefinedPoint>();
                long n = NOUT[k];
                for (long i = 0; i < n && pos < Native.MaxOutput; ++i, ++pos)
                {
                    var p = new RefinedPoint {
                        Temperature = TOUT[pos],
                        Phase = (PhaseClass)KOUT[pos],
                        Position = IOUT[pos],
                    };
                    if (p.Position > 0)
                    {
                        p.Source = Origin.InputPoint;
                        p.Row = p.Position - off;
                    }
                    else
                    {
                        // Reach points are the working curve's ends; new
                        // points always lie between two working points.
                        p.Source = (i == 0 || i == n - 1) ? Origin.ReachPoint : Origin.NewPoint;
                    }
                    points.Add(p);
                }
                levels.Add(new RefinedLevel(points, table.Levels[k].Pressure));
                off += NPTS[k];
            }
            return new Refinement {
                Notes = new ReadOnlyCollection<RefinementNote>(NotesOf(table, levels)),
                Target = table.Target,
                Status = new CurveStatus {
                    PhaseChange = (PhaseChangeStatus)ISTAT[0],
                    SecondFraction = (SecondFractionStatus)ISTAT[1],
                    Size = (SecondFractionSize)ISTAT[2],
                    Codes = new ReadOnlyCollection<long>(ISTAT),
                },
                Levels = new ReadOnlyCollection<RefinedLevel>(levels),
            };
        }
    }
}
