"""Command line: ``python3 -m vornel SUBCOMMAND ...``, the ``vornel`` tool's
command line with the plots added.

    python3 -m vornel levels 1e6 1e5              # the tool's subcommands, as they are
    python3 -m vornel curve examples/water.json --json
    python3 -m vornel psf check out.psf
    python3 -m vornel plot examples/water.json -o curve.png
    python3 -m vornel demo-plots --out out/plots  # every examples/*.json
    python3 -m vornel examples                    # where the bundled tables are

``levels``, ``curve``, ``psf`` and ``demo`` (and anything else that is not
one of the Python subcommands) go to the native tool with the same
arguments, so that output, messages and exit codes are the tool's own. The
plots need numpy and matplotlib, which the tool does without; handing over
needs nothing but the standard library, so any Python serves for that.

A reader of standard output that goes away ends a display here as it ends
the tool's (docs/cli.md): at once, quietly, with the status so far.
"""
from __future__ import annotations

import argparse
import errno
import os
import re
import subprocess
import sys
from pathlib import Path

from . import _tool, _words
from . import _numpy_missing
from ._lib import LibraryNotFound, examples_dir, find_tool

PROG = "python3 -m vornel"

# name, arguments, what it does: the lines this command adds to the tool's
# help.
PYTHON_COMMANDS = (
    ("plot", "FILE [-o PNG] [--target N]", "Draw the refined curves of a flash table (matplotlib)"),
    ("demo-plots", "[--out DIR] [--examples DIR]", "Draw every bundled example (matplotlib)"),
    ("examples", "", "Print the paths of the bundled example tables"),
)


class StandardOutputLost(Exception):
    """A write to standard output that failed (its reader gone, a full
    device, a closed descriptor): not an error of the subcommand's input,
    which main() reports as such."""

    def __init__(self, cause: OSError):
        super().__init__(cause.strerror)
        self.errno = cause.errno
        self.strerror = cause.strerror


def say(text: str = "") -> None:
    """One line to standard output, written now."""
    if sys.stdout is None:  # descriptor 1 was closed at start
        raise StandardOutputLost(OSError(errno.EBADF, os.strerror(errno.EBADF)))
    try:
        print(text, file=sys.stdout, flush=True)
    except OSError as exc:
        raise StandardOutputLost(exc) from None


def complain(text: str) -> None:
    """One line to standard error; a standard error without a reader loses
    it and changes nothing else (the status stays the run's own)."""
    try:
        print(text, file=sys.stderr, flush=True)
    except (OSError, AttributeError):  # gone, or closed at start (None)
        pass


def _matplotlib_missing():
    """None when matplotlib imports, else what is missing, in one line."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return (f"the plots need matplotlib, which this Python ({sys.executable}) lacks: run "
                "/usr/bin/python3, for which Debian's python3-matplotlib installs it, or install "
                "matplotlib for this Python")
    return None


def cmd_plot(args) -> int:
    missing = _numpy_missing() or _matplotlib_missing()
    if missing:
        complain(f"{PROG} plot: {missing}")
        return 1
    from . import load_table, refine
    from .plot import plot_refinement
    table = load_table(args.table)
    result = refine(table) if args.target is None else refine(table, target=args.target)
    say(str(plot_refinement(result, args.output, title=table.name or None)))
    return 0


def cmd_demo_plots(args) -> int:
    # As the demo draws no plots where they cannot be drawn, and says so.
    missing = _numpy_missing() or _matplotlib_missing()
    if missing:
        complain(f"{PROG} demo-plots: no plots drawn: {missing}")
        return 0
    from . import load_table, refine
    from .plot import plot_refinement
    tables = sorted(Path(args.examples).glob("*.json"))
    if not tables:
        complain(f"{PROG} demo-plots: no *.json flash tables in {args.examples}")
        return 1
    # Like the tool's demo with its --out: the folder is made when missing.
    Path(args.out).mkdir(parents=True, exist_ok=True)
    for path in tables:
        table = load_table(path)
        say(str(plot_refinement(refine(table), Path(args.out) / f"{path.stem}.png",
                                title=table.name or path.stem)))
    return 0


def cmd_examples(args) -> int:
    d = examples_dir()
    tables = sorted(d.glob("*.json"))
    if not tables:
        complain(f"{PROG} examples: no bundled flash tables in {d}")
        return 1
    for path in tables:
        say(str(path))
    return 0


def _target(text: str) -> int:
    # As the tool reads --target: ASCII digits with an optional sign, a
    # 64-bit value, within the routine's range (0 to 24, as TARGET says); in
    # the tool's words.
    if not re.fullmatch(r"[+-]?[0-9]+", text):
        raise argparse.ArgumentTypeError(f"'{text}' {_words.OPTION_NOT_WHOLE}")
    n = int(text)
    if not -(1 << 63) <= n < (1 << 63):
        raise argparse.ArgumentTypeError(f"{text} {_words.OPTION_TOO_LARGE}")
    if not 0 <= n <= 24:
        raise argparse.ArgumentTypeError(f"{text}; {_words.TARGET}")
    return n


class _Parser(argparse.ArgumentParser):
    """A usage error as the tool gives it: the mistake, then the help of
    the subcommand it was made in."""

    def error(self, message):
        # An option at the end of the line without its value, in the
        # tool's words; the option by its long name, as the tool names it.
        message = re.sub(r"^argument (?:-\w/)?(--[\w-]+): expected one argument$",
                         rf"argument \1: {_words.OPTION_MISSING}", message)
        complain(f"{self.prog}: error: {message}")
        complain(_words.usage_hint(self.prog))
        sys.exit(2)


def _parser() -> argparse.ArgumentParser:
    p = _Parser(prog=PROG, add_help=False)
    sub = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    a = sub.add_parser("plot", prog=f"{PROG} plot",
                       help="draw the refined curves of a flash table into a PNG file")
    a.add_argument("table", metavar="FILE", help="flash table, JSON (see docs/cli.md)")
    a.add_argument("-o", "--output", metavar="PNG", default="curve.png",
                   help="PNG file, in a folder that exists (default curve.png)")
    a.add_argument("--target", metavar="N", type=_target, default=None,
                   help="points wanted per level, 0 to 24 (default: the file's)")
    a.set_defaults(func=cmd_plot)
    a = sub.add_parser("demo-plots", prog=f"{PROG} demo-plots", help="draw every bundled example")
    a.add_argument("--out", metavar="DIR", default="out",
                   help="folder of the PNG files, made when missing (default out)")
    a.add_argument("--examples", metavar="DIR", default=str(examples_dir()),
                   help="folder of the *.json tables (default: the bundled examples)")
    a.set_defaults(func=cmd_demo_plots)
    a = sub.add_parser("examples", prog=f"{PROG} examples",
                       help="print the paths of the bundled example tables")
    a.set_defaults(func=cmd_examples)
    p.commands = sub.choices  # each subcommand's own parser, by name
    return p


def _tool_help(tool: Path | None) -> str:
    """The tool's help, as this command's: its usage line names this
    command, the Python subcommands join its list, and its closing note
    (which points here) makes way for one about the tool."""
    extra = [f"  {name:<28}{what}" for name, _, what in PYTHON_COMMANDS]
    closing = ("levels, curve, psf and demo run the vornel tool with the same arguments\n"
               f"({PROG} SUBCOMMAND --help for each); the plots need numpy and matplotlib.")
    if tool is None:
        return "\n".join([f"Usage: {PROG} SUBCOMMAND", "", "Subcommands:", *extra, "",
                          "The vornel tool was not found: levels, curve, psf and demo are not "
                          "available."]) + "\n"
    res = subprocess.run([PROG, "--help"], executable=str(tool), capture_output=True, text=True)
    out = res.stdout.splitlines()
    # The tool's closing note follows the last blank line.
    while out and out[-1].strip():
        out.pop()
    while out and not out[-1].strip():
        out.pop()
    return "\n".join([*out, *extra, "", closing]) + "\n"


def _find_tool() -> Path | None:
    try:
        return find_tool()
    except LibraryNotFound:
        return None


def main(argv=None) -> int:
    argv = list(sys.argv[1:] if argv is None else argv)
    python_commands = {name for name, _, _ in PYTHON_COMMANDS}
    if argv[:1] in (["-h"], ["--help"]) and len(argv) > 1:
        # The help of the subcommand named after it, as the tool gives it.
        if argv[1] not in python_commands:
            return _tool.run(PROG, argv)
        argv = [argv[1], "-h"]
    elif argv in (["-h"], ["--help"]):
        say(_tool_help(_find_tool()).rstrip("\n"))
        return 0
    if argv[:1] == ["--version"]:
        from ._version import __version__
        say(f"vornel {__version__}")
        return 0
    if argv[:1] == ["refine"]:
        complain(f"{PROG}: 'refine' is now 'curve', the tool's own: {PROG} curve FILE "
                 "[--target N] [--json]")
        return 2
    if not argv or argv[0] not in python_commands:
        # Under this command's name, the tool's usage lines and the help its
        # errors point at read "python3 -m vornel ...". Without a
        # subcommand, the tool's usage error says so.
        return _tool.run(PROG, argv)
    p = _parser()
    args, extra = p.parse_known_args(argv)
    if extra:
        # Named by the subcommand they were given to, as the tool does.
        p.commands[args.command].error(f"unrecognized arguments: {' '.join(extra)}")
    try:
        return args.func(args)
    except (OSError, ValueError) as exc:
        complain(f"{PROG} {args.command}: {exc}")
        return 1


def _run() -> int:
    # Python ignores SIGPIPE: a write whose reader has gone raises
    # BrokenPipeError, and the display ends quietly with status 0 (every
    # error of a Python subcommand is reported, and its status returned,
    # before anything more is printed). Any other failure to write is a
    # failed run, with its reason.
    command = next((a for a in sys.argv[1:2] if a in {n for n, _, _ in PYTHON_COMMANDS}), None)
    where = f"{PROG} {command}" if command else PROG
    try:
        return main()
    except StandardOutputLost as exc:
        if exc.errno == errno.EPIPE:
            return _quiet(0)
        complain(f"{where}: standard output: write failed ({exc.strerror})")
        return _quiet(1)
    except BrokenPipeError:  # argparse's own help
        return _quiet(0)


def _quiet(code: int) -> int:
    # What is still buffered for standard output has no reader: the
    # interpreter's last flush must not report it.
    if sys.stdout is not None:
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        except (OSError, ValueError):
            pass
    return code


if __name__ == "__main__":
    sys.exit(_run())
