// The .NET binding under Mono: the raw layer against the C host, the checked
// layer against the raw one and against the README's examples, threads,
// capture and file units, callbacks that throw, the lifetime of what the
// units library is handed, every refusal of the words table, and the
// assembly's imports against the libraries' exports.
//
// tests/dotnet/run.sh gives the suite, through the environment, the C
// host's output (VORNEL_XHOST_OUTPUT, for VORNEL_XHOST_COUNTS), words.hpp
// (VORNEL_WORDS_HPP) and the export lists (VORNEL_EXPORTS: files of
// "MODULE NAME" lines, from the .def files and the DLLs' export tables).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Vornel;

static class Given
{
    public static string Env(string name)
    {
        string v = Environment.GetEnvironmentVariable(name);
        if (string.IsNullOrEmpty(v)) Assert.Fail(name + " is not set: run the suite through tests/dotnet/run.sh");
        return v;
    }

    public static string Scratch(string name)
    {
        string dir = Path.Combine(Path.GetTempPath(), "vornel-dotnet-" + Environment.UserName);
        Directory.CreateDirectory(dir);
        return Path.Combine(dir, name);
    }

    // The README's table: one level at 10 bar, a liquid row, the bubble
    // point, two wet rows, the dew point and a vapour row.
    public static FlashTable SixPoints()
    {
        var t = new FlashTable {
            Name = "six points",
            Target = 12,
            PhaseCodes = new[] { PhaseClass.TwoPhase, PhaseClass.TwoPhase },
            Window = new[] { 300.0, 400.0 },
        };
        t.Levels.Add(new FlashLevel {
            Pressure = 1.0e6, Bubble = 2, Dew = 5,
            Points = {
                new FlashPoint(310.0, 1000.0), new FlashPoint(330.0, 1400.0), new FlashPoint(340.0, 1900.0, 0.35),
                new FlashPoint(350.0, 2500.0, 0.7), new FlashPoint(360.0, 3000.0, 1.0), new FlashPoint(380.0, 3200.0, 1.0),
            },
        });
        return t;
    }

    public static double[] Filled(int n, double v)
    {
        return Enumerable.Repeat(v, n).ToArray();
    }
}

[TestFixture]
public class AgainstTheCHost
{
    [Test]
    public void TheRawLayerGivesTheCHostsDigestsOnItsPseudoRandomCalls()
    {
        long[] counts = Given.Env("VORNEL_XHOST_COUNTS").Split(' ').Select(long.Parse).ToArray();
        string expected = File.ReadAllText(Given.Env("VORNEL_XHOST_OUTPUT"));
        string got = XHost.Lines(counts[0], counts[1], counts[2]);
        Assert.That(expected.Length, Is.GreaterThan(0));
        Assert.AreEqual(expected, got);
    }

    [Test]
    public void TheREADMELevelsAreTheCSnippetsToTheLastBit()
    {
        double[] levels = Routines.PressureLevels(1.0e6, 1.0e5);
        Assert.AreEqual(5, levels.Length);
        Assert.AreEqual(1.0e6, levels[0]);
        // 99999.999999999985 as %.17g prints it: one step below 1e5.
        Assert.AreEqual(BitConverter.DoubleToInt64Bits(1.0e5) - 1, BitConverter.DoubleToInt64Bits(levels[4]));
        Assert.AreEqual("99999.99999999999", PsfLayout.ShortestText(levels[4]));
    }

    [Test]
    public void TheREADMEsSixPointTableGivesTwelveTemperatures()
    {
        Refinement r = Routines.Refine(Given.SixPoints());
        RefinedLevel level = r.Levels[0];
        Assert.AreEqual(1.0e6, level.Pressure);
        Assert.AreEqual(new[] { 310.0, 330.0, 335.0, 340.0, 345.0, 350.0, 355.0, 360.0, 370.0, 380.0, 385.0, 390.0 },
                        level.Select(p => p.Temperature).ToArray());
        Assert.AreEqual(new[] { 335.0, 345.0, 355.0, 370.0, 385.0 },
                        level.Where(p => p.Source == Origin.NewPoint).Select(p => p.Temperature).ToArray());
        RefinedPoint reach = level.Single(p => p.Source == Origin.ReachPoint);
        Assert.AreEqual(390.0, reach.Temperature);
        Assert.AreEqual(new long[] { 1, 2, 3, 4, 5, 6 },
                        level.Where(p => p.Source == Origin.InputPoint).Select(p => p.Row).ToArray());
        Assert.AreEqual(PhaseClass.BubblePoint, level[1].Phase);
        Assert.AreEqual("bubble point", Describe.Of(level[1].Phase));
        Assert.AreEqual(PhaseChangeStatus.EveryLevel, r.Status.PhaseChange);
        Assert.AreEqual("every level shows a phase change", Describe.Of(r.Status.PhaseChange));
    }

    [Test]
    public void TheHeadersExampleOfALiquidLevel()
    {
        // vornel.h: ICTL = (1, 6, 3, 3), TWIN = (290, 340, 0, ...), three liquid points.
        var t = new FlashTable {
            Target = 6, PhaseCodes = new[] { PhaseClass.TwoPhase, PhaseClass.TwoPhase }, Window = new[] { 290.0, 340.0 },
        };
        t.Levels.Add(new FlashLevel {
            Points = { new FlashPoint(300, 1000), new FlashPoint(310, 1100), new FlashPoint(330, 1150) },
        });
        RefinedLevel level = Routines.Refine(t).Levels[0];
        Assert.AreEqual(new[] { 300.0, 303.33, 306.67, 310.0, 316.67, 323.33, 330.0 },
                        level.Select(p => Math.Round(p.Temperature, 2)).ToArray(), "TOUT");
        Assert.AreEqual(new long[] { 1, 0, 0, 2, 0, 0, 3 }, level.Select(p => p.Position).ToArray());
        Assert.IsTrue(level.All(p => p.Phase == PhaseClass.Liquid));
    }

    // Random tables that the checked layer takes: its results are the raw
    // call's, bit for bit, decoded.
    [Test]
    public void TheCheckedLayerReturnsTheRawCallsOutputs()
    {
        var rng = new Random(12345);
        for (int c = 0; c < 300; ++c)
        {
            var t = new FlashTable {
                Target = rng.Next(25),
                PhaseCodes = new[] { (PhaseClass)(1 + rng.Next(5)), (PhaseClass)(1 + rng.Next(5)) },
                Window = new[] { 250.0 + 100 * rng.NextDouble(), 380.0 + 200 * rng.NextDouble() },
                Secondary = new[] { rng.Next(3) == 0 ? 1e31 : 300 + 200 * rng.NextDouble(), 1e31 },
            };
            int nlev = 1 + rng.Next(5);
            for (int k = 0; k < nlev; ++k)
            {
                var lev = new FlashLevel();
                int n = rng.Next(25);
                double T = 250 + 100 * rng.NextDouble(), H = 1000 * rng.NextDouble(), X = 0;
                for (int i = 0; i < n; ++i)
                {
                    T += 30 * rng.NextDouble();
                    H += 400 * rng.NextDouble();
                    X = Math.Min(1.0, X + 0.3 * rng.NextDouble());
                    lev.Points.Add(new FlashPoint(T, H, X, rng.Next(3) == 0 ? 0.02 * rng.NextDouble() : 0));
                }
                lev.Bubble = rng.Next(n + 1);
                lev.Dew = rng.Next(n + 1);
                t.Levels.Add(lev);
            }
            Refinement r = Routines.Refine(t);

            var ICTL = new long[] { nlev, t.Target, (long)t.PhaseCodes[0], (long)t.PhaseCodes[1] };
            var TWIN = new double[10];
            TWIN[0] = t.Window[0]; TWIN[1] = t.Window[1]; TWIN[2] = t.Secondary[0]; TWIN[4] = t.Secondary[1];
            var NPTS = new long[5]; var IBUB = new long[5]; var IDEW = new long[5];
            double[] TIN = new double[120], HIN = new double[120], XIN = new double[120], YIN = new double[120];
            int g = 0;
            for (int k = 0; k < nlev; ++k)
            {
                NPTS[k] = t.Levels[k].Points.Count; IBUB[k] = t.Levels[k].Bubble; IDEW[k] = t.Levels[k].Dew;
                foreach (FlashPoint p in t.Levels[k].Points)
                {
                    TIN[g] = p.Temperature; HIN[g] = p.Enthalpy; XIN[g] = p.VapourFraction; YIN[g] = p.SecondFraction; ++g;
                }
            }
            var TOUT = new double[120]; var NOUT = new long[5]; var IOUT = new long[120]; var KOUT = new long[120];
            var ISTAT = new long[10];
            Native.QQPTHXCURVE(ref ICTL[0], ref TWIN[0], ref NPTS[0], ref IBUB[0], ref IDEW[0], IntPtr.Zero,
                               ref TIN[0], ref HIN[0], ref XIN[0], ref YIN[0],
                               ref TOUT[0], ref NOUT[0], ref IOUT[0], ref KOUT[0], ref ISTAT[0]);
            Assert.AreEqual(ISTAT, r.Status.Codes.ToArray());
            int at = 0;
            for (int k = 0; k < nlev; ++k)
            {
                Assert.AreEqual(NOUT[k], r.Levels[k].Count);
                foreach (RefinedPoint p in r.Levels[k])
                {
                    Assert.AreEqual(BitConverter.DoubleToInt64Bits(TOUT[at]), BitConverter.DoubleToInt64Bits(p.Temperature));
                    Assert.AreEqual(IOUT[at], p.Position);
                    Assert.AreEqual(KOUT[at], (long)p.Phase);
                    ++at;
                }
            }
        }
    }
}

[TestFixture]
public class Units
{
    static readonly double U = PsfLayout.Undefined;

    static void WriteSample(PsfWriter w)
    {
        w.Header2("sample stream", 5, new[] { 1.0e6, 5.0e5, 316227.0, 2.0, U, 7.0, 1.0e5 });
        w.Header3("sample stream, level 1", 3, new[] { 123456.0 });
        w.Table(BlockKind.Table31, 2, new[] { 300.0, 310.0, 1, 2, 1, 1, 0, 0, 0, 0, 5, 5 });
        w.Table(BlockKind.Table34, 0, new double[0]);
    }

    [Test]
    public void AFileUnitHoldsWhatACaptureUnitReceives()
    {
        var records = new List<string>();
        string path = Given.Scratch("file-unit.psf");
        using (var file = new PsfWriter(40, path))
        using (var capture = new PsfWriter(41, r => records.Add(r)))
        {
            Assert.AreEqual(40, file.Unit);
            WriteSample(file);
            WriteSample(capture);
            file.Close();
            capture.Close();
            Assert.IsFalse(file.IsOpen);
        }
        Assert.AreEqual(string.Join("", records.Select(r => r + "\n")),
                        Encoding.ASCII.GetString(File.ReadAllBytes(path)));
        Assert.AreEqual("301 " + "sample stream, level 1".PadRight(40), records.First(r => r.StartsWith("301")));
        // Appending adds the same records again.
        using (var again = PsfWriter.OpenFree(path, append: true))
        {
            WriteSample(again);
            again.Close();
        }
        Assert.AreEqual(2 * records.Sum(r => r.Length + 1), new FileInfo(path).Length);
    }

    [Test]
    public void CloseReportsItsOwnUnitsLostRecords()
    {
        if (!File.Exists("/dev/full")) Assert.Ignore("no /dev/full");
        var w = new PsfWriter(42, "/dev/full");
        for (int i = 0; i < 200; ++i) WriteSample(w);  // more than the unit's buffer
        using (var other = PsfWriter.CaptureFree(r => { }))
        {
            WriteSample(other);
            var e = Assert.Throws<PsfWriteException>(() => w.Close());
            Assert.That(e.FailedRecords, Is.GreaterThan(0));
            Assert.AreEqual(28, e.ErrorNumber);  // ENOSPC
            StringAssert.StartsWith("/dev/full: " + e.FailedRecords + " records could not be written (No space left on device)",
                                    e.Message);
            other.Close();  // the other unit lost nothing
        }
        w.Close();  // closed once: nothing more to say
        Assert.Throws<ObjectDisposedException>(() => w.Header3("x", 1, new double[0]));
    }

    [Test]
    public void AFileThatCannotBeOpenedNamesItself()
    {
        string path = Given.Scratch("no-such-folder/x.psf");
        var e = Assert.Throws<PsfWriteException>(() => new PsfWriter(43, path));
        Assert.AreEqual(path + ": cannot open for writing: No such file or directory", e.Message);
        Assert.AreEqual(2, e.ErrorNumber);
        Assert.AreEqual(9, Native.vornel_unit_close(43), "the unit stays unconnected (EBADF)");
    }

    [Test]
    public void ANonAsciiPathIsTheFileSystemsUtf8Name()
    {
        string path = Given.Scratch("Dampf\u00e4\u4e2d.psf");
        using (var w = PsfWriter.OpenFree(path))
        {
            w.Header3("x", 1, new[] { 1.0 });
            w.Close();
        }
        Assert.IsTrue(File.Exists(path));
        Assert.Throws<ArgumentException>(() => new PsfWriter(44, "a\0b"));
    }

    [Test]
    public void ACallbackThatThrowsKeepsTheRecordAndLeavesTheUnitFree()
    {
        var taken = new List<string>();
        int calls = 0;
        using (var w = PsfWriter.CaptureFree(r => {
            ++calls;
            if (calls == 2) throw new InvalidOperationException("disk of the host is full");
            taken.Add(r);
        }))
        {
            var e = Assert.Throws<RecordCallbackException>(() => w.Header3("thrower", 4, new[] { 123456.0 }));
            Assert.IsInstanceOf<InvalidOperationException>(e.InnerException);
            Assert.AreEqual("unit " + w.Unit + ": the record callback threw InvalidOperationException: disk of the host is full",
                            e.Message);
            // The record the callback threw on, and the rest of the block.
            Assert.AreEqual(1, taken.Count);
            Assert.AreEqual(2, e.Records.Count);
            StringAssert.StartsWith("302 ", e.Records[0]);
            StringAssert.StartsWith("303 ", e.Records[1]);
            // The unit is not held: another thread can flush it at once, and
            // the next block reaches the callback.
            int rc = -1;
            var t = new Thread(() => rc = Native.vornel_unit_flush(w.Unit));
            t.Start();
            Assert.IsTrue(t.Join(10000), "a flush from another thread waits for ever");
            Assert.AreEqual(0, rc);
            w.Header3("thrower", 4, new[] { 123456.0 });
            Assert.AreEqual(4, taken.Count);
            Assert.AreEqual(0, w.Failures);
            w.Close();
        }
    }

    // What the units library is handed stays alive until the unit closes,
    // whatever the host keeps: the only delegate it ever gets is static.
    static PsfWriter Abandoned(List<string> into)
    {
        return new PsfWriter(45, r => into.Add(r.ToUpperInvariant()));
    }

    [Test]
    public void NoRecordCanReachACollectedDelegate()
    {
        var into = new List<string>();
        PsfWriter w = Abandoned(into);
        for (int i = 0; i < 3; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        w.Header3("after collection", 1, new[] { 1.0 });
        Assert.AreEqual(3, into.Count);
        w.Close();

        // Every delegate of the units' type that the binding holds is static.
        FieldInfo[] callbacks = typeof(PsfWriter).Assembly.GetTypes()
            .SelectMany(t => t.GetFields(BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
            .Where(f => f.FieldType == typeof(Native.RecordCallback)).ToArray();
        Assert.IsNotEmpty(callbacks);
        Assert.IsTrue(callbacks.All(f => f.IsStatic), string.Join(", ", callbacks.Select(f => f.Name)));
        Assert.IsTrue(callbacks.Any(f => f.IsInitOnly && f.Name == "Deliver"));
    }

    [Test]
    public void AWriterDroppedUnclosedHasItsUnitClosedWhenCollected()
    {
        var into = new List<string>();
        // Made on a thread that ends, so that no stale slot of this one's
        // stack (which Mono scans conservatively) keeps the writer.
        var t = new Thread(() => Abandoned(into));
        t.Start();
        t.Join();
        for (int i = 0; i < 20 && Native.vornel_unit_flush(45) != 9; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Assert.AreEqual(9, Native.vornel_unit_flush(45), "the unit is still connected (EBADF expected)");
        // A record sent to the unit now goes nowhere: the unit is closed.
        Native.vornel_unit_write(45, Encoding.ASCII.GetBytes("late"), new UIntPtr(4), null, UIntPtr.Zero);
        Assert.AreEqual(0, into.Count);
        using (var next = new PsfWriter(45, r => { }))
        {
            next.Close();
        }
    }

    [Test]
    public void ATakenUnitIsLeftToItsOwner()
    {
        using (var first = PsfWriter.CaptureFree(r => { }))
        {
            var e = Assert.Throws<PsfWriteException>(() => new PsfWriter(first.Unit, Given.Scratch("taken.psf")));
            Assert.AreEqual("unit " + first.Unit + ": already connected; " + Words.UnitTaken, e.Message);
            Assert.AreEqual(16, e.ErrorNumber);
            first.Close();
        }
    }

    [Test]
    public void WritersOnManyThreadsGiveTheRecordsOfOneThread()
    {
        Func<int, string> one = seed => {
            var records = new List<string>();
            using (var w = PsfWriter.CaptureFree(r => records.Add(r)))
            {
                Refinement r = Routines.Refine(Given.SixPoints());
                double[] levels = Routines.PressureLevels(1.0e6 + seed, 1.0e5);
                w.Header2("thread " + seed, levels.Length, levels);
                w.Table(BlockKind.Table31, r.Levels[0].Count, r.Levels[0].Select(p => p.Temperature)
                    .Concat(r.Levels[0].Select(p => (double)p.Position)).Concat(r.Levels[0].Select(p => (double)p.Phase))
                    .Concat(Given.Filled(3 * r.Levels[0].Count, U)).ToArray());
                w.Close();
            }
            return string.Join("\n", records);
        };
        var alone = Enumerable.Range(0, 64).Select(one).ToArray();
        var together = new string[64];
        Parallel.For(0, 64, new ParallelOptions { MaxDegreeOfParallelism = 8 }, i => together[i] = one(i));
        Assert.AreEqual(alone, together);
    }
}

[TestFixture]
public class Refusals
{
    static readonly double U = PsfLayout.Undefined;
    const string Allow = "allowUndefined: true to write the block as the routine lays it out";

    static FlashTable With(Action<FlashTable> change)
    {
        FlashTable t = Given.SixPoints();
        change(t);
        return t;
    }

    static void OnWriter(Action<PsfWriter> action)
    {
        using (var w = PsfWriter.CaptureFree(r => { })) action(w);
    }

    static object[] Case(string key, TestDelegate call, string message)
    {
        return new object[] { key, call, message };
    }

    // The sentences only the readers of text use: a typed .NET argument
    // cannot be a string, a fraction or a number beyond its type.
    static readonly string[] TextOnly = {
        "whole_number", "number_or_null", "out_of_range", "whole_range", "point_row",
        "json_nul", "json_start", "flash_table_size", "block_list_size", "json_depth",
    };

    // The command line's sentences, for an option's value and after a usage
    // error: the tool's and python3 -m vornel's only.
    static readonly string[] CommandLineOnly = {
        "option_not_whole", "option_too_large", "option_missing", "usage_hint",
    };

    // The sentences of the notes on a refinement (Notes below).
    internal static readonly string[] NoteWords = {
        "close_rows", "repeated_rows", "wide_window", "bubble_above_dew", "no_levels", "no_points",
    };

    // The words of the status codes, each Describe.Of's (TheStatusCodesInWords below).
    internal static readonly string[] StatusWords = {
        "phase_change_none", "phase_change_every", "phase_change_some",
        "second_fraction_none", "second_fraction_every", "second_fraction_some",
        "size_partial", "size_significant", "size_negligible",
    };

    [Test]
    public void TheStatusCodesInWords()
    {
        var described = new List<string>();
        foreach (PhaseChangeStatus c in new[] { PhaseChangeStatus.None, PhaseChangeStatus.EveryLevel, PhaseChangeStatus.SomeLevels })
            described.Add(Describe.Of(c));
        foreach (SecondFractionStatus c in new[] { SecondFractionStatus.None, SecondFractionStatus.EveryLevel, SecondFractionStatus.SomeLevels })
            described.Add(Describe.Of(c));
        foreach (SecondFractionSize c in new[] { SecondFractionSize.Partial, SecondFractionSize.Significant, SecondFractionSize.Negligible })
            described.Add(Describe.Of(c));
        Assert.AreEqual(StatusWords.Select(k => Words.Table[k]).ToArray(), described.ToArray());
    }

    static IEnumerable<object[]> Cases()
    {
        yield return Case("pressure", () => Routines.PressureLevels(1e6, double.NaN), "p2: nan; {pressure}");
        yield return Case("pressure", () => Routines.PressureLevels(double.PositiveInfinity), "p1: inf; {pressure}");
        yield return Case("levels_repeat", () => Routines.PressureLevels(1e300, 1e-300), "levels: 1e+300 twice; {levels_repeat}");
        yield return Case("fixed", () => Routines.PressureLevels(1e6, 1e5, 0, new LevelOptions { Fixed = 7 }),
                          "options.Fixed: 7; {fixed}{fixed_zero}");
        yield return Case("at_most", () => Routines.PressureLevels(1e6, 1e5, 0, new LevelOptions { Max = -1 }),
                          "options.Max: -1; {at_most}{zero_none}");
        yield return Case("target", () => Routines.Refine(With(t => t.Target = 25)), "table.Target: 25; {target}");
        yield return Case("phase_class", () => Routines.Refine(With(t => t.PhaseCodes[1] = (PhaseClass)6)),
                          "table.PhaseCodes[1]: 6; {phase_class}");
        yield return Case("two_phase_classes", () => Routines.Refine(With(t => t.PhaseCodes = new PhaseClass[3])),
                          "table.PhaseCodes: {two_phase_classes}, got an array of 3");
        yield return Case("two_numbers", () => Routines.Refine(With(t => t.Window = new[] { 300.0 })),
                          "table.Window: {two_numbers}, got an array of 1");
        yield return Case("window", () => Routines.Refine(With(t => t.Window[0] = double.NaN)),
                          "table.Window[0]: nan; {window}");
        yield return Case("window", () => Routines.Refine(With(t => t.Secondary[1] = double.NaN)),
                          "table.Secondary[1]: nan; {window}");
        yield return Case("window", () => Routines.Refine(With(t => t.Window[1] = double.PositiveInfinity)),
                          "table.Window[1]: inf; {window}");
        yield return Case("levels", () => Routines.Refine(With(t => {
            for (int i = 0; i < 5; ++i) t.Levels.Add(new FlashLevel());
        })), "table.Levels: 6; {levels}");
        yield return Case("points", () => Routines.Refine(With(t => {
            var lev = new FlashLevel();
            for (int i = 0; i < 25; ++i) lev.Points.Add(new FlashPoint(300 + i, 1000 + i));
            t.Levels.Add(lev);
        })), "level 2, points: 25; {points} (table.Levels[1].Points)");
        yield return Case("rows", () => Routines.Refine(With(t => t.Levels[0].Bubble = 7)),
                          "level 1, bubble: 7; a row of this level is 1 to 6{zero_none} (table.Levels[0].Bubble)");
        yield return Case("no_rows", () => Routines.Refine(With(t => t.Levels.Add(new FlashLevel { Dew = 1 }))),
                          "level 2, dew: 1; {no_rows}{zero_none} (table.Levels[1].Dew)");
        yield return Case("name_length", () => Routines.Refine(With(t => t.Name = new string('x', 41))),
                          "table.Name: 41 characters; {name_length}");
        yield return Case("name_length", () => OnWriter(w => w.Header3(new string('x', 41), 1, new[] { 1.0 })),
                          "name: 41 characters; {name_length}");
        yield return Case("name_ascii", () => OnWriter(w => w.Header3("a\nb", 1, new[] { 1.0 })),
                          "name: character 2 is not printable ASCII; {name_ascii}");
        yield return Case("name_ascii", () => Native.Name("Dampf\u00e4"),
                          "name: character 6 is not printable ASCII; {name_ascii}");
        yield return Case("unit", () => new PsfWriter(100, Given.Scratch("u.psf")), "unit: 100; {unit}");
        yield return Case("unit", () => new PsfWriter(-1, r => { }), "unit: -1; {unit}");
        yield return Case("first_unit", () => PsfWriter.CaptureFree(r => { }, 100), "first: 100; {first_unit}");
        yield return Case("group", () => OnWriter(w => w.Table(BlockKind.Table31, 25, new double[150])),
                          "n: 25; {group}");
        yield return Case("group", () => OnWriter(w => w.Table(BlockKind.Table31, Enumerable.Repeat(new double[25], 6).ToArray())),
                          "groups[0].Length: 25; {group}");
        yield return Case("header_values", () => OnWriter(w => w.Header2("x", 1, new double[11])),
                          "values: 11 values; {header_values}");
        yield return Case("kind", () => OnWriter(w => w.Write((BlockKind)7, 1, new double[0])), "kind: 7; {kind}");
        yield return Case("kind", () => OnWriter(w => w.Write((BlockKind)35, 1, new double[0])), "kind: 35; {kind}");
        yield return Case("table_kind", () => OnWriter(w => w.Table(BlockKind.Header3, 1, new[] { 1.0 })),
                          "kind: 3; {table_kind}");
        yield return Case("table_values", () => OnWriter(w => w.Table(BlockKind.Table32, 2, new double[19])),
                          "values: 19 values; kind 32 takes 10 groups of n = 2, that is 20");
        yield return Case("table_groups", () => OnWriter(w => w.Table(BlockKind.Table33, Enumerable.Repeat(new[] { 1.0 }, 6).ToArray())),
                          "groups: 6 groups; kind 33 takes 5 groups");
        yield return Case("same_length", () => OnWriter(w => w.Table(BlockKind.Table31,
                              Enumerable.Repeat(new[] { 1.0 }, 5).Concat(new[] { new[] { 1.0, 2.0 } }).ToArray())),
                          "group 6: 2 values, group 1 has 1; {same_length} (groups)");
        yield return Case("undefined_field", () => OnWriter(w => w.Header2("x", 1, new[] { 1e16 })),
                          "values: value 1: 1e+16 would be shown as undefined: {undefined_field}; " +
                          "pass PsfLayout.Undefined for a value that is undefined, or " + Allow);
        yield return Case("undefined_field", () => OnWriter(w => w.Table(BlockKind.Table31, 1, new[] { 1.0, 1.0, 1e-17, 1.0, 1.0, 1.0 })),
                          "values: group 3, position 1: 1e-17 would be shown as undefined (after the group's scaling by 0.001): " +
                          "{undefined_field}; pass PsfLayout.Undefined for a value that is undefined, or " + Allow);
        yield return Case("undefined_count", () => OnWriter(w => w.Header2("x", 10000000000000000, new double[0])),
                          "count: count = 10000000000000000 would be shown as undefined: {undefined_count}; pass " + Allow);
        yield return Case("undefined_group_2", () => OnWriter(w => w.Table(BlockKind.Table31, 1, new[] { 1.0, U, 1.0, 1.0, 1.0, 1.0 })),
                          "values: group 2: none of its 1 values is defined; {undefined_group_2}; pass " + Allow);
    }

    static string Expand(string message)
    {
        return Regex.Replace(message, @"\{([a-z_0-9]+)\}", m => Words.Table[m.Groups[1].Value]);
    }

    [Test, TestCaseSource("Cases")]
    public void RefusedBeforeTheCallInTheSharedWords(string key, TestDelegate call, string message)
    {
        var e = Assert.Throws<LimitException>(call);
        Assert.AreEqual(Expand(message), e.Message);
    }

    // The numbers of messages, as vornel/shortest_text.hpp writes them.
    [TestCase(100000.0, "100000")]
    [TestCase(99999.99999999999, "99999.99999999999")]
    [TestCase(0.0001, "0.0001")]
    [TestCase(1e-05, "1e-05")]
    [TestCase(2e15, "2e+15")]
    [TestCase(1.5e-17, "1.5e-17")]
    [TestCase(1234567890123456.0, "1234567890123456")]
    [TestCase(-0.0, "-0")]
    [TestCase(0.30000000000000004, "0.30000000000000004")]
    // The nearest of the shortest digits, from the exact value
    // (8849.71391433378448...), where a second rounding of 17 digits gives
    // ...785.
    [TestCase(8849.713914333784, "8849.713914333784")]
    [TestCase(884971.3914333784, "884971.3914333784")]
    // 17 digits where Mono's parser reads 16 back as the same double.
    [TestCase(-5.5877884463537044e-198, "-5.5877884463537044e-198")]
    // 2^-1017: the shortest text lies above it, the nearer one of 16
    // digits below it reads back as the double below.
    [TestCase(7.120236347223045e-307, "7.120236347223045e-307")]
    [TestCase(5e-324, "5e-324")]
    [TestCase(1.7976931348623157e308, "1.7976931348623157e+308")]
    [TestCase(double.PositiveInfinity, "inf")]
    [TestCase(double.NaN, "nan")]
    public void NumbersAreWrittenAsTheCppLayerWritesThem(double x, string text)
    {
        Assert.AreEqual(text, PsfLayout.ShortestText(x));
    }

    [Test]
    public void AnUndefinedBlockIsWrittenWhenAsked()
    {
        var records = new List<string>();
        using (var w = PsfWriter.CaptureFree(r => records.Add(r)))
        {
            w.Header2("x", 1, new[] { 1e16 }, allowUndefined: true);
            w.Table(BlockKind.Table31, 1, new[] { 1.0, U, 1.0, 1.0, 1.0, 1.0 }, allowUndefined: true);
            w.Close();
        }
        Assert.AreEqual("202 " + "1.".PadLeft(14) + "*".PadLeft(14), records[1].Substring(0, 32));
    }

    [Test]
    public void TakenUnitsAndAFullRangeAreRefusedInTheSharedWords()
    {
        using (var last = new PsfWriter(99, r => { }))
        {
            var e = Assert.Throws<PsfWriteException>(() => PsfWriter.CaptureFree(r => { }, 99));
            Assert.AreEqual("unit: " + Words.Fill(Words.NoFreeUnit, 99), e.Message);
            Assert.AreEqual(24, e.ErrorNumber);
            e = Assert.Throws<PsfWriteException>(() => new PsfWriter(99, r => { }));
            Assert.AreEqual("unit 99: already connected; " + Words.UnitTaken, e.Message);
            last.Close();
        }
    }

    [Test]
    public void EverySentenceOfTheTableIsRefusedHereOrBelongsToTheTextReaders()
    {
        var refused = new HashSet<string>(Cases().Select(c => (string)c[0]));
        foreach (object[] c in Cases())
            foreach (Match m in Regex.Matches((string)c[2], @"\{([a-z_0-9]+)\}")) refused.Add(m.Groups[1].Value);
        refused.UnionWith(new[] { "unit_taken", "no_free_unit" });
        var all = new HashSet<string>(Words.Table.Keys);
        all.ExceptWith(TextOnly);
        all.ExceptWith(CommandLineOnly);
        all.ExceptWith(NoteWords);
        all.ExceptWith(StatusWords);
        all.ExceptWith(refused);
        Assert.IsEmpty(all, "sentences that no case here refuses with");
    }

    // words.hpp: each `inline constexpr std::string_view NAME = "..." "...";`
    // and the table's {"key", NAME} pairs.
    [Test]
    public void TheWordsAreThoseOfWordsHpp()
    {
        string header = File.ReadAllText(Given.Env("VORNEL_WORDS_HPP"));
        var literal = new Regex("\"((?:[^\"\\\\]|\\\\.)*)\"");
        var constants = new Dictionary<string, string>();
        foreach (Match m in Regex.Matches(header, @"inline constexpr std::string_view (\w+) =((?:\s*""(?:[^""\\]|\\.)*"")+)\s*;"))
            constants[m.Groups[1].Value] = string.Concat(literal.Matches(m.Groups[2].Value).Cast<Match>()
                .Select(l => Regex.Unescape(l.Groups[1].Value)));
        Match table = Regex.Match(header, @"inline constexpr entry table\[\] = \{(.*?)\n\};", RegexOptions.Singleline);
        Assert.IsTrue(table.Success, "no table in words.hpp");
        var cpp = new Dictionary<string, string>();
        foreach (Match e in Regex.Matches(table.Groups[1].Value, @"\{""(\w+)"",\s*(\w+)\}"))
        {
            Assert.IsTrue(constants.ContainsKey(e.Groups[2].Value), "words.hpp: no sentence " + e.Groups[2].Value);
            cpp[e.Groups[1].Value] = constants[e.Groups[2].Value];
        }
        Assert.That(cpp.Count, Is.GreaterThan(30));
        CollectionAssert.AreEquivalent(cpp.Keys, Words.Table.Keys, "the keys of words.hpp and of Words.cs");
        foreach (var kv in cpp) Assert.AreEqual(kv.Value, Words.Table[kv.Key], kv.Key);
    }
}

// The notes on a refinement, as the C++ layer's tests word them.
[TestFixture]
public class Notes
{
    const string Close = "screened as near the bubble or dew point: within ";
    const string Wide = "the window is more than 10 times as wide as the table's temperatures, ";

    // The C++ tests' six points: the bubble row 2 at 330 K, a row 0.2 K and
    // 20 in enthalpy above it, a row without a usable temperature.
    static FlashTable Base()
    {
        FlashTable t = Given.SixPoints();
        t.Levels[0].Points = new List<FlashPoint> {
            new FlashPoint(310.0, 1000.0), new FlashPoint(330.0, 1400.0), new FlashPoint(330.2, 1420.0, 0.05),
            new FlashPoint(0.05, 1500.0, 0.5), new FlashPoint(360.0, 3000.0, 1.0), new FlashPoint(380.0, 2000.0, 1.0),
        };
        return t;
    }

    static object[] Case(string key, Action<FlashTable> make, params string[] notes)
    {
        return new object[] { key, make, notes };
    }

    static FlashLevel Readme()
    {
        return Given.SixPoints().Levels[0];
    }

    static IEnumerable<object[]> Cases()
    {
        yield return Case("close_rows", t => { },
                          "level 1: row 3 " + Close + "1 K and 100 in enthalpy of it, the closeness thresholds that a window 100 K wide sets");
        yield return Case("", t => t.Levels[0] = Readme());
        yield return Case("wide_window", t => { t.Levels[0] = Readme(); t.Window = new[] { 250.0, 2000.0 }; },
                          Wide + "310 to 380 K: the closeness thresholds it sets measure the rows by the window, not by the data",
                          "level 1: rows 3, 4 " + Close + "17.5 K and 1750 in enthalpy of it, the closeness thresholds that a window 1750 K wide sets");
        yield return Case("wide_window", t => { t.Levels[0] = Readme(); t.Window = new[] { 250.0, 1.0e6 }; },
                          Wide + "310 to 380 K: the closeness thresholds it sets measure the rows by the window, not by the data",
                          "level 1: rows 1, 3, 4, 6 " + Close + "9997.5 K and 999750 in enthalpy of it, the closeness thresholds that a window 999750 K wide sets");
        yield return Case("", t => { t.Levels[0] = Readme(); t.Window = new[] { 305.0, 340.0 }; });
        yield return Case("bubble_above_dew", t => { t.Levels[0] = Readme(); t.Levels[0].Bubble = 5; t.Levels[0].Dew = 2; },
                          "level 1: the bubble row 5 lies above the dew row 2 in enthalpy: in enthalpy order the curve meets the dew " +
                          "point first, and its classes run from dew point to bubble point");
        yield return Case("repeated_rows", t => {
            t.Levels[0] = Readme();
            t.Levels[0].Points[3] = t.Levels[0].Points[2];
            t.Levels.Add(Readme());
            t.Levels[1].Points[5] = t.Levels[1].Points[0];
        }, "level 1: rows 3, 4 repeat one another exactly: the routine takes each as a row of its own",
           "level 2: rows 1, 6 repeat one another exactly: the routine takes each as a row of its own");
        yield return Case("no_levels", t => t.Levels.Clear(),
                          "the table has no levels: what the status codes say of every level, they say of none");
        yield return Case("no_points", t => { t.Levels[0] = Readme(); t.Levels.Add(new FlashLevel()); },
                          "level 2: the routine returns no point for this level: what the status codes say of it rests on its input rows alone");
    }

    [Test, TestCaseSource("Cases")]
    public void SayWhatTheOutputMeans(string key, Action<FlashTable> make, string[] notes)
    {
        FlashTable t = Base();
        make(t);
        Assert.AreEqual(notes, Routines.Refine(t).Notes.Select(n => n.ToString()).ToArray());
    }

    [Test]
    public void EveryNoteOfTheTableIsMade()
    {
        CollectionAssert.AreEquivalent(Refusals.NoteWords, Cases().Select(c => (string)c[0]).Where(k => k.Length > 0).Distinct());
    }
}

[TestFixture]
public class TheAbi
{
    static IEnumerable<MethodInfo> Imports()
    {
        return typeof(Native).Assembly.GetTypes()
            .SelectMany(t => t.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic))
            .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0);
    }

    static DllImportAttribute Import(MethodInfo m)
    {
        return (DllImportAttribute)m.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
    }

    // The names the binding imports from the two libraries are exactly the
    // names they export, by the .def files and by the DLLs' export tables.
    [Test]
    public void TheAssemblyImportsExactlyWhatTheLibrariesExport()
    {
        var imported = new SortedSet<string>(Imports()
            .Where(m => Import(m).Value == Native.Library || Import(m).Value == Native.UnitsLibrary)
            .Select(m => Import(m).Value + " " + Import(m).EntryPoint));
        string[] lists = Given.Env("VORNEL_EXPORTS").Split(Path.PathSeparator);
        Assert.That(lists.Length, Is.GreaterThanOrEqualTo(1));
        foreach (string list in lists)
        {
            var exported = new SortedSet<string>(File.ReadAllLines(list).Where(l => l.Length > 0));
            Assert.That(exported.Count, Is.GreaterThan(10), list);
            Assert.AreEqual(string.Join("\n", exported), string.Join("\n", imported),
                            "the binding's imports against " + list + " (declare a new export in dotnet/src/Native.cs)");
        }
        // Besides them only the loader's own calls.
        var others = new SortedSet<string>(Imports().Select(m => Import(m).Value)
            .Where(v => v != Native.Library && v != Native.UnitsLibrary));
        Assert.AreEqual(new[] { "kernel32", "libdl.so.2" }, others.ToArray());
    }

    [Test]
    public void EveryImportIsExactlySpelledCdecl()
    {
        foreach (MethodInfo m in Imports())
        {
            DllImportAttribute a = Import(m);
            if (a.Value == "kernel32") continue;  // the Windows loader is stdcall
            Assert.IsTrue(a.ExactSpelling, m.Name);
            Assert.AreEqual(CallingConvention.Cdecl, a.CallingConvention, m.Name);
            Assert.AreEqual(m.Name, a.EntryPoint, m.Name);
        }
    }

    // Every integer of the routines is a 64-bit one by reference, the unit
    // a 32-bit one, reals doubles, the name 40 bytes from its first one.
    [Test]
    public void TheRoutinesTakeTheAbisTypes()
    {
        foreach (string name in new[] { "QQPTHXCURVE", "QQPTHXCURVEPP", "UUWRITEPSF" })
        {
            MethodInfo m = typeof(Native).GetMethod(name);
            foreach (ParameterInfo p in m.GetParameters())
            {
                if (p.Name == "UNUSED")
                {
                    Assert.AreEqual(typeof(IntPtr), p.ParameterType);
                    continue;
                }
                Type want = p.Name == "IUNIT" ? typeof(int) : p.Name == "NAME" ? typeof(byte)
                          : new[] { "TWIN", "TIN", "HIN", "XIN", "YIN", "TOUT", "P1", "P2", "P3", "PLEV", "VALS" }.Contains(p.Name)
                          ? typeof(double) : typeof(long);
                Assert.AreEqual(want.MakeByRefType(), p.ParameterType, name + " " + p.Name);
            }
        }
        Assert.AreEqual(15, typeof(Native).GetMethod("QQPTHXCURVE").GetParameters().Length);
        Assert.AreEqual(40, Native.Name("My stream").Length);
        Assert.AreEqual("My stream" + new string(' ', 31), Encoding.ASCII.GetString(Native.Name("My stream")));
    }

    [Test]
    public void ARawBlockToANumberThatIsNoUnitIsCountedAsStray()
    {
        long before = Native.vornel_unit_stray_records();
        long KIND = 3, N = 1;
        int IUNIT = 100;
        double[] VALS = Given.Filled(10, PsfLayout.Undefined);
        byte[] NAME = Native.Name("nowhere");
        Native.UUWRITEPSF(ref KIND, ref IUNIT, ref N, ref VALS[0], ref NAME[0]);
        Assert.That(Native.vornel_unit_stray_records() - before, Is.GreaterThanOrEqualTo(3));
    }

    [Test]
    public void TheLibrariesComeFromBesideTheAssembly()
    {
        var folder = typeof(Native).Assembly.GetType("Vornel.NativeLibraries")
            .GetField("Folder", BindingFlags.Static | BindingFlags.NonPublic);
        Native.vornel_unit_failures(-1);
        Assert.AreEqual(Path.GetDirectoryName(typeof(Native).Assembly.Location), folder.GetValue(null));
        // One table of units: a unit connected here receives UUWRITEPSF's block.
        var records = new List<string>();
        using (var w = new PsfWriter(46, r => records.Add(r)))
        {
            long KIND = 3, N = 1;
            int IUNIT = 46;
            double[] VALS = Given.Filled(10, PsfLayout.Undefined);
            byte[] NAME = Native.Name("raw");
            Native.UUWRITEPSF(ref KIND, ref IUNIT, ref N, ref VALS[0], ref NAME[0]);
            w.Close();
        }
        Assert.AreEqual(3, records.Count);
    }
}

[TestFixture]
public class TheGuide
{
    // docs/dotnet.md's example, compiled into this assembly from the guide
    // as it is written, run in a folder of its own.
    [Test]
    public void TheGuidesExampleRunsAsWritten()
    {
        string dir = Given.Scratch("guide");
        Directory.CreateDirectory(dir);
        string before = Environment.CurrentDirectory;
        TextWriter stdout = Console.Out;
        var printed = new StringWriter();
        try
        {
            Environment.CurrentDirectory = dir;
            Console.SetOut(printed);
            MethodInfo main = typeof(TheGuide).Assembly.GetType("Example")
                .GetMethod("Main", BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
            object rc = main.Invoke(null, main.GetParameters().Length == 0 ? null : new object[] { new string[0] });
            Assert.IsTrue(rc == null || (int)rc == 0);
        }
        finally
        {
            Console.SetOut(stdout);
            Environment.CurrentDirectory = before;
        }
        string[] lines = printed.ToString().Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        Assert.AreEqual(12, lines.Length, printed.ToString());
        string file = File.ReadAllText(Path.Combine(dir, "stream.psf"));
        StringAssert.StartsWith("301 My stream ", file);
    }
}
