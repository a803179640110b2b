"""Builds the wheel of the `vornel` Python package with the native parts in it.

The version is the project version of CMakeLists.txt. The wheel carries
libVornel.so, libvornel_units.so and the vornel tool (which
vornel.psf.check runs) under vornel/_native/, laid out as `cmake --install`
lays them out so that the tool finds the libraries beside it; the bundled
example flash tables go to vornel/examples/.

Where the native parts come from:
  VORNEL_BUILD_DIR=DIR   an existing CMake build tree of this checkout
                         (built already: it is installed, not rebuilt);
  otherwise              a Release build of the libraries and the tool in
                         build-python/cmake, configured here on first use.
"""
import os
import runpy
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
VERSION = runpy.run_path(str(ROOT / "python" / "vornel" / "_version.py"))["__version__"]
NATIVE = ("libVornel.so", "libvornel_units.so", "vornel")


def scratch_dir() -> Path:
    given = os.environ.get("VORNEL_BUILD_DIR")
    return (Path(given) / "python-wheel") if given else ROOT / "build-python"


def cmake(*args):
    print("cmake", *args, file=sys.stderr)
    subprocess.run(["cmake", *args], check=True)


def native_build() -> Path:
    given = os.environ.get("VORNEL_BUILD_DIR")
    if given:
        build = Path(given).resolve()
        if not (build / "CMakeCache.txt").is_file():
            raise SystemExit(f"VORNEL_BUILD_DIR={given}: not a CMake build tree")
        return build
    build = ROOT / "build-python" / "cmake"
    cmake("-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
          "-DVORNEL_TESTS=OFF", "-DCMAKE_INSTALL_LIBDIR=lib")
    cmake("--build", str(build), "--target", "Vornel", "vornel_units", "vornel",
          "-j", os.environ.get("JOBS", "4"))
    return build


class BuildWithNative(build_py):
    def run(self):
        super().run()
        package = Path(self.build_lib) / "vornel"
        (package / "_version.py").write_text(
            '"""The package version, from the project version of CMakeLists.txt."""\n'
            f'__version__ = "{VERSION}"\n')
        self.copy_native(package / "_native")
        examples = package / "examples"
        examples.mkdir(exist_ok=True)
        for table in sorted((ROOT / "examples").glob("*.json")):
            shutil.copy2(table, examples / table.name)

    def copy_native(self, dest: Path):
        build = native_build()
        shutil.rmtree(dest, ignore_errors=True)
        with tempfile.TemporaryDirectory() as stage:
            cmake("--install", str(build), "--prefix", stage)
            stage = Path(stage)
            for name in NATIVE:
                found = sorted(p for p in stage.rglob(name) if p.is_file())
                if not found:
                    raise SystemExit(f"{build}: cmake --install gave no {name}")
                # Keep the installed layout: the tool's RUNPATH points from
                # bin/ to the library directory. A wheel holds no symbolic
                # links, so each versioned name of a library (the tool and
                # libVornel.so ask for the SONAME) becomes a copy of its own.
                for path in [found[0], *sorted(found[0].parent.glob(name + ".*"))]:
                    rel = path.relative_to(stage)
                    (dest / rel.parent).mkdir(parents=True, exist_ok=True)
                    shutil.copy2(path, dest / rel)


class NativeDistribution(Distribution):
    """A wheel with native code in it is tied to its platform."""

    def has_ext_modules(self):
        return True


def require_build_tools():
    """With --no-build-isolation the packages of this python3 build the
    wheel and must already be there: say which one is missing, under which
    Python, and how to get it, instead of setuptools' "invalid command
    'bdist_wheel'"."""
    if any("pip-build-env" in p for p in sys.path):
        return  # an isolated build: pip brought what pyproject.toml asks for
    missing = []
    for module, debian in (("wheel", "python3-wheel"), ("numpy", "python3-numpy")):
        try:
            __import__(module)
        except ImportError:
            missing.append((module, debian))
    if not missing:
        return
    names = " and ".join(m for m, _ in missing)
    modules = " ".join(m for m, _ in missing)
    packages = " ".join(d for _, d in missing)
    here = sys.executable
    if sys.prefix != sys.base_prefix:
        here += f", a venv of the Python in {sys.base_prefix}"
    # Debian's python3-* packages are modules of /usr/bin/python3 alone,
    # seen from a venv of it made with --system-site-packages. pip shows
    # this inside its block of the hook's output, so what to do comes first.
    raise SystemExit(
        f"vornel: this Python ({here}) lacks {names}: make the venv with "
        f"`/usr/bin/python3 -m venv --system-site-packages VENV` and install with VENV/bin/pip.\n"
        f"  Debian's {packages} serve /usr/bin/python3 (apt-get install {packages} where they "
        f"are missing); `pip install --no-build-isolation .` builds with the packages of the "
        f"Python it runs under;\n"
        f"  or, with a package index: {sys.executable} -m pip install {modules}")


require_build_tools()
scratch = scratch_dir()
setup(
    version=VERSION,
    distclass=NativeDistribution,
    cmdclass={"build_py": BuildWithNative},
    options={"build": {"build_base": str(scratch / "setuptools")},
             "egg_info": {"egg_base": str(scratch)}},
)
