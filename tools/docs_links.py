#!/usr/bin/env python3
"""Checks the links between the docs: README.md, CONTRIBUTING.md and docs/*.md.

Every link [text](TARGET) whose TARGET is not a web address must name a file
of the source tree (relative to the doc that links it), and its #ANCHOR, if
any, a heading of that file as the anchors of GitHub and of most Markdown
viewers are made from headings: lower case, the characters that are neither
letters, digits, spaces, '-' nor '_' left out, each space a '-', a repeated
heading numbered (-1, -2). Links and headings inside code blocks and code
spans do not count. A doc with a heading "Contents" must link from it (the
lines up to its next heading) to every heading of levels 2 and 3 after it.
Prints each broken link, and each heading such contents leave out, with its
doc and line; exits 1 when there is one, 0 otherwise.

  docs_links.py [SOURCE_DIR]
"""

import glob
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^()\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(path):
    """(line number, text) of each line of `path` outside code blocks, its code spans removed."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                yield number, re.sub(r"`[^`]*`", "", line.rstrip("\n"))


def headings(path):
    """(line number, level, anchor) of each heading of `path`, in order."""
    found = []
    seen = {}
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            match = None if fenced else HEADING.match(line.rstrip("\n"))
            if not match:
                continue
            text = match.group(2).lower()
            slug = "".join(c for c in text if c.isalnum() or c in " -_").replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.append((number, len(match.group(1)), slug if count == 0 else f"{slug}-{count}"))
    return found


def anchors(path):
    """The anchors of the headings of `path`."""
    return {anchor for _, _, anchor in headings(path)}


def left_out_of_contents(doc, source):
    """Prints each heading of levels 2 and 3 that the contents of `doc` do not link; returns how many."""
    found = headings(doc)
    at = next((i for i, (_, _, anchor) in enumerate(found) if anchor == "contents"), None)
    if at is None:
        return 0
    start = found[at][0]
    end = found[at + 1][0] if at + 1 < len(found) else float("inf")
    linked = set()
    for number, line in prose_lines(doc):
        if start < number < end:
            linked.update(target[1:] for target in LINK.findall(line) if target.startswith("#"))
    missing = 0
    for number, level, anchor in found[at + 1:]:
        if level in (2, 3) and anchor not in linked:
            print(f"docs_links: {os.path.relpath(doc, source)}:{number}: the contents leave out '#{anchor}'")
            missing += 1
    return missing


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    docs = [os.path.join(source, "README.md"), os.path.join(source, "CONTRIBUTING.md")]
    docs += sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    broken = 0
    checked = 0
    for doc in docs:
        for number, line in prose_lines(doc):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue
                checked += 1
                path, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                where = f"{os.path.relpath(doc, source)}:{number}"
                if not os.path.exists(linked):
                    print(f"docs_links: {where}: '{target}' names no file ({os.path.relpath(linked, source)})")
                    broken += 1
                elif anchor and (not linked.endswith(".md") or anchor not in anchors(linked)):
                    print(f"docs_links: {where}: '{target}': {os.path.relpath(linked, source)} has no heading "
                          f"of the anchor '{anchor}'")
                    broken += 1
        broken += left_out_of_contents(doc, source)
    print(f"docs_links: {checked} links checked, {broken} broken or left out of the contents")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
