"""``python3 -m vornel``: the tool's command line, with the plots added."""
import errno
import os
import subprocess
import sys
import warnings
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



@pytest.mark.parametrize("args", [
    [],                          # a usage error: exit 2, as the tool says it
    ["-h", "levels"],            # the help of the subcommand named after -h
    ["--help", "psf", "check"],
], ids=lambda a: " ".join(a) or "no arguments")
def test_it_answers_as_the_tool_where_the_tool_answers(args):
    ours, its = module(*args), tool(*args)
    assert (ours.returncode, ours.stdout, ours.stderr) == (its.returncode, its.stdout, its.stderr)


@pytest.mark.parametrize("args, help", [
    (["plot"], "python3 -m vornel plot --help"),
    (["plot", WATER, "--bogus"], "python3 -m vornel plot --help"),
    (["demo-plots", "--out"], "python3 -m vornel demo-plots --help"),
    (["examples", "x"], "python3 -m vornel examples --help"),
], ids=lambda a: " ".join(Path(x).name for x in a) if isinstance(a, list) else None)
def test_a_usage_error_of_a_python_subcommand_points_at_its_help(args, help):
    res = module(*args)
    assert res.returncode == 2 and res.stdout == ""
    first, pointer = res.stderr.splitlines()
    assert first.startswith(f"{help[:-7]}: error: ")
    assert pointer == f"run '{help}' for the usage"


def test_help_after_h_of_a_python_subcommand_is_its_own():
    res = module("-h", "plot")
    assert res.returncode == 0 and res.stdout.startswith("usage: python3 -m vornel plot ")


@pytest.mark.parametrize("stdout, reason", [
    ("closed", os.strerror(errno.EBADF)),
    ("/dev/full", os.strerror(errno.ENOSPC)),
])
@pytest.mark.parametrize("args", [["examples"], ["--version"], ["--help"], ["levels", "1e6", "1e5"]],
                         ids=" ".join)
def test_a_failed_write_to_standard_output_fails_with_its_reason(args, stdout, reason):
    env = dict(os.environ, PYTHONPATH=PYDIR)
    command = [sys.executable, "-m", "vornel", *args]
    if stdout == "closed":
        res = subprocess.run(command, stderr=subprocess.PIPE, text=True, env=env, timeout=60,
                             preexec_fn=lambda: os.close(1))
    else:
        with open(stdout, "w") as full:
            res = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, text=True, env=env,
                                 timeout=60)
    assert res.returncode == 1
    line, = res.stderr.splitlines()
    assert "standard output: write failed" in line and line.endswith(f"({reason})")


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
    # "argument --target: WHY"; both then point at the subcommand's help.
    why = its.stderr.splitlines()[0].split("--target: ", 1)[1]
    assert bad.stderr.splitlines() == [
        f"python3 -m vornel plot: error: argument --target: {why}",
        "run 'python3 -m vornel plot --help' for the usage"]
    assert not (tmp_path / "x.png").exists()


@pytest.mark.parametrize("args", [["--target"], ["-o"], ["--output"]])
def test_plot_names_an_option_without_its_value_as_curve_does(args):
    bad = module("plot", WATER, *args)
    its = tool("curve", WATER, *args) if args == ["--target"] else tool("psf", "sample", *args)
    assert bad.returncode == its.returncode == 2
    why = its.stderr.splitlines()[0].split("error: ", 1)[1]
    assert bad.stderr.splitlines()[0] == f"python3 -m vornel plot: error: argument {why}"


LAUNCHERS = {
    "module": ["-m", "vornel"],
    "command": ["-c", "import sys, vornel._tool; sys.exit(vornel._tool.main())"],  # the venv's vornel
}


def _with_reader(launcher, args, lines, cwd):
    """Runs with standard output a pipe whose reader goes away: at once
    (closed before the run starts) or after one line, as `| head -1`."""
    env = dict(os.environ, PYTHONPATH=PYDIR, MPLBACKEND="Agg")
    command = [sys.executable, *LAUNCHERS[launcher], *args]
    if lines == 0:
        r, w = os.pipe()
        os.close(r)
        try:
            res = subprocess.run(command, stdout=w, stderr=subprocess.PIPE, env=env, cwd=cwd,
                                 timeout=120)
        finally:
            os.close(w)
        return res.returncode, res.stderr.decode()
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          cwd=cwd) as p:
        p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read().decode()
        p.wait(timeout=120)
    return p.returncode, err


@pytest.mark.parametrize("lines", [0, 1], ids=["closed at once", "head -1"])
@pytest.mark.parametrize("launcher, args", [
    ("module", ["levels", "1e6", "1e5"]),
    ("module", ["curve", WATER]),
    ("module", ["demo", "--out", "d"]),
    ("module", ["examples"]),
    ("module", ["--help"]),
    ("command", ["curve", WATER, "--json"]),
    ("command", ["demo", "--out", "d"]),
], ids=lambda a: " ".join(Path(x).name for x in a) if isinstance(a, list) else a)
def test_a_display_whose_reader_goes_ends_quietly(launcher, args, lines, tmp_path):
    assert _with_reader(launcher, args, lines, tmp_path) == (0, "")


def test_a_standard_error_without_a_reader_keeps_the_status(tmp_path):
    # The message is lost; the refusal is still a refusal.
    r, w = os.pipe()
    os.close(r)
    try:
        res = subprocess.run([sys.executable, "-m", "vornel", "plot", str(tmp_path / "nope.json")],
                             stdout=subprocess.DEVNULL, stderr=w, timeout=60,
                             env=dict(os.environ, PYTHONPATH=PYDIR, MPLBACKEND="Agg"))
    finally:
        os.close(w)
    assert res.returncode == 1


@pytest.mark.parametrize("launcher", LAUNCHERS)
def test_a_reader_that_goes_leaves_the_status_of_what_was_found(launcher, tmp_path):
    # Far more findings than a pipe holds, so that the tool is still
    # writing when the reader goes: psf check stops, quietly, with the
    # status of a finding.
    garbage = tmp_path / "garbage.psf"
    garbage.write_text("x\n" * 20000)
    args = ["psf", "check", "--max-findings", "0", str(garbage)]
    for lines in (0, 1):
        assert _with_reader(launcher, args, lines, tmp_path) == (1, "")


@pytest.mark.parametrize("launcher", LAUNCHERS)
def test_property_file_data_whose_reader_goes_is_a_failed_run(launcher, tmp_path):
    code, err = _with_reader(launcher, ["psf", "sample"], 0, tmp_path)
    assert code == 1
    assert err == ("vornel: error: standard output: 65 records could not be written "
                   f"({os.strerror(errno.EPIPE)})\n")


# A Python without numpy (a pyenv one, say): here /usr/bin/python3 with an
# import of numpy that fails, as it fails where numpy is missing.
NO_NUMPY_MESSAGE = "vornel needs numpy, which this Python ("


@pytest.fixture
def without_numpy(tmp_path):
    blocker = tmp_path / "blocker" / "numpy"
    blocker.mkdir(parents=True)
    (blocker / "__init__.py").write_text("raise ModuleNotFoundError(\"No module named 'numpy'\", name='numpy')\n")

    def run(*args):
        env = dict(os.environ, PYTHONPATH=f"{blocker.parent}{os.pathsep}{PYDIR}", MPLBACKEND="Agg")
        return subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env,
                              cwd=tmp_path, timeout=120)
    return run


@pytest.mark.parametrize("args", [["levels", "1e6", "1e5"], ["curve", WATER, "--json"],
                                  ["psf", "sample", "--rows", "4"], ["curve", "/nonexistent.json"]],
                         ids=lambda a: " ".join(Path(x).name for x in a))
def test_without_numpy_the_tools_subcommands_hand_over(without_numpy, args, tmp_path):
    ours, its = without_numpy("-m", "vornel", *args), tool(*args, cwd=tmp_path)
    assert (ours.returncode, ours.stdout, ours.stderr) == (its.returncode, its.stdout, its.stderr)


def test_every_name_of_the_package_is_there_while_it_hands_over():
    # As `python3 -m vornel` imports it: each name taken when first used.
    env = dict(os.environ, PYTHONPATH=PYDIR)
    code = ("import sys; sys.argv[0] = '-m'; import vornel; "
            "assert 'refine' not in vars(vornel); "
            "missing = [n for n in vornel.__all__ if getattr(vornel, n, None) is None]; "
            "print(missing)")
    res = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                         timeout=60)
    assert (res.returncode, res.stdout, res.stderr) == (0, "[]\n", "")


def test_handing_over_imports_no_numpy():
    # Nothing the tool's subcommands do not need, numpy there or not.
    env = dict(os.environ, PYTHONPATH=PYDIR)
    res = subprocess.run([sys.executable, "-X", "importtime", "-m", "vornel", "levels", "1e6"],
                         capture_output=True, text=True, env=env, timeout=60)
    assert res.returncode == 0
    imported = [ln.rsplit("|", 1)[-1].strip() for ln in res.stderr.splitlines() if "|" in ln]
    assert "vornel" in imported and not [m for m in imported if m.split(".")[0] == "numpy"]


def test_without_numpy_the_rest_says_in_one_line_what_is_missing(without_numpy, tmp_path):
    plot = without_numpy("-m", "vornel", "plot", WATER, "-o", str(tmp_path / "w.png"))
    assert plot.returncode == 1 and plot.stdout == ""
    line, = plot.stderr.splitlines()
    assert line.startswith(f"python3 -m vornel plot: {NO_NUMPY_MESSAGE}{sys.executable})")
    assert "/usr/bin/python3" in line and "python3-numpy" in line
    assert not (tmp_path / "w.png").exists()
    plots = without_numpy("-m", "vornel", "demo-plots", "--out", str(tmp_path / "p"))
    assert plots.returncode == 0 and plots.stdout == ""
    assert len(plots.stderr.splitlines()) == 1 and "no plots drawn" in plots.stderr
    assert without_numpy("-m", "vornel", "examples").stdout.splitlines() == [
        str(p) for p in sorted(vornel.examples_dir().glob("*.json"))]
    imported = without_numpy("-c", "import vornel")
    assert imported.returncode == 1
    last = imported.stderr.splitlines()[-1]
    assert last.startswith(f"ImportError: {NO_NUMPY_MESSAGE}")
    assert "/usr/bin/python3" in last and "python3-numpy" in last


@pytest.mark.parametrize("name", ["water", "propane_butane", "wet_stream"])
def test_the_status_reads_in_the_tools_words(name):
    import json
    path = vornel.example(name)
    res = tool("curve", str(path), "--json")
    assert res.returncode == 0, res.stderr
    status = json.loads(res.stdout)["status"]
    table = vornel.load_table(path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        r = vornel.refine(table)
    assert r.status.meanings == tuple(
        status[key]["meaning"] for key in ("phase_change", "second_fraction", "second_fraction_size"))
