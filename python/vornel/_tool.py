"""The ``vornel`` command that a pip install puts on the venv's PATH: it
runs the native tool the package carries, with the same arguments, so that
exit code, standard output and standard error are the tool's own."""
from __future__ import annotations

import os
import signal
import subprocess
import sys
from typing import Sequence

from ._lib import LibraryNotFound, find_tool


def run(prog: str, args: Sequence[str], search_path: bool = True) -> int:
    """Runs the native tool under the name ``prog``, in place of this
    process where the system allows it: the exit code, the streams and the
    end on a closed pipe are the tool's own, and its usage lines and the
    help its errors point at name ``prog``."""
    try:
        tool = find_tool(search_path=search_path)
    except LibraryNotFound as exc:
        print(f"{prog}: {exc}", file=sys.stderr)
        return 2
    sys.stdout.flush()
    # Python ignores SIGPIPE and an exec'd program keeps that: the tool would
    # then report a write to a closed pipe (| head) as a failure.
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if os.name == "posix":
        os.execv(str(tool), [prog, *args])
    return subprocess.call([prog, *args], executable=str(tool))


def main() -> int:
    # Not from PATH: there, "vornel" may be this very command.
    return run("vornel", sys.argv[1:], search_path=False)


if __name__ == "__main__":
    sys.exit(main())
