"""The sentences that state the library's limits: the package's copy of the
installed C++ table ``vornel/words.hpp``, which the C++ layer and the
``vornel`` tool use (a test holds the two equal). A refusal is "PLACE: what
was given; SENTENCE", with levels, rows and points counted from 1; "{n}",
"{lo}" and "{hi}" stand where a number of the input goes.
"""
from __future__ import annotations

WORDS = {
    "pressure": "a pressure must be a finite number (below 0.1 = not supplied)",
    "fixed": "a fixed count is 1 to 5",
    "fixed_zero": " (0 = chosen by the spread)",
    "at_most": "an upper limit is 1 to 5",
    "zero_none": " (0 = none)",
    "levels_repeat": "a double cannot hold the step between two levels at this size: they "
                     "would repeat one another",
    "target": "the points wanted per level are 0 to 24",
    "phase_class": "a phase class is 1 liquid, 2 bubble, 3 two-phase, 4 dew or 5 vapour",
    "window": "a window temperature must be a finite number (above 1e30 = not supplied)",
    "levels": "the routine takes at most 5 levels",
    "points": "a level holds at most 24 points",
    "rows": "a row of this level is 1 to {n}",
    "no_rows": "the level has no points",
    "name_length": "a stream name holds at most 40 characters",
    "name_ascii": "a stream name takes printable ASCII only",
    "unit": "output units are 0 to 99",
    "first_unit": "the first unit to claim is 0 to 99",
    "group": "a table group holds 0 to 24 values",
    "header_values": "a header block takes at most 10 values",
    "kind": "a block kind is 2 or 3 (headers) or 31 to 34 (tables)",
    "table_kind": "a table block kind is 31 to 34",
    "table_values": "kind {kind} takes {groups} groups of n = {n}, that is {values}",
    "table_groups": "kind {kind} takes {groups} groups",
    "same_length": "the groups of a table block hold the same number of values",
    "undefined_field": "the file shows values above 1e15 and inside 1e-21..1e-19 as the "
                       "undefined field",
    "undefined_count": "the file shows values above 1e15 as the undefined field",
    "undefined_group_2": "group 2 decides which positions every group shows, and with none "
                         "defined each group would be shown shifted by one position",
    "unit_taken": "a writer needs a unit of its own",
    "no_free_unit": "every unit from {n} to 99 is connected",
    "whole_number": "must be a whole number",
    "number_or_null": "must be a number or null",
    "out_of_range": "out of range",
    "whole_range": "a whole number here is {lo} to {hi}",
    # The command line's, the tool's and python -m vornel's alike.
    "option_not_whole": "is not a whole number",
    "option_too_large": "is too large",
    "option_missing": "the value is missing",
    "usage_hint": "run '{command} --help' for the usage",
    "two_numbers": "must be a list of two numbers",
    "two_phase_classes": "must be a list of two phase classes (1 liquid .. 5 vapour)",
    "point_row": "must be a list of 4 numbers [temperature, enthalpy, vapour fraction, "
                 "second fraction]",
    "json_nul": "a NUL byte, which JSON text never holds",
    "json_start": "cannot start JSON text",
    "flash_table_size": "a flash table is at most 1048576 bytes (1 MiB) of JSON",
    "block_list_size": "a block list is at most 16777216 bytes (16 MiB) of JSON",
    "json_depth": "lists and objects nest at most 32 deep here",
    "close_rows": "screened as near the bubble or dew point: within {dt} K and {dh} in "
                  "enthalpy of it, the closeness thresholds that a window {span} K wide sets",
    "repeated_rows": "repeat one another exactly: the routine takes each as a row of its own",
    "wide_window": "the window is more than 10 times as wide as the table's temperatures, "
                   "{lo} to {hi} K: the closeness thresholds it sets measure the rows by the "
                   "window, not by the data",
    "bubble_above_dew": "the bubble row {b} lies above the dew row {d} in enthalpy: in "
                        "enthalpy order the curve meets the dew point first, and its classes "
                        "run from dew point to bubble point",
    "no_levels": "the table has no levels: what the status codes say of every level, they "
                 "say of none",
    "no_points": "the routine returns no point for this level: what the status codes say of "
                 "it rests on its input rows alone",
    # What each status code of a refinement says (curve.Status.meanings).
    "phase_change_none": "no level shows a phase change",
    "phase_change_every": "every level shows a phase change",
    "phase_change_some": "some levels show a phase change, others do not",
    "second_fraction_none": "no level has a second fraction above 1e-6 kg/kg",
    "second_fraction_every": "every level has a second fraction above 1e-6 kg/kg",
    "second_fraction_some": "some levels have a second fraction above 1e-6 kg/kg, others do not",
    "size_partial": "at least one input row has a second fraction above 0.005 kg/kg, but not "
                   "every level has one above 1e-6 kg/kg",
    "size_significant": "at least one input row has a second fraction above 0.005 kg/kg, and "
                       "every level has one above 1e-6 kg/kg",
    "size_negligible": "no input row has a second fraction above 0.005 kg/kg",
}

PRESSURE = WORDS["pressure"]
FIXED = WORDS["fixed"]
AT_MOST = WORDS["at_most"]
LEVELS_REPEAT = WORDS["levels_repeat"]
TARGET = WORDS["target"]
PHASE_CLASS = WORDS["phase_class"]
WINDOW = WORDS["window"]
LEVELS = WORDS["levels"]
POINTS = WORDS["points"]
NAME_LENGTH = WORDS["name_length"]
NAME_ASCII = WORDS["name_ascii"]
WHOLE_NUMBER = WORDS["whole_number"]
NUMBER_OR_NULL = WORDS["number_or_null"]
OUT_OF_RANGE = WORDS["out_of_range"]
OPTION_NOT_WHOLE = WORDS["option_not_whole"]
OPTION_TOO_LARGE = WORDS["option_too_large"]
OPTION_MISSING = WORDS["option_missing"]
UNIT = WORDS["unit"]
GROUP = WORDS["group"]
HEADER_VALUES = WORDS["header_values"]
KIND = WORDS["kind"]
TABLE_KIND = WORDS["table_kind"]
SAME_LENGTH = WORDS["same_length"]
UNDEFINED_FIELD = WORDS["undefined_field"]
UNDEFINED_COUNT = WORDS["undefined_count"]
UNDEFINED_GROUP_2 = WORDS["undefined_group_2"]
UNIT_TAKEN = WORDS["unit_taken"]
TWO_NUMBERS = WORDS["two_numbers"]
TWO_PHASE_CLASSES = WORDS["two_phase_classes"]
POINT_ROW = WORDS["point_row"]
JSON_NUL = WORDS["json_nul"]
JSON_START = WORDS["json_start"]
FLASH_TABLE_SIZE = WORDS["flash_table_size"]
JSON_DEPTH = WORDS["json_depth"]


def rows(n: int, zero_none: bool = True) -> str:
    """The bubble and dew rows of a level of ``n`` points; ``zero_none``
    where a row of 0 means none (the JSON format), not where rows are
    indices and None means none."""
    text = WORDS["rows"].replace("{n}", str(n)) if n else WORDS["no_rows"]
    return text + WORDS["zero_none"] if zero_none else text


def whole_range(lo: int, hi: int) -> str:
    return WORDS["whole_range"].replace("{lo}", str(lo)).replace("{hi}", str(hi))


def usage_hint(command: str) -> str:
    """The line after a usage error: where the help of ``command`` is."""
    return WORDS["usage_hint"].replace("{command}", command)


def fill(key: str, **numbers: int) -> str:
    """The sentence ``key`` with each "{name}" replaced by its number."""
    text = WORDS[key]
    for name, n in numbers.items():
        text = text.replace("{" + name + "}", str(n))
    return text
