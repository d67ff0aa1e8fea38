#!/usr/bin/env python3
"""Writes, or checks, the example outputs of the docs from the built programs.

Every example in README.md and docs/*.md sits between two markers,

    <!-- example: NAME -->
    ```
    $ quendrix-profile --cpu 1
    ...what it printed...
    ```
    <!-- end of example -->

and EXAMPLES below says what NAME runs. Each example runs in a scratch
folder of its own (never in the work tree), with the programs named as the
docs name them (quendrix-profile, quendrix-bench) found first on PATH.

  docs_examples.py write --profile P --bench B [--other-profile P2]
      runs every example and writes its command and output between its
      markers; an example marked `record` also keeps the result files it
      made in tools/docs_examples/ (the files the examples that only read
      results read), and the example `plot` writes docs/profile-example.svg.
      --other-profile is a second build's quendrix-profile (a Debug build,
      say), for the examples that compare two builds; without it they
      compare two runs of the same build. --only NAME,... writes those
      examples alone.
  docs_examples.py check --profile P --bench B
      runs them again and compares: an example that reads only the saved
      result files (or prints no timing) must print exactly what the docs
      show; one that times a run must print the same lines with other
      figures (its numbers and hashes masked; the warnings, notes and the
      deadline's verdict, which depend on the machine, left out; the lines
      of where it ran by their first words; an example's `loose` lines, a
      verdict of two builds that check runs as one, by their first words,
      and its `dropped` lines not at all). Exits 1 with a diff when one
      differs, 0 when all agree.
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(SOURCE, "tools", "docs_examples")
DOCS = ["README.md", "docs/profile.md", "docs/reference.md"]

# What each example runs. `commands`: the command lines as the docs show
# them, run one after the other in the same folder by bash (their output
# and error, as a terminal shows both, in the block after "$ command");
# `exact`: printed the same every time (it reads saved result files, or
# times nothing); `files`: saved result files copied into the folder
# first; `record`: result files the commands write, kept in RESULTS;
# `quick`: replacements made in check mode, so that the check runs short
# (the masked figures are the same); `other`: commands that run the second
# build, whose program is named quendrix-profile-b; `loose` and `dropped`:
# patterns of lines that depend on the builds compared, which check compares
# by their first words or not at all (check has one build, the docs two).
EXAMPLES = {
    "how-fast": {
        "commands": ["quendrix-profile --cpu 1 --svg latency.svg"],
        "svg": "latency.svg",
        # Two runs, not twenty: the same lines.
        "quick": [("--cpu 1", "--cpu 1 --repetitions 2")],
    },
    "deadline": {
        "commands": ["quendrix-profile --cpu 1 --period 1ms --duration 10s"],
        "quick": [("--duration 10s", "--duration 1s")],
    },
    "record-builds": {
        # Not shown: the two result files that the comparisons read.
        "commands": ["quendrix-profile --cpu 1 --repetitions 10 --json base.json >/dev/null",
                     "quendrix-profile-b --cpu 1 --repetitions 10 --json new.json >/dev/null"],
        "record": ["base.json", "new.json"],
        "hidden": True,
    },
    "ab": {
        # The two builds where the guide makes them: make run's, and the
        # preset debug's.
        "setup": ["mkdir -p build/release/profile build/debug/profile",
                  "ln -s \"$(command -v quendrix-profile)\" build/release/profile/quendrix-profile",
                  "ln -s \"$(command -v quendrix-profile-b)\" build/debug/profile/quendrix-profile"],
        "commands": ["quendrix-profile ab --cpu 1 build/release/profile/quendrix-profile "
                     "build/debug/profile/quendrix-profile"],
        # Fewer rounds (the plan's line wraps at the same word) and shorter
        # runs.
        "quick": [("--cpu 1", "--cpu 1 --rounds 30 --iterations 2000")],
        "loose": [r"^(\S+ is \S+ (slower|faster) than|\S+ is within|no significant difference|inconclusive)"],
        # The other programs' builds, the lines they wrap onto, and what
        # differs between the builds.
        "dropped": [r"^ {10}[A-Z]  ", r"^ {13}\S", r"  \|  ", r"^  in parentheses: "],
    },
    "compare": {
        "commands": ["quendrix-profile compare base.json new.json"],
        "files": ["base.json", "new.json"],
        "exact": True,
    },
    "gate": {
        "commands": ["quendrix-profile compare --fail-above 5 base.json new.json >comparison.txt",
                     "echo \"exit status $?\"", "tail -n 1 comparison.txt"],
        "files": ["base.json", "new.json"],
        "exact": True,
    },
    "bad-files": {
        "setup": ["printf 'Some notes\\n' >notes.txt",
                  "printf '{\"name\": \"app\"}\\n' >package.json",
                  "printf '{\"schema\": \"quendrix-profile/9\"}\\n' >new.json",
                  "printf '{\"schema\": \"quendrix-profile/3\", \"runs\": []}\\n' >empty.json",
                  "printf '{\"schema\": \"quendrix-profile/3\", \"runs\": [{\"mean_ns\": 0}]}\\n' >zero.json",
                  "printf '{\"schema\": \"quendrix-profile/3\", \"x\": 1e999}\\n' >n.json",
                  "head -c 2000 base.json >cut.json"],
        "commands": ["quendrix-profile compare base.json old.json",
                     "quendrix-profile compare base.json notes.txt",
                     "quendrix-profile compare base.json package.json",
                     "quendrix-profile compare base.json new.json",
                     "quendrix-profile compare base.json empty.json",
                     "quendrix-profile compare base.json zero.json",
                     "quendrix-profile compare base.json n.json",
                     "quendrix-profile compare base.json cut.json",
                     "quendrix-profile compare base.json ./base.json"],
        "files": ["base.json"],
        "exact": True,
    },
    "bench": {
        "commands": ["quendrix-bench --help"],
    },
}

MARKER = re.compile(r"<!-- example: ([a-z0-9-]+) -->\n(.*?)<!-- end of example -->\n", re.S)


def run_example(name, entry, programs, check):
    """The text of the block of `name`: each command and what it printed."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "run")
        tools = os.path.join(scratch, "bin")
        os.mkdir(folder)
        os.mkdir(tools)
        for shown, path in programs.items():
            if path:
                os.symlink(os.path.abspath(path), os.path.join(tools, shown))
        for saved in entry.get("files", []):
            shutil.copy(os.path.join(RESULTS, saved), os.path.join(folder, saved))
        environment = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
        for line in entry.get("setup", []):
            subprocess.run(["bash", "-c", line], cwd=folder, env=environment, check=True)
        # One shell for all the commands, so that one may read what the one
        # before it left ($?); each is shown before its output.
        script = "exec 2>&1\n"
        for command in entry["commands"]:
            run = command
            if check:
                for old, new in entry.get("quick", []):
                    run = run.replace(old, new)
            # The status of the command before survives its line.
            script += ("status=$?; printf '%s\\n' " + shlex.quote("$ " + command) + "; (exit $status); " + run +
                       "\n")
        done = subprocess.run(["bash", "-c", script], cwd=folder, env=environment, capture_output=True,
                              text=True, check=False)
        text = done.stdout + done.stderr
        kept = {}
        for made in entry.get("record", []):
            with open(os.path.join(folder, made), encoding="utf-8") as f:
                kept[made] = f.read()
        svg = None
        if entry.get("svg"):
            with open(os.path.join(folder, entry["svg"]), encoding="utf-8") as f:
                svg = f.read()
    return text, kept, svg


def block(text):
    return "```\n" + text + "```\n"


# A time with its unit, which a slower build reaches in another unit, is
# masked by its form alone: a latency in a sentence, a number, a space and
# ns, \u00b5s, ms or s ("1.5 ms"), is T; a duration as the command line spells
# it, with no space and us for the micro sign ("250us", "1.5ms", "12h"), is
# D. A time of neither form stays as it is, digits masked, so that an
# example left in an old form ("44.622024966s" where the program now says
# "44.6 s") fails the check. A latency may be a difference of two, below
# zero.
LATENCY = r"-?\b\d+(\.\d+)? (ns|\u00b5s|ms|s)\b"
DURATION = r"\b\d+(\.\d+)?(ns|us|ms|s|m|h|d)\b"


def mask_times(line):
    return re.sub(DURATION, "D", re.sub(LATENCY, "T", line))


def time_forms(line):
    return re.findall(r"\b[TD]\b", mask_times(re.sub(r"\b[TD]\b", "", line)))


# A timed run's lines with their figures masked: what must stay the same
# from run to run and machine to machine.
def shape(text, entry=None):
    entry = entry or {}
    lines = text.splitlines()
    kept = []
    skipping = False
    paragraph = False
    for line in lines:
        if line in ("Warnings", "Notes"):
            skipping = True
            continue
        if skipping:
            skipping = line != ""
            continue
        if paragraph and line.startswith("  ") and not line.startswith("   "):
            # Where it ran says the machine, which differs; its times keep
            # their form.
            if kept and kept[-1].startswith("Ran on"):
                kept[-1] = " ".join([kept[-1]] + time_forms(line))
            continue
        paragraph = False
        if any(re.search(pattern, line) for pattern in entry.get("dropped", [])):
            continue
        if line.startswith(("Deadline ", "Built by ", "Ran on ")):
            paragraph = True
            kept.append(" ".join(line.split()[:2] + (time_forms(line) if line.startswith("Ran on ") else [])))
            continue
        if any(re.search(pattern, line) for pattern in entry.get("loose", [])):
            paragraph = True
            kept.append("VERDICT")
            continue
        masked = re.sub(r"\b(?=[0-9a-f]*[a-f])[0-9a-f]{7,}(-dirty)?\b", "H", line)
        masked = mask_times(masked)
        masked = re.sub(r"-?\d+(\.\d+)?", "N", masked)
        # A ratio within the rounds' spread, which another pair of builds
        # need not have, in parentheses.
        masked = re.sub(r"\(N\)", "N", masked)
        kept.append(" ".join(masked.split()))
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["write", "check"])
    parser.add_argument("--profile", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--other-profile")
    parser.add_argument("--only", help="write these examples alone (names by commas)")
    arguments = parser.parse_args()
    only = set(arguments.only.split(",")) if arguments.only else None
    check = arguments.mode == "check"
    programs = {"quendrix-profile": arguments.profile, "quendrix-bench": arguments.bench,
                "quendrix-profile-b": arguments.other_profile or arguments.profile}

    documents = {}
    for doc in DOCS:
        with open(os.path.join(SOURCE, doc), encoding="utf-8") as f:
            documents[doc] = f.read()
    shown = {name: (doc, body) for doc, text in documents.items() for name, body in MARKER.findall(text)}
    unknown = sorted(set(shown) - set(EXAMPLES))
    if unknown:
        print("docs_examples: the docs have examples this script does not know: " + ", ".join(unknown))
        return 1

    failures = 0
    outputs = {}
    for name, entry in EXAMPLES.items():
        if check and (entry.get("record") or name not in shown):
            continue
        if only is not None and name not in only:
            continue
        text, kept, svg = run_example(name, entry, programs, check)
        outputs[name] = text
        if check:
            expected = shown[name][1]
            if entry.get("exact"):
                same = block(text) == expected
                a, b = expected.splitlines(), block(text).splitlines()
            else:
                a, b = shape(expected, entry), shape(block(text), entry)
                same = a == b
            if not same:
                failures += 1
                print(f"docs_examples: the example '{name}' of {shown[name][0]} is not what the programs print:")
                sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(a, b, "docs", "now", lineterm=""))
            continue
        for made, content in kept.items():
            os.makedirs(RESULTS, exist_ok=True)
            with open(os.path.join(RESULTS, made), "w", encoding="utf-8") as f:
                f.write(content)
        if svg is not None and name == "how-fast":
            with open(os.path.join(SOURCE, "docs", "profile-example.svg"), "w", encoding="utf-8") as f:
                f.write(svg)
    if check:
        print(f"docs_examples: {len(outputs)} examples checked, {failures} differ")
        return 1 if failures else 0
    for doc, text in documents.items():
        new = MARKER.sub(lambda m: f"<!-- example: {m.group(1)} -->\n" + block(outputs[m.group(1)]) +
                         "<!-- end of example -->\n" if m.group(1) in outputs else m.group(0), text)
        if new != text:
            with open(os.path.join(SOURCE, doc), "w", encoding="utf-8") as f:
                f.write(new)
            print(f"docs_examples: wrote the examples of {doc}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
