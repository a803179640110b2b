// PsfLayout.cs -- what the writer needs of the property file's layout
// (include/vornel/psf_layout.h): the block kinds and their groups, the
// scaled groups, which header slots are shown, and the defined-value test;
// with them FindUndefined, the places a block would show other than as
// given.
using System;
using System.Globalization;
using System.Numerics;

namespace Vornel
{
    public enum BlockKind : long
    {
        Header2 = 2,
        Header3 = 3,
        Table31 = 31,
        Table32 = 32,
        Table33 = 33,
        Table34 = 34,
    }

    // A place of a block that the file would show other than as the caller
    // gave it: a table whose group 2 has no defined value (every group would
    // be shown shifted by one position), or a value other than the undefined
    // marker that the file shows as undefined (above 1e15, +infinity
    // included, inside 1e-21..1e-19, or a defined value whose 0.001 x is such
    // a number in a scaled place), or a header count above 1e15.
    public sealed class UndefinedPlace
    {
        // Table blocks: the group (1-based) and the position within it
        // (1-based; 0 when the whole of group 2 is undefined). Header blocks:
        // group 1 and the value's number (1 to 10; 0 for the count).
        public long Group { get; internal set; }
        public long Position { get; internal set; }
        public double Value { get; internal set; }
        // "group 3, position 5: 1e+16 would be shown as undefined: ..."
        public string Message { get; internal set; }
    }

    public static class PsfLayout
    {
        public const double Undefined = Native.Undefined;
        public const int HeaderValues = 10;
        public const int GroupValues = 24;
        const double Scale = 0.001;

        public static bool IsDefined(double x)
        {
            return !(x > 1.0e15) && !(x > 1.0e-21 && x < 1.0e-19);
        }

        // Groups of a table kind (6, 10, 5, 6 for kinds 31..34); 0 for a
        // header kind and for any number that is no block kind.
        public static int TableGroups(long kind)
        {
            switch (kind)
            {
                case 31: return 6;
                case 32: return 10;
                case 33: return 5;
                case 34: return 6;
            }
            return 0;
        }

        public static bool IsHeaderKind(long kind)
        {
            return kind == 2 || kind == 3;
        }

        // Whether group g (1-based) of a table kind is multiplied by 0.001.
        static bool IsScaled(long kind, long g)
        {
            if (kind == 32) return g == 2 || g == 4 || g == 5 || g == 6;
            return TableGroups(kind) != 0 && (g == 3 || g == 5);
        }

        enum Source { Count, Copy, Thousandth, Difference }

        struct HeaderField
        {
            public long Kind;
            public Source Source;
            public int Slot;  // VALS slot, 1-based; 0 for the count
            public int Less;  // the subtrahend's slot of a difference

            public HeaderField(long kind, Source source, int slot, int less)
            {
                Kind = kind;
                Source = source;
                Slot = slot;
                Less = less;
            }
        }

        // The filled fields of the header kinds in the order of the records:
        // kind 2 record 202 the count and VALS(1), VALS(6), VALS(10), record
        // 204 VALS(4), VALS(8) and the thousandths of VALS(3) and VALS(3) -
        // VALS(7), record 205 VALS(2); kind 3 the count and 0.001 VALS(1).
        static readonly HeaderField[] HeaderFields = {
            new HeaderField(2, Source.Count, 0, 0), new HeaderField(2, Source.Copy, 1, 0),
            new HeaderField(2, Source.Copy, 6, 0), new HeaderField(2, Source.Copy, 10, 0),
            new HeaderField(2, Source.Copy, 4, 0), new HeaderField(2, Source.Copy, 8, 0),
            new HeaderField(2, Source.Thousandth, 3, 0), new HeaderField(2, Source.Difference, 3, 7),
            new HeaderField(2, Source.Copy, 2, 0),
            new HeaderField(3, Source.Count, 0, 0), new HeaderField(3, Source.Thousandth, 1, 0),
        };

        const string AsGiven = "";
        const string GroupScaling = " (after the group's scaling by 0.001)";
        const string HeaderScaling = " (after its scaling by 0.001)";

        static string Shown(string where, string value, string scaling)
        {
            return where + ": " + value + " would be shown as undefined" + scaling + ": " + Words.UndefinedField;
        }

        static UndefinedPlace ValueFault(double v, string scaling, long group, long position, string where)
        {
            if (!IsDefined(v))
            {
                if (v == Undefined) return null;
                return new UndefinedPlace { Group = group, Position = position, Value = v,
                                            Message = Shown(where, ShortestText(v), scaling) };
            }
            if (scaling.Length != 0 && !IsDefined(Scale * v))
                return new UndefinedPlace { Group = group, Position = position, Value = v,
                                            Message = Shown(where, ShortestText(v), scaling) };
            return null;
        }

        // The first place of a block, in the order of the file, that the file
        // would show other than as given, or null. `values` is what the
        // routine reads: 10 header values (fewer: the rest undefined), or the
        // G groups of n values of a table kind one after another. A table
        // with n of 0 or less is the empty block and passes.
        public static UndefinedPlace FindUndefined(BlockKind kind, long n, double[] values)
        {
            if (values == null) throw new ArgumentNullException("values");
            long k = (long)kind;
            Func<long, double> at = i => i < values.Length ? values[i] : Undefined;
            if (IsHeaderKind(k))
            {
                foreach (HeaderField f in HeaderFields)
                {
                    if (f.Kind != k) continue;
                    string where = "value " + f.Slot;
                    UndefinedPlace fault = null;
                    switch (f.Source)
                    {
                        case Source.Count:
                            if (!IsDefined((double)n))
                                fault = new UndefinedPlace {
                                    Group = 1, Position = 0, Value = n,
                                    Message = "count = " + Checks.Text(n) + " would be shown as undefined: " +
                                              Words.UndefinedCount };
                            break;
                        case Source.Copy:
                        case Source.Thousandth:
                            fault = ValueFault(at(f.Slot - 1), f.Source == Source.Thousandth ? HeaderScaling : AsGiven,
                                               1, f.Slot, where);
                            break;
                        case Source.Difference:
                        {
                            double a = at(f.Slot - 1), b = at(f.Less - 1);
                            fault = ValueFault(b, AsGiven, 1, f.Less, "value " + f.Less);
                            if (fault == null && IsDefined(a) && IsDefined(b) && !IsDefined(Scale * (a - b)))
                                fault = new UndefinedPlace {
                                    Group = 1, Position = f.Less, Value = b,
                                    Message = Shown("values " + f.Slot + " and " + f.Less,
                                                    ShortestText(a) + " - " + ShortestText(b), HeaderScaling) };
                            break;
                        }
                    }
                    if (fault != null) return fault;
                }
                return null;
            }
            long groups = TableGroups(k);
            if (groups == 0 || n <= 0) return null;
            bool group2Defined = false;
            for (long i = 0; i < n; ++i) group2Defined = group2Defined || IsDefined(at(n + i));
            if (!group2Defined)
                return new UndefinedPlace { Group = 2, Position = 0, Value = Undefined,
                                            Message = "group 2: none of its " + Checks.Text(n) +
                                                      " values is defined; " + Words.UndefinedGroup2 };
            for (long g = 1; g <= groups; ++g)
            {
                for (long p = 1; p <= n; ++p)
                {
                    UndefinedPlace f = ValueFault(at((g - 1) * n + p - 1), IsScaled(k, g) ? GroupScaling : AsGiven,
                                                  g, p, "group " + g + ", position " + p);
                    if (f != null) return f;
                }
            }
            return null;
        }

        // The text of a double in the library's messages, as the C++ layer
        // writes it (vornel/shortest_text.hpp): the fewest significant digits
        // that read back as the same double (of two such texts the nearer),
        // positional when the decimal exponent is at least -4 and below 15
        // (or below the number of digits, when there are more), otherwise
        // "1e+16", "1.5e-17". Mono's own formatting and parsing are not
        // exact enough for this (its "E" format rounds its 17 digits a
        // second time, its parser misreads some 16-digit texts far from 1),
        // so the digits and the reading back are worked out here, exactly.

        // A finite a > 0 as m 2^e, m below 2^53.
        static void Decode(double a, out long m, out int e, out bool lowerGapHalf)
        {
            long bits = BitConverter.DoubleToInt64Bits(a);
            int biased = (int)((bits >> 52) & 0x7FF);
            m = bits & ((1L << 52) - 1);
            if (biased == 0) biased = 1; else m |= 1L << 52;
            e = biased - 1075;
            // At a power of two the next double down is half as far.
            lowerGapHalf = m == 1L << 52 && biased > 1;
        }

        // The decimal digits of a finite a > 0, exactly, and the decimal
        // exponent of the first: m 2^e is m 5^-e / 10^-e when e < 0.
        static string ExactDigits(double a, out int exp10)
        {
            long m;
            int e;
            bool half;
            Decode(a, out m, out e, out half);
            string all = (e >= 0 ? new BigInteger(m) << e : new BigInteger(m) * BigInteger.Pow(5, -e))
                             .ToString(CultureInfo.InvariantCulture);
            exp10 = all.Length - 1 + Math.Min(e, 0);
            return all;
        }

        // The sign of digits x 10^(exp10 - its length + 1) - q 2^t.
        static int Compare(string digits, int exp10, BigInteger q, int t)
        {
            BigInteger l = BigInteger.Parse(digits, CultureInfo.InvariantCulture), r = q;
            int k = exp10 - (digits.Length - 1);
            if (k >= 0) l *= BigInteger.Pow(10, k); else r *= BigInteger.Pow(10, -k);
            if (t >= 0) r <<= t; else l <<= -t;
            return l.CompareTo(r);
        }

        // Whether the decimal reads back as a: it lies between the midpoints
        // to the doubles on either side (on one, a ties to even and wins
        // when its m is even).
        static bool ReadsBack(string digits, int exp10, double a)
        {
            long m;
            int e;
            bool half;
            Decode(a, out m, out e, out half);
            BigInteger four = new BigInteger(m) * 4;
            int above = Compare(digits, exp10, four + 2, e - 2);
            int below = Compare(digits, exp10, half ? four - 1 : four - 2, e - 2);
            bool even = (m & 1) == 0;
            return (above < 0 || (above == 0 && even)) && (below > 0 || (below == 0 && even));
        }

        // The exact digits cut to p significant ones and rounded: to nearest
        // (ties to even) when toward is 0, else up (1) or down (-1); the
        // exponent moves with a carry out of the first digit.
        static string Rounded(string all, int p, int toward, ref int exp10)
        {
            if (all.Length <= p) return all;
            char[] d = all.Substring(0, p).ToCharArray();
            string rest = all.Substring(p);
            bool exactCut = rest.TrimEnd('0').Length == 0;
            bool up = toward > 0 ? !exactCut
                    : toward < 0 ? false
                    : rest[0] > '5' || (rest[0] == '5' && (rest.Substring(1).TrimEnd('0').Length > 0 || (d[p - 1] - '0') % 2 == 1));
            if (!up) return new string(d);
            int i = p - 1;
            for (; i >= 0 && d[i] == '9'; --i) d[i] = '0';
            if (i >= 0) { ++d[i]; return new string(d); }
            ++exp10;
            return "1" + new string(d, 0, p - 1);
        }

        public static string ShortestText(double x)
        {
            if (double.IsNaN(x)) return "nan";
            if (double.IsInfinity(x)) return x > 0 ? "inf" : "-inf";
            string sign = (x < 0 || (x == 0 && 1 / x < 0)) ? "-" : "";
            double a = Math.Abs(x);
            string digits = "0";
            int exp = 0;
            if (a != 0)
            {
                int exact;
                string all = ExactDigits(a, out exact);
                for (int p = 1; p <= 17; ++p)
                {
                    exp = exact;
                    digits = Rounded(all, p, 0, ref exp);
                    if (ReadsBack(digits, exp, a)) break;
                    // The nearest text of p digits may miss a's interval
                    // where it is narrower below a than above: the next one
                    // the other way may not.
                    int upExp = exact, downExp = exact;
                    string up = Rounded(all, p, 1, ref upExp), down = Rounded(all, p, -1, ref downExp);
                    bool nearestWasUp = up == digits && upExp == exp;
                    string other = nearestWasUp ? down : up;
                    int otherExp = nearestWasUp ? downExp : upExp;
                    if (other != digits && ReadsBack(other, otherExp, a))
                    {
                        digits = other;
                        exp = otherExp;
                        break;
                    }
                }
                digits = digits.TrimEnd('0');
                if (digits.Length == 0) digits = "0";
            }
            int positionalBelow = Math.Max(15, digits.Length);
            if (exp < -4 || exp >= positionalBelow)
            {
                int absExp = Math.Abs(exp);
                return sign + digits.Substring(0, 1) + (digits.Length > 1 ? "." + digits.Substring(1) : "") +
                       "e" + (exp < 0 ? "-" : "+") + (absExp < 10 ? "0" : "") +
                       absExp.ToString(CultureInfo.InvariantCulture);
            }
            if (exp < 0) return sign + "0." + new string('0', -exp - 1) + digits;
            if (digits.Length <= exp + 1) return sign + digits + new string('0', exp + 1 - digits.Length);
            return sign + digits.Substring(0, exp + 1) + "." + digits.Substring(exp + 1);
        }
    }
}
