"""The ``vornel`` command that a pip install puts on the venv's PATH: it
runs the native tool the package carries, with the same arguments, so that
exit code, standard output and standard error are the tool's own."""
from __future__ import annotations

import os
import signal
import sys

from ._lib import LibraryNotFound, find_tool


def main() -> int:
    try:
        # Not from PATH: there, "vornel" may be this very command.
        tool = find_tool(search_path=False)
    except LibraryNotFound as exc:
        print(f"vornel: {exc}", file=sys.stderr)
        return 2
    # Python ignores SIGPIPE and an exec'd program keeps that: the tool would
    # then report a write to a closed pipe (| head) as a failure.
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # As "vornel", the name this command has, in the tool's usage lines.
    os.execv(str(tool), ["vornel", *sys.argv[1:]])
    return 2  # not reached


if __name__ == "__main__":
    sys.exit(main())
