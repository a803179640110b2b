"""The library against the model of oracle.py on tables drawn next to every
threshold (boundaries.py), bit for bit: VORNEL_DIFF_TABLES curve tables and
as many pressure-level cases (20000 by default; the mutation runner asks
for fewer, `make check-long` for a million)."""
import os

import boundaries
from vornel import raw


def test_library_agrees_with_the_model_next_to_every_threshold():
    count = int(os.environ.get("VORNEL_DIFF_TABLES", "20000"))
    bad, _ = boundaries.compare(raw, 20261220, count)
    assert not bad, "\n".join(repr(b) for b in bad[:5])
