#!/usr/bin/env python3
"""A mutation pass: one-line changes of the code, each built and tested.

Each row of the table (tools/mutations.tsv) is one change of one line of one
source file: the text to find (it must occur exactly once in the file, on one
line) and its replacement. For each row the pass applies the change, builds
a preset (release, which carries the test suite) incrementally, runs the
Linux suite with a timeout per test, and puts the file back; a change that
the suite does not notice survived.
The outcome of each row:

  killed     a test failed; the failing tests are named
  timeout    only tests that ran out of time failed (a hang), reported apart
  survived   every test passed
  unstable   a failing test passed when run again: not counted as killed
  no-build   the change does not compile (not counted)

Usage:
  tools/mutation_pass.py [TABLE...] [--preset NAME] [--build DIR] [--jobs N] [--timeout S]
                         [--only ID,ID...] [--results FILE]

Run it on a copy of the tree that nobody edits meanwhile (for example
`git archive HEAD | tar -x -C "$(mktemp -d)"`): it changes the sources in
place while it runs. It restores each file after its row, and on an
interrupt. The results go to FILE (TSV, default build/mutation-results.tsv)
with a summary per folder on standard output. TMPDIR is pointed at a folder
of the pass's own, so that the tests' scratch files do not meet those of
another suite running on the machine.
"""

import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The folders the score is given for, by the start of a file's path.
FOLDERS = [
    ("model/", "model"),
    ("bench/", "bench"),
    ("report/", "report"),
    ("profile/text/", "text"),
    ("profile/cli/", "cli"),
    ("profile/results/", "results"),
    ("profile/compare/", "compare"),
    ("profile/measure/", "measure"),
    ("profile/output/", "output"),
    ("profile/rounds/", "rounds"),
    ("profile/files/", "files"),
    ("profile/live/", "live"),
    ("profile/history/", "history"),
    ("profile/", "profile"),
    ("packaging/", "packaging"),
]


def folder_of(path):
    for prefix, name in FOLDERS:
        if path.startswith(prefix):
            return name
    return "other"


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 4:
                sys.exit(f"{path}:{number}: expected ID, FILE, FROM, TO and a note, tab-separated")
            rows.append(
                {
                    "id": fields[0],
                    "file": fields[1],
                    "from": fields[2],
                    "to": fields[3],
                    "note": fields[4] if len(fields) > 4 else "",
                    "line": number,
                }
            )
    ids = [row["id"] for row in rows]
    duplicates = {i for i in ids if ids.count(i) > 1}
    if duplicates:
        sys.exit(f"{path}: ids used twice: {', '.join(sorted(duplicates))}")
    return rows


def run(command, log, timeout=None, env=None):
    with open(log, "w", encoding="utf-8") as out:
        try:
            return subprocess.run(
                command, cwd=ROOT, stdout=out, stderr=subprocess.STDOUT, timeout=timeout, env=env
            ).returncode
        except subprocess.TimeoutExpired:
            return -1


FAILED_LINE = re.compile(r"^\s*\d+ - (\S+) \((Failed|Timeout|Not Run|SEGFAULT|Child aborted|Exception|\w+)\)")


def failed_tests(log):
    """The tests ctest listed as failed, with why: {name: reason}."""
    failed = {}
    listing = False
    with open(log, encoding="utf-8", errors="replace") as text:
        for line in text:
            if line.startswith("The following tests FAILED"):
                listing = True
                continue
            if listing:
                match = FAILED_LINE.match(line)
                if match:
                    failed[match.group(1)] = match.group(2)
    return failed


class Pass:
    def __init__(self, args):
        self.build = os.path.join(ROOT, args.build)
        self.preset = args.preset
        self.jobs = args.jobs
        self.timeout = args.timeout
        self.logs = os.path.join(self.build, "mutation-logs")
        os.makedirs(self.logs, exist_ok=True)
        self.scratch = tempfile.mkdtemp(prefix="quendrix-mutation-")
        # Open to the unprivileged user some tests run as.
        os.chmod(self.scratch, 0o755)
        self.env = dict(os.environ, TMPDIR=self.scratch)

    def configure(self):
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            log = os.path.join(self.logs, "configure.log")
            if run(["cmake", "--preset", self.preset, "-B", self.build], log) != 0:
                sys.exit(f"the configuration failed: {log}")

    def build_tree(self, log):
        return run(["cmake", "--build", self.build, "-j", str(self.jobs)], log) == 0

    def test(self, log, only=None):
        command = [
            "ctest", "--test-dir", self.build, "--no-tests=error", "-j", str(self.jobs),
            "--timeout", str(self.timeout),
        ]
        if only:
            command += ["-R", "^(" + "|".join(re.escape(name) for name in only) + ")$"]
        # The whole suite in time: the timeouts of its tests, a few at once.
        code = run(command, log, timeout=self.timeout * 20, env=self.env)
        return code, failed_tests(log)

    def baseline(self):
        if not self.build_tree(os.path.join(self.logs, "baseline-build.log")):
            sys.exit("the unchanged tree does not build")
        code, failed = self.test(os.path.join(self.logs, "baseline-test.log"))
        if code != 0:
            sys.exit(f"the unchanged tree fails its tests: {', '.join(failed) or code}")

    def mutate(self, row):
        path = os.path.join(ROOT, row["file"])
        with open(path, encoding="utf-8") as source:
            original = source.read()
        lines = [line for line in original.split("\n") if row["from"] in line]
        if original.count(row["from"]) != 1 or len(lines) != 1:
            return "bad-row", f"the text occurs {original.count(row['from'])} times"
        mutated = original.replace(row["from"], row["to"])
        log = os.path.join(self.logs, row["id"])
        try:
            with open(path, "w", encoding="utf-8") as source:
                source.write(mutated)
            if not self.build_tree(log + ".build.log"):
                return "no-build", ""
            code, failed = self.test(log + ".test.log")
            if code == 0:
                return "survived", ""
            if not failed:
                return "killed", f"ctest ended with {code}"
            timeouts = [name for name, why in failed.items() if why == "Timeout"]
            others = [name for name in failed if name not in timeouts]
            if not others:
                return "timeout", " ".join(sorted(timeouts))
            # A failure that does not come again is the machine's, not the
            # change's.
            again, _ = self.test(log + ".retest.log", only=others)
            if again == 0:
                return "unstable", " ".join(sorted(others))
            return "killed", " ".join(sorted(others)[:6]) + (" ..." if len(others) > 6 else "")
        finally:
            with open(path, "w", encoding="utf-8") as source:
                source.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tables", nargs="*", default=[os.path.join(ROOT, "tools", "mutations.tsv")])
    parser.add_argument("--preset", default="release")
    parser.add_argument("--build", default="build/mutation")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--timeout", type=int, default=30)
    parser.add_argument("--only", default="")
    parser.add_argument("--results", default="build/mutation-results.tsv")
    args = parser.parse_args()

    rows = [row for table in args.tables for row in read_table(table)]
    ids = [row["id"] for row in rows]
    if len(set(ids)) != len(ids):
        sys.exit("an id is used in two tables")
    if args.only:
        wanted = set(args.only.split(","))
        rows = [row for row in rows if row["id"] in wanted]
    # An interrupt ends the pass through the finally above, which restores
    # the file being changed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    mutation = Pass(args)
    mutation.configure()
    print(f"baseline: building and testing the unchanged tree in {mutation.build}", flush=True)
    mutation.baseline()
    results_path = os.path.join(ROOT, args.results)
    counts = collections.defaultdict(collections.Counter)
    try:
        with open(results_path, "w", encoding="utf-8") as results:
            results.write("id\tfolder\tfile\toutcome\tdetail\tseconds\tfrom\tto\tnote\n")
            for number, row in enumerate(rows, 1):
                start = time.time()
                outcome, detail = mutation.mutate(row)
                seconds = round(time.time() - start)
                folder = folder_of(row["file"])
                counts[folder][outcome] += 1
                results.write(
                    "\t".join(
                        [row["id"], folder, row["file"], outcome, detail, str(seconds), row["from"],
                         row["to"], row["note"]]
                    )
                    + "\n"
                )
                results.flush()
                print(f"[{number}/{len(rows)}] {row['id']} {outcome} {detail} ({seconds} s)", flush=True)
    finally:
        shutil.rmtree(mutation.scratch, ignore_errors=True)

    print("\nfolder     killed  timeout  survived  unstable  total  score (killed and timeouts of total)")
    for folder in [name for _, name in FOLDERS] + ["other"]:
        c = counts.get(folder)
        if not c:
            continue
        total = c["killed"] + c["timeout"] + c["survived"] + c["unstable"]
        score = (c["killed"] + c["timeout"]) / total * 100 if total else 0.0
        print(f"{folder:10} {c['killed']:6} {c['timeout']:8} {c['survived']:9} {c['unstable']:9} "
              f"{total:6}  {score:5.1f}%" + (f"  ({c['no-build']} no-build)" if c["no-build"] else "")
              + (f"  ({c['bad-row']} bad rows)" if c["bad-row"] else ""))
    every = collections.Counter()
    for c in counts.values():
        every.update(c)
    total = every["killed"] + every["timeout"] + every["survived"] + every["unstable"]
    if total:
        print(f"{'all':10} {every['killed']:6} {every['timeout']:8} {every['survived']:9} "
              f"{every['unstable']:9} {total:6}  {(every['killed'] + every['timeout']) / total * 100:5.1f}%")
    print(f"results: {results_path}")


if __name__ == "__main__":
    main()
