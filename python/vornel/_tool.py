"""The ``vornel`` command that a pip install puts on the venv's PATH: it
runs the native tool the package carries, with the same arguments, so that
exit code, standard output and standard error are the tool's own."""
from __future__ import annotations

import os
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
    if sys.stdout is not None:
        sys.stdout.flush()
    # The tool sets its own end for a reader that goes away (docs/cli.md),
    # whatever SIGPIPE disposition it inherits from Python.
    if os.name == "posix":
        os.execv(str(tool), [prog, *args])
    return subprocess.call([prog, *args], executable=str(tool))


def main() -> int:
    # Not from PATH: there, "vornel" may be this very command.
    return run("vornel", sys.argv[1:], search_path=False)


if __name__ == "__main__":
    sys.exit(main())
