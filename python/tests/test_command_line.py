"""``python3 -m vornel``: the tool's command line, with the plots added."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

import vornel
from vornel._lib import find_tool

PYDIR = str(Path(__file__).resolve().parents[1])
WATER = str(vornel.example("water"))


def module(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=PYDIR, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, "-m", "vornel", *args], capture_output=True,
                          text=True, cwd=cwd, env=env, timeout=120)


def tool(*args, cwd=None, name="python3 -m vornel"):
    """The tool run directly, under the name this command gives it."""
    return subprocess.run([name, *args], executable=str(find_tool()), capture_output=True,
                          text=True, cwd=cwd, timeout=120)


@pytest.mark.parametrize("args", [
    ["levels", "1e6", "1e5"],
    ["levels", "1e6", "1e5", "--fixed", "3", "--max", "2", "--json"],
    ["curve", WATER],
    ["curve", WATER, "--target", "6", "--json"],
    ["psf", "sample", "--rows", "4"],
    ["psf", "check", "--help"],
    ["levels", "ten"],                          # usage errors: exit 2
    ["curve", WATER, "--target", "x"],
    ["psf", "shwo"],
    ["curve", "/nonexistent/table.json"],       # a data error: exit 1
], ids=lambda a: " ".join(Path(x).name for x in a))
def test_the_tools_subcommands_give_what_the_tool_gives(args, tmp_path):
    ours, its = module(*args, cwd=tmp_path), tool(*args, cwd=tmp_path)
    assert (ours.returncode, ours.stdout, ours.stderr) == (its.returncode, its.stdout, its.stderr)


def test_usage_lines_and_errors_name_this_command():
    res = module("levels", "--help")
    assert res.returncode == 0 and "Usage: python3 -m vornel levels [OPTIONS] P1" in res.stdout
    res = module("curve", WATER, "--target", "x")
    assert res.returncode == 2
    assert res.stderr.splitlines() == ["vornel: error: --target: 'x' is not a whole number",
                                       "run 'python3 -m vornel curve --help' for the usage"]
    # The tool under its own name, from any folder, points at itself.
    res = tool("curve", WATER, "--target", "x", name=str(find_tool()))
    assert res.stderr.splitlines()[1] == "run 'vornel curve --help' for the usage"


def test_help_lists_the_tools_subcommands_and_the_plots():
    res = module("--help")
    assert res.returncode == 0, res.stderr
    listed = [ln.split()[0] for ln in res.stdout.splitlines() if ln.startswith("  ") and
              not ln.lstrip().startswith("-")]
    assert listed == ["levels", "curve", "psf", "demo", "plot", "demo-plots", "examples"]
    assert res.stdout.startswith("vornel: ") and "Usage: python3 -m vornel " in res.stdout
    # The tool's closing note sends the reader here; here it would point at itself.
    assert "takes every subcommand above" not in res.stdout
    bare = module()
    assert bare.returncode == 2 and bare.stdout == "" and "plot" in bare.stderr


def test_refine_is_gone_and_says_where_it_went():
    res = module("refine", WATER)
    assert res.returncode == 2 and res.stdout == ""
    assert "python3 -m vornel curve FILE" in res.stderr


def test_plot_takes_the_target_as_curve_does(tmp_path):
    ok = module("plot", WATER, "--target", "6", "-o", str(tmp_path / "w.png"))
    assert ok.returncode == 0, ok.stderr
    assert (tmp_path / "w.png").stat().st_size > 10000


@pytest.mark.parametrize("value", ["x", "1.5", " 5", "30", "-1", "99999999999999999999"])
def test_plot_refuses_a_target_in_the_words_of_curve(value, tmp_path):
    bad = module("plot", WATER, "--target", value, "-o", str(tmp_path / "x.png"))
    its = tool("curve", WATER, "--target", value)
    assert bad.returncode == its.returncode == 2
    # The tool's line is "vornel: error: --target: WHY", argparse's ends
    # "argument --target: WHY".
    why = its.stderr.splitlines()[0].split("--target: ", 1)[1]
    assert bad.stderr.splitlines()[-1].endswith(f"argument --target: {why}")
    assert not (tmp_path / "x.png").exists()


@pytest.mark.parametrize("launcher", [
    ["-m", "vornel"],
    ["-c", "import sys, vornel._tool; sys.exit(vornel._tool.main())"],  # the venv's vornel
], ids=["module", "command"])
def test_a_reader_that_stops_early_ends_it_quietly(launcher, tmp_path):
    # Far more findings than a pipe holds, so that the tool is still
    # writing when the reader goes. Python ignores SIGPIPE, and an exec'd
    # tool would inherit that and report a failed write instead of ending.
    garbage = tmp_path / "garbage.psf"
    garbage.write_text("x\n" * 20000)
    env = dict(os.environ, PYTHONPATH=PYDIR)
    args = [sys.executable, *launcher, "psf", "check", "--max-findings", "0", str(garbage)]
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env) as p:
        first = p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read().decode()
        p.wait(timeout=60)
    assert first.startswith(str(garbage).encode())
    assert err == ""
    assert p.returncode < 0  # ended by SIGPIPE, as the tool is in a shell pipe
