"""The property-file layout: the one table of it that the Python package
keeps, used by the writer's checks and by the reader.

A file is a sequence of blocks. A header block (kind 2 or 3) is a header
record (label and the 40-character stream name) and its data records; a
table block (kind 31 to 34) is a separator record of one blank and then
its groups, each group one to four data records under the code
``10 * kind + g`` with the continuation marks `` ABC``. A data record is
the four-character label and six fields of 14 characters.
"""
from __future__ import annotations

FIELD_WIDTH = 14
FIELDS_PER_RECORD = 6
LABEL_LENGTH = 4
RECORD_LENGTH = LABEL_LENGTH + FIELDS_PER_RECORD * FIELD_WIDTH   # 88
NAME_LENGTH = 40
HEADER_LENGTH = LABEL_LENGTH + NAME_LENGTH                        # 44
MAX_GROUP = 24                       # values per group
CONTINUATION = " ABC"                # marks of a group's records 1..4
SEPARATOR = " "                      # the record that opens a table block

UNDEFINED = 1.0e-20                  # the undefined marker
# The file shows a value as the undefined field above DEF_HIGH and strictly
# inside DEF_BAND_LOW..DEF_BAND_HIGH.
DEF_HIGH = 1.0e15
DEF_BAND_LOW = 1.0e-21
DEF_BAND_HIGH = 1.0e-19
SCALE = 0.001                        # what a scaled group is multiplied by

HEADER_KINDS = (2, 3)
HEADER_LABELS = {2: "201 ", 3: "301 "}
HEADER_CODES = {2: (202, 204, 205), 3: (302, 303)}
TABLE_KINDS = (31, 32, 33, 34)
TABLE_GROUPS = {31: 6, 32: 10, 33: 5, 34: 6}
# Groups (1-based) whose defined values the writer multiplies by SCALE.
SCALED_GROUPS = {31: (3, 5), 32: (2, 4, 5, 6), 33: (3, 5), 34: (3, 5)}


def group_code(kind: int, g: int) -> int:
    """Record code of group g (1-based) of a table kind: 311 .. 330, 341 .."""
    return 10 * kind + g


# Where a header block's values land: (0-based record, 0-based field) ->
# what the field shows. "count" is the block's count; an int is a 0-based
# VALS slot; ("scaled", i) is SCALE x VALS[i]; ("difference", i, j) is
# SCALE x (VALS[i] - VALS[j]). Every other field shows the undefined field,
# and VALS slots 4 and 8 of kind 2 (slots 1..9 of kind 3) are never shown.
HEADER_FIELDS = {
    2: {(0, 0): "count", (0, 1): 0, (0, 2): 5, (0, 3): 9,
        (1, 0): 3, (1, 1): 7, (1, 2): ("scaled", 2), (1, 3): ("difference", 2, 6),
        (2, 0): 1},
    3: {(0, 0): "count", (1, 0): ("scaled", 0)},
}
HEADER_VALUES = 10                   # VALS slots a header block reads
# Header fields that show a value multiplied by SCALE.
SCALED_HEADER_FIELDS = {k: tuple(pos for pos, what in sorted(fields.items())
                                 if isinstance(what, tuple))
                        for k, fields in HEADER_FIELDS.items()}
