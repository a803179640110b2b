"""Run by an installed vornel package, from outside the checkout: the
package, its libraries and its tool all come from where it was installed,
and its version is the project version.

    python installed_check.py CMAKELISTS INSTALL_ROOT
"""
import importlib.metadata
import re
import subprocess
import sys
from pathlib import Path

cmakelists, root = Path(sys.argv[1]), Path(sys.argv[2]).resolve()
checkout = cmakelists.resolve().parent

import vornel  # noqa: E402
from vornel import _lib  # noqa: E402


def under(path, top):
    return Path(path).resolve().is_relative_to(top)


def fail(message):
    sys.exit(f"installed package: {message}")


package = Path(vornel.__file__).resolve().parent
if not under(package, root) or package == checkout / "python" / "vornel":
    fail(f"imported from {package}, not from the installation under {root}")

# Type checkers read the package's annotations only where it says it has them.
if not (package / "py.typed").is_file():
    fail(f"{package} has no py.typed")
# The package's own names, and none of the modules it imports for itself.
stray = sorted(n for n in dir(vornel) if not n.startswith("_") and n not in vornel.__all__)
if stray:
    fail(f"dir(vornel) shows {stray} beside the package's names")

project = re.search(r"project\(\s*Vornel\s+VERSION\s+([0-9.]+)",
                    cmakelists.read_text()).group(1)
versions = {"vornel.__version__": vornel.__version__, "CMakeLists.txt": project}
try:
    versions["package metadata"] = importlib.metadata.version("vornel")
except importlib.metadata.PackageNotFoundError:
    pass                      # cmake --install writes no metadata
if len(set(versions.values())) != 1:
    fail(f"versions disagree: {versions}")

units, core = _lib.load().paths
tool = _lib.find_tool()
for p in (units, core, tool):
    if not under(p, root):
        fail(f"{p} is not the installed copy under {root}")

levels = vornel.pressure_levels(1.0e6, 1.0e5)
if len(levels) != 5 or levels[0] != 1.0e6:
    fail(f"pressure levels {levels}")
refined = vornel.refine(vornel.load_table(vornel.example("water")))
if not refined.levels:
    fail("the bundled water example refined to nothing")

with vornel.PsfWriter("stream.psf", name="installed") as psf:
    psf.header3(4, [123456.0])
    psf.table(31, [[1.5, 2.5]] * 6)
blocks = vornel.psf.read("stream.psf")
if [b.kind for b in blocks] != [3, 31] or blocks[1].values[2, 0] != 0.0015:
    fail(f"read back {blocks}")

res = subprocess.run([str(tool), "levels", "1e6", "1e5"], capture_output=True, text=True)
if res.returncode != 0:
    fail(f"the installed tool does not run: {res.stderr}")
has_check = subprocess.run([str(tool), "psf", "check", "--help"],
                           capture_output=True).returncode == 0
if has_check and vornel.psf.check("stream.psf") != []:
    fail("the checker finds fault with a file the writer made")

# The venv's own `vornel` command is the native tool the package carries.
command = root / "bin" / "vornel"
if (root / "pyvenv.cfg").is_file():
    res = subprocess.run([str(command), "--version"], capture_output=True, text=True)
    direct = subprocess.run([str(tool), "--version"], capture_output=True, text=True)
    if res.returncode != 0 or res.stdout != direct.stdout or not res.stdout.strip():
        fail(f"{command} --version gave {res.returncode} {res.stdout!r} {res.stderr!r}, "
             f"the tool {direct.stdout!r}")
res = subprocess.run([sys.executable, "-m", "vornel", "--version"], capture_output=True, text=True)
if res.stdout.strip() != f"vornel {vornel.__version__}":
    fail(f"python -m vornel --version gave {res.stdout!r} {res.stderr!r}")
if not under(vornel.example("water"), root):
    fail(f"the bundled examples are not those of the installation: {vornel.example('water')}")

print(f"installed package {vornel.__version__} at {package}: libraries, tool "
      f"({'with' if has_check else 'without'} psf check) and examples from {root}")
