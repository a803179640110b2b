// Words.cs -- the sentences that state the library's limits: the binding's
// copy of include/vornel/words.hpp, which the C++ layer, the tool and the
// Python package use. The .NET suite holds the two equal, key by key. A
// refusal is "PLACE: VALUE; SENTENCE", with levels, rows and points counted
// from 1; "{n}" (or "{lo}", "{hi}", "{kind}", "{groups}", "{values}") stands
// where a number of the input goes.
using System.Collections.Generic;
using System.Globalization;

namespace Vornel
{
    public static class Words
    {
        public const string Pressure = "a pressure must be a finite number (below 0.1 = not supplied)";
        public const string Fixed = "a fixed count is 1 to 5";
        public const string FixedZero = " (0 = chosen by the spread)";
        public const string AtMost = "an upper limit is 1 to 5";
        public const string ZeroNone = " (0 = none)";
        public const string LevelsRepeat = "a double cannot hold the step between two levels at this size: they would repeat one another";
        public const string Target = "the points wanted per level are 0 to 24";
        public const string PhaseClass = "a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew or 5 vapour";
        public const string Window = "a window temperature must be a finite number (above 1e30 = not supplied)";
        public const string Levels = "the routine takes at most 5 levels";
        public const string Points = "a level holds at most 24 points";
        public const string Rows = "a row of this level is 1 to {n}";
        public const string NoRows = "the level has no points";
        public const string NameLength = "a stream name holds at most 40 characters";
        public const string NameAscii = "a stream name takes printable ASCII only";
        public const string Unit = "output units are 0 to 99";
        public const string FirstUnit = "the first unit to claim is 0 to 99";
        public const string Group = "a table group holds 0 to 24 values";
        public const string HeaderValues = "a header block takes at most 10 values";
        public const string Kind = "a block kind is 2 or 3 (headers) or 31 to 34 (tables)";
        public const string TableKind = "a table block kind is 31 to 34";
        public const string TableValues = "kind {kind} takes {groups} groups of n = {n}, that is {values}";
        public const string TableGroups = "kind {kind} takes {groups} groups";
        public const string SameLength = "the groups of a table block hold the same number of values";
        public const string UndefinedField = "the file shows values above 1e15 and inside 1e-21..1e-19 as the undefined field";
        public const string UndefinedCount = "the file shows values above 1e15 as the undefined field";
        public const string UndefinedGroup2 = "group 2 decides which positions every group shows, and with none defined each group would be shown shifted by one position";
        public const string UnitTaken = "a writer needs a unit of its own";
        public const string NoFreeUnit = "every unit from {n} to 99 is connected";
        public const string WholeNumber = "must be a whole number";
        public const string NumberOrNull = "must be a number or null";
        public const string OutOfRange = "out of range";
        public const string WholeRange = "a whole number here is {lo} to {hi}";
        // The command line's (the vornel tool and python3 -m vornel).
        public const string OptionNotWhole = "is not a whole number";
        public const string OptionTooLarge = "is too large";
        public const string OptionMissing = "the value is missing";
        public const string UsageHint = "run '{command} --help' for the usage";
        public const string TwoNumbers = "must be a list of two numbers";
        public const string TwoPhaseClasses = "must be a list of two phase classes (1 liquid .. 5 vapour)";
        public const string PointRow = "must be a list of 4 numbers [temperature, enthalpy, vapour fraction, second fraction]";
        public const string JsonNul = "a NUL byte, which JSON text never holds";
        public const string JsonStart = "cannot start JSON text";
        public const string FlashTableSize = "a flash table is at most 1048576 bytes (1 MiB) of JSON";
        public const string BlockListSize = "a block list is at most 16777216 bytes (16 MiB) of JSON";
        public const string JsonDepth = "lists and objects nest at most 32 deep here";
        public const string CloseRows = "screened as near the bubble or dew point: within {dt} K and {dh} in enthalpy of it, the closeness thresholds that a window {span} K wide sets";
        public const string RepeatedRows = "repeat one another exactly: the routine takes each as a row of its own";
        public const string WideWindow = "the window is more than 10 times as wide as the table's temperatures, {lo} to {hi} K: the closeness thresholds it sets measure the rows by the window, not by the data";
        public const string BubbleAboveDew = "the bubble row {b} lies above the dew row {d} in enthalpy: in enthalpy order the curve meets the dew point first, and its classes run from dew point to bubble point";
        public const string NoLevels = "the table has no levels: what the status codes say of every level, they say of none";
        public const string NoPoints = "the routine returns no point for this level: what the status codes say of it rests on its input rows alone";
        // What each status code of a refinement says (Describe.Of).
        public const string PhaseChangeNone = "no level shows a phase change";
        public const string PhaseChangeEvery = "every level shows a phase change";
        public const string PhaseChangeSome = "some levels show a phase change, others do not";
        public const string SecondFractionNone = "no level has a second fraction above 1e-6 kg/kg";
        public const string SecondFractionEvery = "every level has a second fraction above 1e-6 kg/kg";
        public const string SecondFractionSome = "some levels have a second fraction above 1e-6 kg/kg, others do not";
        public const string SizePartial = "at least one input row has a second fraction above 0.005 kg/kg, but not every level has one above 1e-6 kg/kg";
        public const string SizeSignificant = "at least one input row has a second fraction above 0.005 kg/kg, and every level has one above 1e-6 kg/kg";
        public const string SizeNegligible = "no input row has a second fraction above 0.005 kg/kg";

        // Every sentence by its key, as words.hpp names them.
        public static readonly IDictionary<string, string> Table = new Dictionary<string, string> {
            { "pressure", Pressure },
            { "fixed", Fixed },
            { "fixed_zero", FixedZero },
            { "at_most", AtMost },
            { "zero_none", ZeroNone },
            { "levels_repeat", LevelsRepeat },
            { "target", Target },
            { "phase_class", PhaseClass },
            { "window", Window },
            { "levels", Levels },
            { "points", Points },
            { "rows", Rows },
            { "no_rows", NoRows },
            { "name_length", NameLength },
            { "name_ascii", NameAscii },
            { "unit", Unit },
            { "first_unit", FirstUnit },
            { "group", Group },
            { "header_values", HeaderValues },
            { "kind", Kind },
            { "table_kind", TableKind },
            { "table_values", TableValues },
            { "table_groups", TableGroups },
            { "same_length", SameLength },
            { "undefined_field", UndefinedField },
            { "undefined_count", UndefinedCount },
            { "undefined_group_2", UndefinedGroup2 },
            { "unit_taken", UnitTaken },
            { "no_free_unit", NoFreeUnit },
            { "whole_number", WholeNumber },
            { "number_or_null", NumberOrNull },
            { "out_of_range", OutOfRange },
            { "whole_range", WholeRange },
            { "option_not_whole", OptionNotWhole },
            { "option_too_large", OptionTooLarge },
            { "option_missing", OptionMissing },
            { "usage_hint", UsageHint },
            { "two_numbers", TwoNumbers },
            { "two_phase_classes", TwoPhaseClasses },
            { "point_row", PointRow },
            { "json_nul", JsonNul },
            { "json_start", JsonStart },
            { "flash_table_size", FlashTableSize },
            { "block_list_size", BlockListSize },
            { "json_depth", JsonDepth },
            { "close_rows", CloseRows },
            { "repeated_rows", RepeatedRows },
            { "wide_window", WideWindow },
            { "bubble_above_dew", BubbleAboveDew },
            { "no_levels", NoLevels },
            { "no_points", NoPoints },
            { "phase_change_none", PhaseChangeNone },
            { "phase_change_every", PhaseChangeEvery },
            { "phase_change_some", PhaseChangeSome },
            { "second_fraction_none", SecondFractionNone },
            { "second_fraction_every", SecondFractionEvery },
            { "second_fraction_some", SecondFractionSome },
            { "size_partial", SizePartial },
            { "size_significant", SizeSignificant },
            { "size_negligible", SizeNegligible },
        };

        // The sentence with its placeholder (by default "{n}") replaced by n.
        public static string Fill(string sentence, long n, string slot = "{n}")
        {
            int at = sentence.IndexOf(slot, System.StringComparison.Ordinal);
            if (at < 0) return sentence;
            return sentence.Substring(0, at) + n.ToString(CultureInfo.InvariantCulture) +
                   sentence.Substring(at + slot.Length);
        }

        // The sentence with its placeholder replaced by a text (a number as
        // the messages show it, PsfLayout.ShortestText).
        public static string FillText(string sentence, string slot, string text)
        {
            int at = sentence.IndexOf(slot, System.StringComparison.Ordinal);
            if (at < 0) return sentence;
            return sentence.Substring(0, at) + text + sentence.Substring(at + slot.Length);
        }

        // The values a table block of the kind takes: groups of n.
        public static string TableValuesOf(long kind, long groups, long n)
        {
            return Fill(Fill(Fill(Fill(TableValues, kind, "{kind}"), groups, "{groups}"), n), groups * n, "{values}");
        }

        // The sentence for the bubble or dew row of a level of npts points,
        // where 0 means none.
        public static string RowOf(long npts)
        {
            return (npts == 0 ? NoRows : Fill(Rows, npts)) + ZeroNone;
        }
    }
}
