"""vornel.psf.check: the tool's checker from Python.

The first tests run the real `vornel psf check` of this build and skip when
the tool has no such subcommand. The last ones use a small stand-in tool,
because only a stand-in can give the broken answers the wrapper must turn
into errors."""
import stat
import subprocess
import textwrap

import pytest

from vornel._lib import find_tool
from vornel.psf import Finding, PsfCheckError, check


def _tool_checks():
    try:
        tool = find_tool()
    except OSError as exc:
        return None, f"no vornel tool: {exc}"
    res = subprocess.run([str(tool), "psf", "check", "--help"], capture_output=True,
                         stdin=subprocess.DEVNULL, timeout=60)
    if res.returncode != 0:
        return None, f"{tool} has no `psf check` subcommand yet"
    return tool, ""


TOOL, WHY = _tool_checks()
real_tool = pytest.mark.skipif(TOOL is None, reason=WHY)


@real_tool
def test_files_the_writer_made_have_no_findings(tmp_path, repo, random_psf):
    files = [repo / "tests" / "psf" / "sample_nrow11.psf"]
    files += [random_psf(tmp_path / f"r{s}.psf", s) for s in range(5)]
    assert check(*files) == []


@real_tool
def test_findings_name_the_file_line_and_column(tmp_path, repo):
    good = repo / "tests" / "psf" / "sample_nrow11.psf"
    lines = good.read_text().splitlines(keepends=True)
    # Line 9, field 2: 320. written with a needless decimal.
    assert lines[8][18:32] == "          320."
    lines[8] = lines[8][:18] + "         320.0" + lines[8][32:]
    bad = tmp_path / "bad.psf"
    bad.write_text("".join(lines))
    found = check(good, bad)
    assert found and all(f.file == str(bad) for f in found)
    assert found[0].line == 9 and 19 <= found[0].column <= 32 and found[0].message
    assert str(found[0]).startswith(f"{bad}:9:{found[0].column}: ")


@real_tool
@pytest.mark.parametrize("name", ["--json", "-h", "--max-findings"])
def test_a_file_named_like_an_option_is_checked_as_a_file(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    (tmp_path / name).write_text("not a property file\n")
    found = check(name)
    assert found and found[0].file == name and found[0].line == 1


@real_tool
def test_a_file_the_tool_cannot_read_raises(tmp_path):
    with pytest.raises(PsfCheckError, match="psf check"):
        check(tmp_path)                      # a directory


def test_a_missing_file_raises_before_the_tool_runs(tmp_path):
    with pytest.raises(FileNotFoundError) as info:
        check(tmp_path / "nope.psf", tool=tmp_path / "no-tool")
    assert info.value.filename == str(tmp_path / "nope.psf")


def stand_in(tmp_path, body):
    """A tool that answers `psf check --json FILE...` with body (sh)."""
    path = tmp_path / "fake-vornel"
    path.write_text("#!/bin/sh\n" + textwrap.dedent(body))
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


@pytest.mark.parametrize("body, result", [
    # The arguments reach the tool in the documented order.
    ("""\
     printf '[{"file": "%s", "line": 3, "column": 7, "message": "%s %s %s %s"}]' "$6" "$1" "$2" "$3" "$4"
     exit 1
     """, [Finding("{b}", 3, 7, "psf check --json --")]),
    ('echo "[]"; exit 0', []),
    ("exit 0", []),
    ("echo 'not json'; exit 1", "no list of findings"),
    ('echo \'[{"file": "x"}]\'; exit 1', "no list of findings"),
    ('echo "[]"; exit 1', "listed none"),
    ("echo 'vornel: error: cannot read' >&2; exit 2", "vornel: error: cannot read"),
    ("kill -SEGV $$", "failed"),
])
def test_answers_of_the_tool(tmp_path, body, result):
    a, b = tmp_path / "a.psf", tmp_path / "b.psf"
    a.write_text(" \n"), b.write_text(" \n")
    tool = stand_in(tmp_path, body)
    if isinstance(result, str):
        with pytest.raises(PsfCheckError, match=result):
            check(a, b, tool=tool)
    else:
        want = [f._replace(file=f.file.format(b=b)) for f in result]
        assert check(a, b, tool=tool) == want


def test_a_tool_that_cannot_run_raises(tmp_path):
    a = tmp_path / "a.psf"
    a.write_text(" \n")
    with pytest.raises(PsfCheckError, match="cannot run"):
        check(a, tool=tmp_path / "no-such-tool")
    with pytest.raises(PsfCheckError, match="cannot run"):
        check(a, tool=a)                      # not executable
