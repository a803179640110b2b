// Host.cs -- a host in C#: it chooses the pressure levels of a stream from
// 10 bar to 1 bar, refines a two-level flash table and writes the results as
// a complete property file (both header kinds and all four table kinds),
// through the checked layer of Vornel.Net.dll. It writes the same file as
// examples/host.c, byte for byte.
//
//   mono VornelHost.exe [file.psf]
using System;
using Vornel;

static class Host
{
    static int Main(string[] args)
    {
        if (args.Length > 1)
        {
            Console.Error.WriteLine("usage: VornelHost.exe [file.psf]");
            return 2;
        }
        string path = args.Length > 0 ? args[0] : "host.psf";
        double[] plev = Routines.PressureLevels(1.0e6, 1.0e5);

        // The six points of a stream that boils between rows 2 and 5, and
        // three liquid points.
        var table = new FlashTable {
            Target = 12,
            PhaseCodes = new[] { PhaseClass.TwoPhase, PhaseClass.TwoPhase },
            Window = new[] { 300.0, 400.0 },
        };
        table.Levels.Add(new FlashLevel {
            Bubble = 2, Dew = 5,
            Points = {
                new FlashPoint(310.0, 1000.0), new FlashPoint(330.0, 1400.0), new FlashPoint(330.2, 1420.0, 0.05),
                new FlashPoint(0.05, 1500.0, 0.5), new FlashPoint(360.0, 3000.0, 1.0), new FlashPoint(380.0, 2000.0, 1.0),
            },
        });
        table.Levels.Add(new FlashLevel {
            Points = { new FlashPoint(300.0, 1000.0), new FlashPoint(310.0, 1100.0), new FlashPoint(330.0, 1150.0) },
        });
        Refinement r = Routines.Refine(table);
        RefinedLevel one = r.Levels[0], two = r.Levels[1];
        long[] codes = new long[10];
        r.Status.Codes.CopyTo(codes, 0);
        double U = PsfLayout.Undefined;

        using (var file = new PsfWriter(12, path))
        {
            // Headers: the levels, then the first level's counts and status.
            file.Header2("release consumer", plev.Length,
                         new[] { plev[0], plev[1], plev[2], plev[3], plev[4], U, plev[4], U, U, U });
            file.Header3("release consumer, level 1", one.Count,
                         new[] { 123456.0, U, one.Count * 1000.0, U, U, U, U, codes[0], codes[1], codes[2] });

            // Kind 31, six groups: temperature, source position and class of
            // each point of the two levels, the shorter level padded.
            int n = Math.Max(one.Count, two.Count);
            var groups = new double[6][];
            for (int g = 0; g < 6; ++g) groups[g] = Filled(n, U);
            for (int level = 0, start = 0; level < 2; start += r.Levels[level].Count, ++level)
            {
                for (int i = 0; i < r.Levels[level].Count; ++i)
                {
                    RefinedPoint p = r.Levels[level][i];
                    groups[3 * level + 0][i] = p.Temperature;
                    groups[3 * level + 1][i] = p.Position;
                    groups[3 * level + 2][i] = (long)p.Phase;
                }
            }
            file.Table(BlockKind.Table31, groups);

            // Kind 32, ten groups of the five levels, each a fraction of the last.
            var fractions = new double[10 * 5];
            for (int g = 0; g < 10; ++g)
                for (int k = 0; k < 5; ++k) fractions[5 * g + k] = plev[k] / (g + 1);
            file.Table(BlockKind.Table32, 5, fractions);

            // Kind 33, five groups: the status, the counts, the first level's
            // temperatures in kelvin, in degrees Celsius and their differences.
            var status = new double[5][];
            for (int g = 0; g < 5; ++g) status[g] = Filled(10, U);
            for (int i = 0; i < 10; ++i) status[0][i] = codes[i];
            for (int k = 0; k < 5; ++k) status[1][k] = k < r.Levels.Count ? r.Levels[k].Count : 0;
            for (int i = 0; i < 10 && i < one.Count; ++i)
            {
                status[2][i] = one[i].Temperature;
                status[3][i] = one[i].Temperature - 273.15;
                if (i > 0) status[4][i] = one[i].Temperature - one[i - 1].Temperature;
            }
            file.Table(BlockKind.Table33, status);

            // Kind 34 with no values: one record of undefined fields per group.
            file.Table(BlockKind.Table34, 0, new double[0]);
            file.Close();  // throws PsfWriteException when a record was lost
        }
        Console.WriteLine("host: " + path + " written");
        return 0;
    }

    static double[] Filled(int n, double value)
    {
        var v = new double[n];
        for (int i = 0; i < n; ++i) v[i] = value;
        return v;
    }
}
