// words.hpp -- the sentences that state the library's limits and what its
// status codes and notes say, once.
//
// Every layer refuses an input beyond a limit with the same sentence: the C++
// layer (vornel.hpp), the vornel tool, and the Python package, whose copy in
// vornel/_words.py is checked against this table. A message is
//
//   PLACE: VALUE; SENTENCE            "level 2, bubble: 7; a row of this level is 1 to 6 (0 = none)"
//
// with levels, rows and points counted from 1. A sentence that depends on the
// input holds "{n}" (or "{lo}" and "{hi}") where the number goes: fill() puts
// it in.
//
// C++17 or later, no library beyond the standard one.
#ifndef VORNEL_WORDS_HPP
#define VORNEL_WORDS_HPP

#include <vornel/units.h>
#include <vornel/vornel.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel::words {

// The sentences state the numbers of vornel.h; one that moves moves here too.
static_assert(VORNEL_MAX_LEVELS == 5 && VORNEL_MAX_POINTS == 24 && VORNEL_NAME_LENGTH == 40 &&
                  VORNEL_UNIT_COUNT == 100 && VORNEL_LIQUID == 1 && VORNEL_VAPOUR == 5,
              "a limit changed: change the sentence that states it");

// ---------------------------------------------------------------- levels
inline constexpr std::string_view pressure =
    "a pressure must be a finite number (below 0.1 = not supplied)";
// Where a layer takes 0 for "not given", the words for 0 follow the
// sentence: fixed_zero after `fixed`, zero_none after `at_most` and `rows`.
inline constexpr std::string_view fixed = "a fixed count is 1 to 5";
inline constexpr std::string_view fixed_zero = " (0 = chosen by the spread)";
inline constexpr std::string_view at_most = "an upper limit is 1 to 5";
inline constexpr std::string_view zero_none = " (0 = none)";
// After "levels: 1e+300 twice; ": two levels that no double tells apart.
inline constexpr std::string_view levels_repeat =
    "a double cannot hold the step between two levels at this size: they would repeat one another";

// ---------------------------------------------------------------- curves
inline constexpr std::string_view target = "the points wanted per level are 0 to 24";
inline constexpr std::string_view phase_class =
    "a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew or 5 vapour";
inline constexpr std::string_view window =
    "a window temperature must be a finite number (above 1e30 = not supplied)";
inline constexpr std::string_view levels = "the routine takes at most 5 levels";
inline constexpr std::string_view points = "a level holds at most 24 points";
// The bubble and dew rows of a level of n points.
inline constexpr std::string_view rows = "a row of this level is 1 to {n}";
inline constexpr std::string_view no_rows = "the level has no points";

// ---------------------------------------------------------------- the writer
inline constexpr std::string_view name_length = "a stream name holds at most 40 characters";
inline constexpr std::string_view name_ascii = "a stream name takes printable ASCII only";
inline constexpr std::string_view unit = "output units are 0 to 99";
inline constexpr std::string_view first_unit = "the first unit to claim is 0 to 99";
inline constexpr std::string_view group = "a table group holds 0 to 24 values";
inline constexpr std::string_view header_values = "a header block takes at most 10 values";
inline constexpr std::string_view kind = "a block kind is 2 or 3 (headers) or 31 to 34 (tables)";
inline constexpr std::string_view table_kind = "a table block kind is 31 to 34";
// The values a table block of a kind and n takes, and the groups it has.
inline constexpr std::string_view table_values =
    "kind {kind} takes {groups} groups of n = {n}, that is {values}";
inline constexpr std::string_view table_groups = "kind {kind} takes {groups} groups";
inline constexpr std::string_view same_length =
    "the groups of a table block hold the same number of values";
// After "VALUE would be shown as undefined: ".
inline constexpr std::string_view undefined_field =
    "the file shows values above 1e15 and inside 1e-21..1e-19 as the undefined field";
inline constexpr std::string_view undefined_count =
    "the file shows values above 1e15 as the undefined field";
// After "group 2: none of its N values is defined; ".
inline constexpr std::string_view undefined_group_2 =
    "group 2 decides which positions every group shows, and with none defined each group "
    "would be shown shifted by one position";
inline constexpr std::string_view unit_taken = "a writer needs a unit of its own";
inline constexpr std::string_view no_free_unit = "every unit from {n} to 99 is connected";

// ---------------------------------------------------------------- numbers read from text
// After the field's name: "\"target\" must be a whole number, got 2.5".
inline constexpr std::string_view whole_number = "must be a whole number";
inline constexpr std::string_view number_or_null = "must be a number or null";
// After the value: "\"target\" is 1e+300, out of range; the points wanted ...".
inline constexpr std::string_view out_of_range = "out of range";
// What follows "is VALUE" when a field has no limit sentence of its own.
inline constexpr std::string_view whole_range = "a whole number here is {lo} to {hi}";

// ---------------------------------------------------------------- the command line
// The vornel tool and `python3 -m vornel` refuse an option's value in these
// words, after "--target: ": "'2.5' is not a whole number",
// "99999999999999999999 is too large" (beyond 64 bits).
inline constexpr std::string_view option_not_whole = "is not a whole number";
inline constexpr std::string_view option_too_large = "is too large";
// After the option's name: "--target: the value is missing".
inline constexpr std::string_view option_missing = "the value is missing";
// The line after a usage error, with the command whose help it points at.
inline constexpr std::string_view usage_hint = "run '{command} --help' for the usage";

// ---------------------------------------------------------------- the shape of a flash table
// After the field's name, and before ", got WHAT" where the readers say what
// came instead: "\"window\" must be a list of two numbers, got a list of 3".
inline constexpr std::string_view two_numbers = "must be a list of two numbers";
inline constexpr std::string_view two_phase_classes =
    "must be a list of two phase classes (1 liquid .. 5 vapour)";
// After "level 1, point 2: ".
inline constexpr std::string_view point_row =
    "must be a list of 4 numbers [temperature, enthalpy, vapour fraction, second fraction]";

// ---------------------------------------------------------------- JSON input
// The readers of the tool and of the Python package take JSON in bounded
// memory: a NUL byte, a first byte that cannot start the object they read,
// nesting deeper than a flash table or a block list has room for, or a
// document beyond the size limit is refused at the byte that shows it, after
// "FILE: line L, column C: ".
inline constexpr std::string_view json_nul = "a NUL byte, which JSON text never holds";
inline constexpr std::string_view json_start = "cannot start JSON text";
// After "byte N; ": the document would be larger than its reader's limit.
inline constexpr std::string_view flash_table_size =
    "a flash table is at most 1048576 bytes (1 MiB) of JSON";
inline constexpr std::string_view block_list_size =
    "a block list is at most 16777216 bytes (16 MiB) of JSON";
// After "a list opened N deep; ".
inline constexpr std::string_view json_depth = "lists and objects nest at most 32 deep here";

// ---------------------------------------------------------------- notes on a refinement
// The routine's output stands as it is; where the table or the window would
// mislead a reader of it, the layers add a note in these words, after
// "level K: " for a note on one level. After "rows 3, 4 " (or "row 3 "):
inline constexpr std::string_view close_rows =
    "screened as near the bubble or dew point: within {dt} K and {dh} in enthalpy of it, "
    "the closeness thresholds that a window {span} K wide sets";
inline constexpr std::string_view repeated_rows =
    "repeat one another exactly: the routine takes each as a row of its own";
// A note on the whole table.
inline constexpr std::string_view wide_window =
    "the window is more than 10 times as wide as the table's temperatures, {lo} to {hi} K: "
    "the closeness thresholds it sets measure the rows by the window, not by the data";
inline constexpr std::string_view bubble_above_dew =
    "the bubble row {b} lies above the dew row {d} in enthalpy: in enthalpy order the curve "
    "meets the dew point first, and its classes run from dew point to bubble point";
inline constexpr std::string_view no_levels =
    "the table has no levels: what the status codes say of every level, they say of none";
inline constexpr std::string_view no_points =
    "the routine returns no point for this level: what the status codes say of it rests on "
    "its input rows alone";

// ---------------------------------------------------------------- the status codes
// What each status code of a refinement says, as describe() gives it and the
// tool prints it (and gives as "meaning" in its JSON). The second fraction is
// a mass fraction, kg/kg; the routine tests it in every input row of every
// level, screened or not: above 1e-6 kg/kg a level has one, and the largest
// above 1e-6 kg/kg decides the size against 0.005 kg/kg.
inline constexpr std::string_view phase_change_none = "no level shows a phase change";
inline constexpr std::string_view phase_change_every = "every level shows a phase change";
inline constexpr std::string_view phase_change_some =
    "some levels show a phase change, others do not";
inline constexpr std::string_view second_fraction_none =
    "no level has a second fraction above 1e-6 kg/kg";
inline constexpr std::string_view second_fraction_every =
    "every level has a second fraction above 1e-6 kg/kg";
inline constexpr std::string_view second_fraction_some =
    "some levels have a second fraction above 1e-6 kg/kg, others do not";
inline constexpr std::string_view size_partial =
    "at least one input row has a second fraction above 0.005 kg/kg, but not every level "
    "has one above 1e-6 kg/kg";
inline constexpr std::string_view size_significant =
    "at least one input row has a second fraction above 0.005 kg/kg, and every level has "
    "one above 1e-6 kg/kg";
inline constexpr std::string_view size_negligible =
    "no input row has a second fraction above 0.005 kg/kg";

struct entry {
  std::string_view key;
  std::string_view text;
};

// Every sentence by its key, as the Python copy names them.
inline constexpr entry table[] = {
    {"pressure", pressure},         {"fixed", fixed},
    {"fixed_zero", fixed_zero},     {"at_most", at_most},
    {"zero_none", zero_none},       {"levels_repeat", levels_repeat},
    {"target", target},
    {"phase_class", phase_class},   {"window", window},
    {"levels", levels},             {"points", points},
    {"rows", rows},                 {"no_rows", no_rows},
    {"name_length", name_length},
    {"name_ascii", name_ascii},     {"unit", unit},
    {"first_unit", first_unit},     {"group", group},
    {"header_values", header_values}, {"kind", kind},
    {"table_kind", table_kind},     {"table_values", table_values},
    {"table_groups", table_groups}, {"same_length", same_length},
    {"undefined_field", undefined_field}, {"undefined_count", undefined_count},
    {"undefined_group_2", undefined_group_2}, {"unit_taken", unit_taken},
    {"no_free_unit", no_free_unit},
    {"whole_number", whole_number}, {"number_or_null", number_or_null},
    {"out_of_range", out_of_range}, {"whole_range", whole_range},
    {"option_not_whole", option_not_whole}, {"option_too_large", option_too_large},
    {"option_missing", option_missing}, {"usage_hint", usage_hint},
    {"two_numbers", two_numbers}, {"two_phase_classes", two_phase_classes},
    {"point_row", point_row},
    {"json_nul", json_nul},         {"json_start", json_start},
    {"flash_table_size", flash_table_size}, {"block_list_size", block_list_size},
    {"json_depth", json_depth},
    {"close_rows", close_rows},     {"repeated_rows", repeated_rows},
    {"wide_window", wide_window},   {"bubble_above_dew", bubble_above_dew},
    {"no_levels", no_levels},       {"no_points", no_points},
    {"phase_change_none", phase_change_none}, {"phase_change_every", phase_change_every},
    {"phase_change_some", phase_change_some},
    {"second_fraction_none", second_fraction_none},
    {"second_fraction_every", second_fraction_every},
    {"second_fraction_some", second_fraction_some},
    {"size_partial", size_partial}, {"size_significant", size_significant},
    {"size_negligible", size_negligible},
};

// The sentence with its placeholder (by default "{n}") replaced by n.
inline std::string fill(std::string_view sentence, std::int64_t n, std::string_view slot = "{n}") {
  std::string out(sentence);
  const std::size_t at = out.find(slot);
  if (at != std::string::npos) out.replace(at, slot.size(), std::to_string(n));
  return out;
}

// The sentence with its placeholder replaced by a text (a number as the
// messages show it).
inline std::string fill_text(std::string_view sentence, std::string_view slot, std::string_view text) {
  std::string out(sentence);
  const std::size_t at = out.find(slot);
  if (at != std::string::npos) out.replace(at, slot.size(), text);
  return out;
}

// The values a table block of the kind takes: groups of n.
inline std::string table_values_of(std::int64_t block_kind, std::int64_t group_count,
                                   std::int64_t n) {
  return fill(fill(fill(fill(table_values, block_kind, "{kind}"), group_count, "{groups}"), n, "{n}"),
              group_count * n, "{values}");
}

// The sentence for the bubble or dew row of a level of npts points, where 0
// means none.
inline std::string row_of(std::int64_t npts) {
  return (npts == 0 ? std::string(no_rows) : fill(rows, npts)) + std::string(zero_none);
}

}  // namespace vornel::words

#endif  // VORNEL_WORDS_HPP
