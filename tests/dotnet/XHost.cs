// The pseudo-random calls of tests/crossplatform/xhost.c, made through the
// raw layer exactly as that C host makes them (the same generator, the same
// draws in the same order, the same digests), so that the two outputs are
// the same text when the binding passes every argument as the C host does.
using System;
using System.Globalization;
using System.Text;
using Vornel;

static class XHost
{
    static ulong state;

    static ulong Next()
    {
        ulong z = (state += 0x9e3779b97f4a7c15UL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9UL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebUL;
        return z ^ (z >> 31);
    }

    static long Below(long n)
    {
        return (long)(Next() % (ulong)n);
    }

    static double FromBits(ulong b)
    {
        return BitConverter.Int64BitsToDouble((long)b);
    }

    static double Unit()
    {
        return (double)(Next() >> 11) * (1.0 / 9007199254740992.0);
    }

    static double Magnitude(int lo, int hi)
    {
        ulong e = (ulong)(lo + Below(hi - lo + 1) + 1023);
        return FromBits((e << 52) | (Next() & 0xfffffffffffffUL));
    }

    static double AnyReal()
    {
        switch (Below(8))
        {
            case 0: return Native.Undefined;
            case 1: return 0.0;
            case 2: return (double)(Below(2000001) - 1000000);
            case 3:
            {
                double sign = Below(2) != 0 ? -1.0 : 1.0;
                return sign * Magnitude(-1022, 1023);
            }
            default:
            {
                double sign = Below(4) != 0 ? 1.0 : -1.0;
                return sign * Magnitude(-40, 60);
            }
        }
    }

    // ---- digests

    static ulong digest;

    static void Mix(byte b)
    {
        digest ^= b;
        digest *= 0x100000001b3UL;
    }

    static void Mix(long v)
    {
        ulong u = (ulong)v;
        for (int i = 0; i < 8; ++i) Mix((byte)(u >> (8 * i)));
    }

    static void Mix(double v)
    {
        Mix(BitConverter.DoubleToInt64Bits(v));
    }

    static void Mix(long[] a) { foreach (long v in a) Mix(v); }
    static void Mix(double[] a) { foreach (double v in a) Mix(v); }

    static void OnRecord(string record)
    {
        Mix((long)record.Length);
        foreach (char c in record) Mix((byte)c);
    }

    // ---- the three kinds of call

    static double Pressure()
    {
        switch (Below(16))
        {
            case 0: return 0.0;
            case 1: return -Magnitude(-4, 30);
            case 2: return 0.1;
            case 3: return Magnitude(-1022, 1023);
            default: return Magnitude(-4, 30);
        }
    }

    static void LevelsCase()
    {
        var OPT = new long[2];
        OPT[0] = Below(3);
        OPT[1] = Below(7) - 1;
        double P1 = Pressure(), P2 = Pressure(), P3 = Pressure();
        long NLEV = Below(7) - 1;
        var PLEV = new double[5];
        Native.QQPTHXCURVEPP(ref OPT[0], ref P1, ref P2, ref P3, ref NLEV, ref PLEV[0]);
        Mix(NLEV);
        Mix(PLEV);
    }

    static readonly long[] ICTL = new long[4], NPTS = new long[5], IBUB = new long[5], IDEW = new long[5];
    static readonly double[] TWIN = new double[10], TIN = new double[120], HIN = new double[120],
                             XIN = new double[120], YIN = new double[120], TOUT = new double[120];
    static readonly long[] NOUT = new long[5], IOUT = new long[120], KOUT = new long[120], ISTAT = new long[10];

    static void CurvesCase()
    {
        long nlev = 1 + Below(5);
        ICTL[0] = nlev;
        ICTL[1] = Below(30);
        ICTL[2] = 1 + Below(5);
        ICTL[3] = 1 + Below(5);
        for (int i = 0; i < 10; ++i) TWIN[i] = 0.0;
        double low = 200.0 + 300.0 * Unit();
        TWIN[0] = Below(6) != 0 ? low : 1.0e31;
        TWIN[1] = Below(6) != 0 ? low + 20.0 + 300.0 * Unit() : 1.0e31;
        TWIN[2] = Below(3) != 0 ? 150.0 + 550.0 * Unit() : 1.0e31;
        TWIN[4] = Below(3) != 0 ? TWIN[2] + 100.0 * Unit() : 1.0e31;
        long at = 0;
        for (long k = 0; k < nlev; ++k)
        {
            long n = Below(25);
            NPTS[k] = n;
            IBUB[k] = Below(n + 2);
            IDEW[k] = Below(n + 2);
            double T = 150.0 + 400.0 * Unit(), H = -1000.0 + 4000.0 * Unit(), X = 0.0;
            for (long i = 0; i < n; ++i, ++at)
            {
                T += 40.0 * Unit();
                if (Below(8) == 0) T -= 30.0;
                H += 500.0 * Unit();
                if (Below(6) == 0) H += 5000.0 * Unit();
                X += Unit() * 0.3;
                TIN[at] = Below(25) != 0 ? T : AnyReal();
                HIN[at] = Below(25) != 0 ? H : AnyReal();
                XIN[at] = X > 1.0 ? 1.0 : X;
                YIN[at] = Below(3) != 0 ? 0.0 : 0.02 * Unit();
            }
        }
        Native.QQPTHXCURVE(ref ICTL[0], ref TWIN[0], ref NPTS[0], ref IBUB[0], ref IDEW[0], IntPtr.Zero,
                           ref TIN[0], ref HIN[0], ref XIN[0], ref YIN[0],
                           ref TOUT[0], ref NOUT[0], ref IOUT[0], ref KOUT[0], ref ISTAT[0]);
        Mix(TOUT);
        Mix(NOUT);
        Mix(IOUT);
        Mix(KOUT);
        Mix(ISTAT);
    }

    static readonly long[] KINDS = { 2, 3, 31, 32, 33, 34, 35 };
    static readonly long[] GROUPS = { 1, 1, 6, 10, 5, 6, 1 };
    static readonly double[] VALS = new double[240];
    static readonly Native.RecordCallback Record = (ctx, text, length) => {
        int n = (int)length.ToUInt64();
        var bytes = new byte[n];
        System.Runtime.InteropServices.Marshal.Copy(text, bytes, 0, n);
        Mix((long)n);
        foreach (byte b in bytes) Mix(b);
    };

    static void BlocksCase()
    {
        var NAME = new byte[40];
        int IUNIT = 21;
        long pick = Below(7);
        long KIND = KINDS[pick];
        long N = pick < 2 ? Below(100000) - 10 : Below(27) - 2;
        long extent = pick < 2 ? 10 : GROUPS[pick] * (N > 0 ? N : 0);
        for (long i = 0; i < extent; ++i) VALS[i] = AnyReal();
        for (int i = 0; i < 40; ++i) NAME[i] = (byte)(32 + Below(95));
        Native.vornel_unit_capture(IUNIT, Record, IntPtr.Zero);
        Native.UUWRITEPSF(ref KIND, ref IUNIT, ref N, ref VALS[0], ref NAME[0]);
        long closed = Native.vornel_unit_close(IUNIT);
        Mix(closed);
    }

    static readonly ulong[] HARD_RATIOS = {
        0x002fffffffffffffUL, 0x0010000000000001UL, 0x002ffffffffffffdUL, 0x0010000000000003UL,
        0x2800000000000274UL, 0x2d9fffffffffff05UL, 0x32300000000000eaUL, 0x146000000000015aUL,
        0x0cdffffffffffd01UL, 0x31f00000000000c4UL, 0x2aaffffffffffc21UL, 0x002ffffffffffffeUL,
        0x0030000000000002UL, 0x002ffffffffffffaUL, 0x0030000000000006UL, 0x003000000000000aUL,
        0x3fb0000000000002UL, 0x3fb0000000000006UL, 0x3fb000000000000aUL, 0x3fb000000000003eUL,
    };
    static long hardIndex;

    static void HardCase()
    {
        long n = HARD_RATIOS.Length;
        double TOP = FromBits((ulong)(1020 + 1023) << 52);
        double P1 = TOP, P2 = FromBits(HARD_RATIOS[hardIndex % n]) * TOP, P3 = 0.0;
        var OPT = new long[] { 1, 0 };
        long NLEV = 3 + hardIndex / n;
        var PLEV = new double[5];
        Native.QQPTHXCURVEPP(ref OPT[0], ref P1, ref P2, ref P3, ref NLEV, ref PLEV[0]);
        Mix(NLEV);
        Mix(PLEV);
        ++hardIndex;
    }

    // Pressures that are no finite number, alone and with others, in every
    // place, as vornel_xhost makes them.
    static long nonfiniteIndex;

    static void NonfiniteCase()
    {
        double[] values = { double.PositiveInfinity, double.NegativeInfinity, double.NaN, 0.0, 1.0e6, 1.0e5, 1.0e300 };
        long v = values.Length;
        long i = nonfiniteIndex++;
        double P1 = values[i % v], P2 = values[i / v % v], P3 = values[i / (v * v) % v];
        var OPT = new long[] { i / (v * v * v) % 2, 0 };
        long NLEV = OPT[0] == 1 ? 4 : 0;
        var PLEV = new double[5];
        Native.QQPTHXCURVEPP(ref OPT[0], ref P1, ref P2, ref P3, ref NLEV, ref PLEV[0]);
        Mix(NLEV);
        Mix(PLEV);
    }

    static void Run(StringBuilder out_, string kind, Action one, long count, bool each)
    {
        long first = 0;
        digest = 0xcbf29ce484222325UL;
        for (long i = 0; i < count; ++i)
        {
            one();
            if (each || (i + 1) % 1000 == 0 || i + 1 == count)
            {
                out_.Append(kind).Append(' ').Append(first.ToString(CultureInfo.InvariantCulture)).Append('-')
                    .Append(i.ToString(CultureInfo.InvariantCulture)).Append(' ')
                    .Append(digest.ToString("x16", CultureInfo.InvariantCulture)).Append('\n');
                first = i + 1;
                digest = 0xcbf29ce484222325UL;
            }
        }
    }

    // The lines `vornel_xhost LEVELS CURVES BLOCKS` prints.
    public static string Lines(long levels, long curves, long blocks)
    {
        state = 0x5eed5eed5eed5eedUL;
        hardIndex = 0;
        nonfiniteIndex = 0;
        var text = new StringBuilder();
        Run(text, "levels", LevelsCase, levels, false);
        Run(text, "curves", CurvesCase, curves, false);
        Run(text, "blocks", BlocksCase, blocks, false);
        Run(text, "hard", HardCase, 3 * HARD_RATIOS.Length, true);
        Run(text, "nonfinite", NonfiniteCase, 2 * 7 * 7 * 7, false);
        return text.ToString();
    }
}
