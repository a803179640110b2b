"""Command line: ``python3 -m vornel plot|demo-plots|refine|examples``.

    python3 -m vornel plot examples/water.json -o curve.png
    python3 -m vornel demo-plots --out out/       # every examples/*.json
    python3 -m vornel refine examples/water.json  # the refined temperatures
    python3 -m vornel examples                    # where the bundled tables are
    python3 -m vornel --version

Levels and input rows are numbered from 1, as in the JSON tables and in
the ``vornel`` tool's output.
"""
from __future__ import annotations

import argparse
import sys
from pathlib import Path

from ._lib import examples_dir


def _have_matplotlib() -> bool:
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def cmd_plot(args) -> int:
    from . import load_table, refine
    from .plot import plot_refinement
    table = load_table(args.table)
    out = plot_refinement(refine(table), args.output, title=table.name or None)
    print(out)
    return 0


def cmd_demo_plots(args) -> int:
    if not _have_matplotlib():
        print("demo-plots: matplotlib is not installed, no plots drawn", file=sys.stderr)
        return 0
    from . import load_table, refine
    from .plot import plot_refinement
    tables = sorted(Path(args.examples).glob("*.json"))
    if not tables:
        print(f"demo-plots: no *.json flash tables in {args.examples}", file=sys.stderr)
        return 1
    for path in tables:
        table = load_table(path)
        out = plot_refinement(refine(table), Path(args.out) / f"{path.stem}.png",
                              title=table.name or path.stem)
        print(out)
    return 0


def cmd_refine(args) -> int:
    from . import load_table, refine
    r = refine(load_table(args.table))
    s = r.status
    print(f"status: phase change {s.phase_change.name.lower()}, second fraction "
          f"{s.second_fraction.name.lower()} ({s.second_size.name.lower()}), codes {s.codes}")
    for k, lev in enumerate(r.levels, start=1):
        print(f"level {k}: {len(lev)} points")
        for t, src, cls, org in zip(lev.temperature, lev.source, lev.phase, lev.origin):
            where = f"input row {src + 1}" if src is not None else org.value
            print(f"  {t:14.6f}  {cls.name.lower():9s}  {where}")
    return 0


def cmd_examples(args) -> int:
    d = examples_dir()
    tables = sorted(d.glob("*.json"))
    if not tables:
        print(f"examples: no bundled flash tables in {d}", file=sys.stderr)
        return 1
    for path in tables:
        print(path)
    return 0


def main(argv=None) -> int:
    from ._version import __version__
    p = argparse.ArgumentParser(prog="python3 -m vornel")
    p.add_argument("--version", action="version", version=f"vornel {__version__}")
    sub = p.add_subparsers(dest="command", required=True)
    a = sub.add_parser("plot", help="draw the refined curve of a flash table (PNG)")
    a.add_argument("table", help="flash table, JSON")
    a.add_argument("-o", "--output", default="curve.png", help="PNG file (default curve.png)")
    a.set_defaults(func=cmd_plot)
    a = sub.add_parser("demo-plots", help="draw every bundled example")
    a.add_argument("--out", default="out", help="directory of the PNG files (default out/)")
    a.add_argument("--examples", default=str(examples_dir()),
                   help="directory of the *.json tables (default: the bundled examples)")
    a.set_defaults(func=cmd_demo_plots)
    a = sub.add_parser("refine", help="print the refined temperatures of a flash table")
    a.add_argument("table")
    a.set_defaults(func=cmd_refine)
    a = sub.add_parser("examples", help="print the paths of the bundled example tables")
    a.set_defaults(func=cmd_examples)
    args = p.parse_args(argv)
    try:
        return args.func(args)
    except (OSError, ValueError) as exc:
        print(f"{p.prog} {args.command}: {exc}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
