#!/usr/bin/python3
"""Mutation runner: every small change to the library's arithmetic that no
quick suite notices.

The mutations are found in the source files themselves, so the runner keeps
working when a file is rewritten or renamed:

  * a numeric literal nudged up and down (reals by a relative 1e-3, 0.0 to
    +-0.001, integers by one);
  * a comparison swapped: < with <=, > with >=, == with !=;
  * a phase-class name exchanged for each of the other four;
  * a for-loop bound moved by one (the direction that the comparison swap
    does not already give), and a non-literal start moved by one.

Each mutant is applied to a scratch copy of the tree, built incrementally
and run against the quick suites; a mutant that builds and passes them all
survives. Survivors print as FILE:LINE:COL: original -> mutated, with the
source line, unless equivalent.txt proves them equivalent.
"""
import argparse
import concurrent.futures
import fnmatch
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

CLASS_NAMES = ("LIQUID", "BUBBLE", "TWO_PHASE", "DEW", "VAPOUR")
SWAPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}

NUMBER = re.compile(
    r"(?<![\w.])"
    r"(0[xX][0-9a-fA-F]+|\d+\.\d*(?:[eE][+-]?\d+)?|\d+[eE][+-]?\d+|\.\d+(?:[eE][+-]?\d+)?|\d+)"
    r"([uUlL]*)(?![\w.])")
# Binary comparisons, which the project's layout always surrounds by blanks
# (template brackets and shifts never are).
COMPARISON = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
CLASS_NAME = re.compile(r"\b(" + "|".join(CLASS_NAMES) + r")\b")
FOR_HEAD = re.compile(r"\bfor\s*\(([^;()]*(?:\([^;()]*\))*[^;()]*);([^;]*);")
INIT = re.compile(r"=\s*(.+?)\s*$")
BOUND = re.compile(r"^(\s*[\w.]+\s*)(<=|<|>=|>)(\s*)(.+?)\s*$")


@dataclass(frozen=True)
class Mutant:
    path: str      # relative to the tree
    line: int      # 1-based
    col: int       # 1-based, in the original line
    length: int    # characters replaced
    original: str
    mutated: str
    source: str    # the original line, stripped

    def suffix(self):
        """` #N` for a change whose text occurs more than once: what an
        equivalence entry for this one occurrence carries."""
        return f" #{self.occurrence}" if self.occurrence > 1 or self.shared else ""

    def where(self):
        return f"{self.path}:{self.line}:{self.col}"

    def describe(self):
        return f"{self.where()}: {self.original} -> {self.mutated}"

    occurrence: int = 1  # among the mutants of this file with the same key
    shared: bool = False  # whether other mutants of the file have that key

    def key(self):
        return (self.path, self.source, self.original, self.mutated)

    def occurrence_key(self):
        return self.key() + (self.occurrence,)


def code_of(lines):
    """Each line with comments, string and character literals blanked, so
    that only code is mutated; preprocessor lines blank entirely."""
    out, in_block = [], False
    for text in lines:
        chars = list(text)
        i, n = 0, len(chars)
        if not in_block and text.lstrip().startswith("#"):
            out.append(" " * n)
            continue
        while i < n:
            if in_block:
                if text.startswith("*/", i):
                    chars[i] = chars[i + 1] = " "
                    i += 2
                    in_block = False
                else:
                    chars[i] = " "
                    i += 1
            elif text.startswith("/*", i):
                in_block = True
                chars[i] = chars[i + 1] = " "
                i += 2
            elif text.startswith("//", i):
                for j in range(i, n):
                    chars[j] = " "
                break
            elif chars[i] in "\"'":
                quote, j = chars[i], i + 1
                while j < n and text[j] != quote:
                    j += 2 if text[j] == "\\" else 1
                for m in range(i, min(j + 1, n)):
                    chars[m] = " "
                i = j + 1
            else:
                i += 1
        out.append("".join(chars))
    return out


def nudged(literal, suffix):
    """The literal one small step up and one down."""
    if literal.lower().startswith("0x"):
        v = int(literal, 16)
        return [hex(v + 1) + suffix] + ([hex(v - 1) + suffix] if v > 0 else [])
    if re.fullmatch(r"\d+", literal):
        v = int(literal)
        return [str(v + 1) + suffix] + ([str(v - 1) + suffix] if v > 0 else [])
    v = float(literal)
    if v == 0.0:
        return ["0.001", "-0.001"]
    return [repr(v * (1.0 + 1.0e-3)), repr(v * (1.0 - 1.0e-3))]


def mutants_of(path, text):
    lines = text.split("\n")
    code = code_of(lines)
    found = []

    def add(ln, col0, length, new):
        orig = lines[ln][col0:col0 + length]
        if new != orig:
            found.append(Mutant(path, ln + 1, col0 + 1, length, orig, new, lines[ln].strip()))

    for ln, c in enumerate(code):
        for m in NUMBER.finditer(c):
            for new in nudged(m.group(1), m.group(2)):
                add(ln, m.start(), m.end() - m.start(), new)
        for m in COMPARISON.finditer(c):
            add(ln, m.start(), len(m.group(1)), SWAPS[m.group(1)])
        for m in CLASS_NAME.finditer(c):
            for other in CLASS_NAMES:
                if other != m.group(1):
                    add(ln, m.start(), len(m.group(1)), other)
        for m in FOR_HEAD.finditer(c):
            init, cond = m.group(1), m.group(2)
            b = BOUND.match(cond)
            if b:
                expr = b.group(4)
                start = m.start(2) + len(b.group(1)) + len(b.group(2)) + len(b.group(3))
                step = {"<=": "+ 1", "<": "- 1", ">=": "- 1", ">": "+ 1"}[b.group(2)]
                add(ln, start, len(expr), f"({expr}) {step}")
            i = INIT.search(init)
            if i and not NUMBER.fullmatch(i.group(1)):
                s = m.start(1) + i.start(1)
                for step in ("+ 1", "- 1"):
                    add(ln, s, len(i.group(1)), f"({i.group(1)}) {step}")
    # Number the mutants that share file, source line and change (the same
    # text on several lines, or twice on one) in the order of the file.
    total, seen, numbered = {}, {}, []
    for mut in found:
        total[mut.key()] = total.get(mut.key(), 0) + 1
    for mut in sorted(found, key=lambda m: (m.line, m.col)):
        seen[mut.key()] = seen.get(mut.key(), 0) + 1
        numbered.append(Mutant(mut.path, mut.line, mut.col, mut.length, mut.original,
                               mut.mutated, mut.source, seen[mut.key()], total[mut.key()] > 1))
    return numbered


def apply(text, mut):
    lines = text.split("\n")
    line = lines[mut.line - 1]
    c = mut.col - 1
    lines[mut.line - 1] = line[:c] + mut.mutated + line[c + mut.length:]
    return "\n".join(lines)


def read_list(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]


QUICK_SUITES = r"^(test_curves.*|test_levels.*|test_exact_pow|test_fmtfield.*|test_uuwritepsf|limits_.*)$"


@dataclass
class Area:
    tests: str          # ctest regex of the quick suites of these sources
    differential: bool  # also the Python differential run


def source_files(entries, tree, default_tests):
    """files.txt lines, GLOB [CTEST_REGEX [differential]], expanded in the
    tree; a file takes the area of the first line that names it."""
    files = {}
    for entry in entries:
        parts = entry.split()
        area = Area(parts[1] if len(parts) > 1 else default_tests,
                    len(parts) < 2 or "differential" in parts[2:])
        for p in sorted(glob.glob(os.path.join(tree, parts[0]))):
            files.setdefault(os.path.relpath(p, tree), area)
    return files


def listed(name):
    """Keys of the mutants listed in name: FILE:LINE:COL: original ->
    mutated | source line | reason. The line and column only help a reader;
    the file, the source line and the change identify the mutant, so an
    entry survives lines moving above it. Where the same change of the same
    text occurs more than once in a file, `#N` after the change
    (FILE:LINE:COL: original -> mutated #N) names the N-th of them in the
    order of the file; without it the entry covers every occurrence."""
    known = {}
    for entry in read_list(name):
        # The change, the source line, the reason: the source line may hold
        # " | " itself (an or of two words), the change and the reason do not.
        head, _, rest = entry.partition(" | ")
        source, _, reason = rest.rpartition(" | ")
        parts = [head.strip(), source.strip(), reason.strip()]
        m = re.match(r"^(\S+?):\d+:\d+: (.*?) -> (.*?)(?: #(\d+))?$", parts[0])
        if not all(parts) or not m:
            sys.exit(f"{name}: cannot read entry: {entry}")
        key = (m.group(1), parts[1], m.group(2), m.group(3))
        known[key + ((int(m.group(4)),) if m.group(4) else ())] = parts[2]
    return known


def is_listed(mut, known):
    return mut.key() in known or mut.occurrence_key() in known


def stale_entries(known, every, files=None):
    """Entries that no mutant of the tree matches any more; with files,
    only the entries of those files, the only ones a run on them can judge."""
    keys = {m.key() for m in every} | {m.occurrence_key() for m in every}
    return sorted(k for k in known if k not in keys and (files is None or k[0] in files))


class Slot:
    """One scratch copy of the tree with its own build directory."""

    def __init__(self, root, index, tree, args):
        self.dir = os.path.join(root, f"slot{index}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.args = args
        self.dirty = None  # (path, original text) of the file now mutated
        self.targets = {}
        copy_tree(tree, self.src)

    def run(self, cmd, timeout, env=None, cwd=None):
        try:
            r = subprocess.run(cmd, cwd=cwd or self.src, env=env, timeout=timeout,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            return r.returncode == 0, r.stdout.decode(errors="replace")
        except subprocess.TimeoutExpired:
            return False, "timeout"

    def configure(self, areas):
        # Warnings stay errors, as in the trees of `make test`: a change the
        # compiler warns about counts as caught there too.
        flags = (["-DCMAKE_BUILD_TYPE=Debug", "-DVORNEL_SANITIZE=ON"] if self.args.sanitize
                 else ["-DCMAKE_BUILD_TYPE=Release"]) + ["-DVORNEL_WERROR=ON"]
        ok, log = self.run(["cmake", "-S", self.src, "-B", self.build, *flags], 600)
        if not ok:
            raise RuntimeError("configure failed:\n" + log)
        for area in areas:
            ok, log = self.build_targets(area)
            if not ok:
                raise RuntimeError("build of the unchanged tree failed:\n" + log)
            ok, log = self.quick_suites(area)
            if not ok:
                raise RuntimeError("the quick suites fail on the unchanged tree:\n" + log)

    def targets_of(self, area):
        """The build targets of an area's suites: the executables that its
        ctest tests run, and the shared library for the Python run."""
        key = (area.tests, area.differential)
        if key not in self.targets:
            ok, out = self.run(["ctest", "--test-dir", self.build, "-R", area.tests,
                                "--show-only=json-v1"], 120)
            # Before the first build ctest knows no command; the test is
            # then named after its executable, as every suite here is.
            names = {os.path.basename(t["command"][0]) if t.get("command") else t["name"]
                     for t in json.loads(out[out.index("{"):]).get("tests", [])}
            if not ok or not names:
                raise RuntimeError(f"no ctest test matches {area.tests}")
            self.targets[key] = sorted(names) + (["Vornel"] if area.differential else [])
        return self.targets[key]

    def build_targets(self, area):
        return self.run(["cmake", "--build", self.build, "-j1", "--target", *self.targets_of(area)], 900)

    def quick_suites(self, area):
        # The suites take seconds; a mutant that loops forever is caught by
        # the time limit, kept short so that it does not hold a copy long.
        limit = "120" if self.args.sanitize else "30"
        ok, log = self.run(["ctest", "--test-dir", self.build, "-R", area.tests,
                            "--stop-on-failure", "--timeout", limit, "-Q"], 900)
        if not ok or self.args.tables <= 0 or not area.differential or self.args.sanitize:
            return ok, log
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1",
                   VORNEL_LIBRARY_PATH=f"{self.build}:{self.build}/units",
                   PYTHONPATH=os.path.join(self.src, "python"),
                   VORNEL_DIFF_TABLES=str(self.args.tables))
        return self.run(["/usr/bin/python3", "-m", "pytest", "-q", "-x", "-p", "no:cacheprovider",
                         os.path.join(self.src, "python", "tests", "test_differential.py")],
                        120, env=env)

    def try_mutant(self, mut, original_text, area):
        path = os.path.join(self.src, mut.path)
        if self.dirty and self.dirty[0] != mut.path:
            write(os.path.join(self.src, self.dirty[0]), self.dirty[1])
        write(path, apply(original_text, mut))
        self.dirty = (mut.path, original_text)
        built, log = self.build_targets(area)
        if not built:
            return "not built", log
        passed, log = self.quick_suites(area)
        return ("survived" if passed else "killed"), log


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def copy_tree(tree, dest):
    listed = subprocess.run(["git", "-C", tree, "ls-files", "-co", "--exclude-standard", "-z"],
                            stdout=subprocess.PIPE, check=True).stdout.decode().split("\0")
    for rel in filter(None, listed):
        s = os.path.join(tree, rel)
        if not os.path.isfile(s):
            continue
        d = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(d), exist_ok=True)
        shutil.copy2(s, d)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("files", nargs="*", help="source files or globs (default: files.txt)")
    ap.add_argument("--jobs", type=int, default=6, help="scratch copies built in parallel, one core each")
    ap.add_argument("--tables", type=int, default=1000,
                    help="tables of the Python differential run per mutant (0: none)")
    ap.add_argument("--tests", default=None,
                    help="ctest regex of the quick suites for files given on the command line "
                         "(default: those files.txt gives the file, or every quick suite)")
    ap.add_argument("--filter", action="append", default=None,
                    help="only mutants whose FILE:LINE matches this glob (repeatable)")
    ap.add_argument("--list", action="store_true", help="list the mutants and stop")
    ap.add_argument("--all", action="store_true", help="also run mutants listed as equivalent")
    ap.add_argument("--keep", action="store_true", help="keep the scratch copies")
    ap.add_argument("--sanitize", action="store_true",
                    help="build the scratch copies with the sanitizers (no Python run) and try the "
                         "mutants of sanitizer.txt, or those that --filter selects")
    args = ap.parse_args()
    files = source_files(read_list("files.txt"), REPO, QUICK_SUITES)
    if args.files:
        # A file named on the command line keeps the suites of its
        # files.txt line unless --tests says otherwise.
        named = source_files(args.files, REPO, args.tests or QUICK_SUITES)
        files = {rel: area if args.tests or rel not in files else files[rel]
                 for rel, area in named.items()}
    texts = {}
    for rel in files:
        with open(os.path.join(REPO, rel), encoding="utf-8") as f:
            texts[rel] = f.read()
    every = [m for rel in files for m in mutants_of(rel, texts[rel])]
    known = listed("equivalent.txt")
    # Mutants that only the sanitizer build can catch (an access outside an
    # array that the release build survives); `--sanitize` checks them.
    caught = listed("sanitizer.txt")
    # Entries that no mutant of the tree matches any more: the code moved on.
    stale = stale_entries({**known, **caught}, every, files if args.files else None)
    if args.filter:
        every = [m for m in every if any(fnmatch.fnmatch(f"{m.path}:{m.line}", f) for f in args.filter)]
    if args.list:
        for m in every:
            mark = ("  [equivalent]" if is_listed(m, known) else
                    "  [sanitizers]" if is_listed(m, caught) else "")
            print(f"{m.describe()}{m.suffix()}    | {m.source}{mark}")
        print(f"{len(every)} mutants in {len(files)} files", file=sys.stderr)
        return 0

    if args.sanitize and not args.filter:
        every = [m for m in every if is_listed(m, caught)]
    skip = {} if args.all or args.sanitize else {**known, **caught}
    todo = [m for m in every if not is_listed(m, skip)]
    jobs = max(1, min(args.jobs, len(todo) or 1))
    print(f"{len(every)} mutants in {len(files)} files, {len(every) - len(todo)} known equivalent "
          f"or caught by the sanitizers; "
          f"running {len(todo)} in {jobs} scratch copies", file=sys.stderr)

    root = tempfile.mkdtemp(prefix="vornel-mutants-")
    started = time.time()
    results = {}
    try:
        slots = [Slot(root, i, REPO, args) for i in range(jobs)]
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            areas = list({(a.tests, a.differential): a for a in files.values()}.values())
            list(pool.map(lambda s: s.configure(areas), slots))
        queue = list(todo)  # grouped by file, so a slot mostly rebuilds one source
        lock = threading.Lock()
        done = [0]

        def worker(slot):
            while True:
                with lock:
                    if not queue:
                        return
                    # Prefer a mutant of the file this slot already changed.
                    pick = next((i for i, m in enumerate(queue)
                                 if slot.dirty and m.path == slot.dirty[0]), 0)
                    mut = queue.pop(pick)
                outcome, _ = slot.try_mutant(mut, texts[mut.path], files[mut.path])
                with lock:
                    results[mut] = outcome
                    done[0] += 1
                    if outcome == "survived":
                        print(f"  survived {mut.describe()}", file=sys.stderr)
                    if done[0] % 25 == 0:
                        print(f"  {done[0]}/{len(todo)} mutants, {time.time() - started:.0f} s",
                              file=sys.stderr)

        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            list(pool.map(worker, slots))
    finally:
        if args.keep:
            print(f"scratch copies kept in {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)

    survivors = sorted((m for m, o in results.items() if o == "survived"),
                       key=lambda m: (m.path, m.line, m.col, m.mutated))
    counts = {o: sum(1 for v in results.values() if v == o) for o in ("killed", "survived", "not built")}
    for m in survivors:
        print(f"{m.describe()}{m.suffix()}    | {m.source}")
    for key in stale:
        which = f" #{key[4]}" if len(key) > 4 else ""
        print(f"{key[0]}: equivalent.txt entry matches no mutant any more: "
              f"{key[2]} -> {key[3]}{which} | {key[1]}")
    print(f"{counts['killed']} killed, {counts['survived']} survived, {counts['not built']} did not build, "
          f"{len(every) - len(todo)} skipped as listed; {time.time() - started:.0f} s", file=sys.stderr)
    return 1 if survivors or stale else 0


if __name__ == "__main__":
    sys.exit(main())
