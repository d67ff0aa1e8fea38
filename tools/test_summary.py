#!/usr/bin/env python3
"""One suite's tests in a few lines, from the JUnit file ctest wrote.

Usage: test_summary.py SUITE JUNIT.xml

Prints the output of each test that failed, then a line for each test that
was skipped with its reason (a GoogleTest skip's message, or else the last
line the test printed), and ends with one line:
    SUITE: N passed, N failed, N skipped
Exits 0; `make test` takes the status from ctest itself.
"""
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    # GoogleTest: "FILE:LINE: Skipped", then the message.
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines):
            return lines[i + 1]
    # The others say why on their last line before ctest's own.
    return lines[-1] if lines else "no reason given"


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    suite, path = sys.argv[1], sys.argv[2]
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"{suite}: no summary: {error}")
        return 0
    passed, failed, skipped = [], [], []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        status = case.get("status", "")
        if case.find("failure") is not None or status == "fail":
            failed.append((name, output))
        elif case.find("skipped") is not None or status in ("notrun", "disabled"):
            skipped.append((name, output))
        else:
            passed.append(name)
    for name, output in failed:
        print(f"--- {suite}: {name} failed; its output:")
        print(output.rstrip())
    for name, output in skipped:
        print(f"{suite}: skipped {name}: {skip_reason(output)}")
    print(f"{suite}: {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
