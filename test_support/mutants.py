#!/usr/bin/env python3
"""Mutation check: the suite must fail when the code is wrong.

Each line of LIST names one small change to the product code that a user
would notice:

    path/to/file.cc:LINE: old text => new text

LINE may be `*`: the first line of the file that holds `old text`. Each
change is made in a scratch clone of HEAD (the work tree is left alone), the
build is brought up to date and the tests run: the Linux suite for a change
to any file, and the Windows build's Wine table for a change to a `_win32`
file, or to any file where the Linux suite noticed nothing (each such build
kept apart, their tables three at a time, each beside the unchanged tree's
Linux build). A change
no test notices "survives"; so does one that no longer applies (the list is
out of date). The exit status is 1 when any survives.

    test_support/mutants.py [LIST] [--jobs N]

LIST defaults to test_support/mutants.txt. Lines starting with # and blank
lines are skipped. Last line: "K killed, S survived".
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile


def parse(path):
    mutants = []
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            where, change = line.split(": ", 1)
            name, line_number = where.rsplit(":", 1)
            old, new = change.split(" => ", 1)
        except ValueError:
            sys.exit("%s:%d: expected 'file:line: old => new'" % (path, number))
        mutants.append((name, 0 if line_number == "*" else int(line_number), old, new))
    return mutants


class Tree:
    """A scratch clone of HEAD with a Linux build and, once asked for, a
    Windows build."""

    def __init__(self, top, jobs):
        self.jobs = str(jobs)
        self.work = tempfile.mkdtemp(prefix="plenkart-mutants.")
        self.src = os.path.join(self.work, "src")
        subprocess.run(["git", "clone", "-q", top, self.src], check=True)
        self.generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        self.linux = self.configure("build", [])
        self.windows = None
        self.reference = None  # the unchanged Linux tool, for the Wine table

    def configure(self, name, extra):
        build = os.path.join(self.work, name)
        done = subprocess.run(["cmake", "-S", self.src, "-B", build,
                               "-DCMAKE_BUILD_TYPE=Release"] + self.generator + extra,
                              capture_output=True, text=True)
        if done.returncode:
            sys.exit("configuring %s failed:\n%s" % (name, done.stderr[-2000:]))
        return build

    def build(self, build):
        return subprocess.run(["cmake", "--build", build, "-j", self.jobs],
                              capture_output=True, text=True).returncode == 0

    def test_linux(self):
        """None when every test passes, else what failed."""
        if not self.build(self.linux):
            return "does not build"
        # Whether a test fails is all that counts: the first failure ends it.
        done = subprocess.run(["ctest", "--test-dir", self.linux, "-j", self.jobs,
                               "--timeout", "120", "--stop-on-failure"],
                              capture_output=True, text=True)
        if done.returncode == 0:
            return None
        failed = [l.split(" - ", 1)[1].split(" (")[0] for l in done.stdout.splitlines()
                  if l.strip()[:1].isdigit() and " - " in l]
        return "killed by " + ", ".join(failed[:3]) + (
            " and %d more" % (len(failed) - 3) if len(failed) > 3 else "")

    def build_windows(self, into):
        """Builds the Windows programs and copies them to the folder `into`,
        where a Wine table can run them while the tree changes again; False
        where they do not build."""
        if self.windows is None:
            self.build(self.linux)
            self.windows = self.configure("build-win", [
                "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(self.src, "cmake/mingw-w64-x86_64.cmake"),
                "-DPLENKART_TESTS=OFF"])
        if not self.build(self.windows):
            return False
        os.makedirs(into)
        for name in os.listdir(self.windows):
            if name.endswith(".exe"):
                shutil.copy(os.path.join(self.windows, name), into)
        return True

    def keep_reference(self):
        """Builds the unchanged tree's Linux tool and keeps a copy, which the
        Wine tables compare the Windows build with, whatever Linux mutant the
        build folder holds by then."""
        if not self.build(self.linux):
            sys.exit("the unchanged tree does not build")
        folder = os.path.join(self.work, "reference")
        os.makedirs(folder)
        self.reference = os.path.join(folder, "plenkart")
        shutil.copy(os.path.join(self.linux, "plenkart"), self.reference)

    def wine_table(self, programs):
        """None when the Wine table passes with the programs in the folder
        `programs`, else what failed."""
        done = subprocess.run([os.path.join(self.src, "driver/windows_end_to_end_test.py"),
                               os.path.join(programs, "plenkart.exe"),
                               self.reference],
                              capture_output=True, text=True,
                              env=dict(os.environ, PLENKART_WINE_FIRST_FAILURE="1"))
        if done.returncode == 0:
            return None
        failed = [l[len("FAILED: "):] for l in done.stdout.splitlines() if l.startswith("FAILED: ")]
        return "killed by the Wine table: " + "; ".join(failed[:2])

    def test_windows(self):
        programs = os.path.join(self.work, "unchanged-win")
        if not self.build_windows(programs):
            return "does not build"
        return self.wine_table(programs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("list", nargs="?", default=os.path.join(here, "mutants.txt"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--tables", type=int, default=3,
                        help="Wine tables run at once")
    args = parser.parse_args()
    mutants = parse(args.list)
    top = subprocess.run(["git", "-C", here, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True).stdout.strip()
    tree = Tree(top, args.jobs)
    try:
        kinds = {"_win32" in name for name, _, _, _ in mutants}
        # A change to code both hosts build may show on Windows alone (a
        # check that only Windows names need): one the Linux suite misses
        # gets the Wine table too, where Wine and MinGW are here.
        both_hosts = bool(shutil.which("wine") and shutil.which("x86_64-w64-mingw32-g++"))
        if both_hosts:
            kinds.add(True)
        if True in kinds:
            tree.keep_reference()
        for windows in sorted(kinds):
            failure = tree.test_windows() if windows else tree.test_linux()
            if failure is not None:
                sys.exit("the unchanged tree fails its own %s tests (%s); fix that first"
                         % ("Windows" if windows else "Linux", failure))
        verdicts = []  # (tag, what killed it, or None)
        tables = []  # (tag, the folder of its Windows programs)
        for number, (name, line_number, old, new) in enumerate(mutants):
            path = os.path.join(tree.src, name)
            original = open(path, encoding="utf-8").read()
            lines = original.split("\n")
            if line_number == 0:
                line_number = next((i + 1 for i, l in enumerate(lines) if old in l), 0)
            tag = "%s:%d: %s => %s" % (name, line_number, old, new)
            if not 0 < line_number <= len(lines) or old not in lines[line_number - 1]:
                report(tag, None, "does not apply: the list is out of date")
                verdicts.append((tag, None))
                continue
            lines[line_number - 1] = lines[line_number - 1].replace(old, new, 1)
            open(path, "w", encoding="utf-8").write("\n".join(lines))
            try:
                if "_win32" in name:
                    # Built now; its Wine table runs below, beside others.
                    programs = os.path.join(tree.work, "win-%d" % number)
                    if tree.build_windows(programs):
                        tables.append((tag, programs))
                        continue
                    verdict = "does not build"
                else:
                    verdict = tree.test_linux()
                    if verdict is None and both_hosts:
                        programs = os.path.join(tree.work, "win-%d" % number)
                        if tree.build_windows(programs):
                            tables.append((tag, programs))
                            continue
                        verdict = "does not build for Windows"
            finally:
                open(path, "w", encoding="utf-8").write(original)
            report(tag, verdict)
            verdicts.append((tag, verdict))
        # A Wine table mostly waits (for Wine's server, for the runs it
        # holds at a step), so a few run at once.
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.tables) as pool:
            for (tag, _), verdict in zip(tables, pool.map(
                    lambda table: tree.wine_table(table[1]), tables)):
                report(tag, verdict)
                verdicts.append((tag, verdict))
        survived = sum(verdict is None for _, verdict in verdicts)
        print("%d killed, %d survived" % (len(verdicts) - survived, survived))
        return 1 if survived else 0
    finally:
        shutil.rmtree(tree.work, ignore_errors=True)


def report(tag, verdict, why=""):
    if verdict is None:
        print("SURVIVED%s: %s" % (" (%s)" % why if why else "", tag), flush=True)
    else:
        print("killed (%s): %s" % (verdict, tag), flush=True)


if __name__ == "__main__":
    sys.exit(main())
