#!/usr/bin/env python3
"""Checks the text of SVG plots as a browser lays it out.

Loads every SVG given in one page in headless Chromium, measures the box of
each text element there (getBoundingClientRect, after the browser's own
layout with its own fonts), and reports:
  - two texts whose boxes overlap,
  - a text over a marked point (a circle),
  - a text across an edge of a frame (a rectangle without fill: the plot
    area and its panels), and
  - a text that reaches outside the canvas,
  - with --title FILE=TEXT: a plot whose title is not TEXT, as the browser
    shows it: the lines of its own title (class "title", not those of a
    plot nested in it), each line's whole text where it was cut (its
    tooltip), joined by spaces; and a title line that does not lie above
    every other text of the plot.
Prints one line per finding and exits 1 if there is any, 0 if there is
none. Exits 77 (the test runner's "skipped") with a line when no Chromium
is found: on PATH as chromium, chromium-browser or google-chrome, or named
by --chromium or the environment variable QUENDRIX_CHROMIUM.

Usage: svg_label_check.py [--chromium PATH] [--tolerance PX] [--title FILE=TEXT]... FILE.svg...
"""

import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

# Runs in the page after the SVGs: every text's box against every other
# text, every circle, every frame's edges and its canvas. Boxes are in CSS
# pixels, the SVGs drawn at their own size.
MEASURE = r"""
const tolerance = TOLERANCE;
const findings = [];
const box = (element) => element.getBoundingClientRect();
const overlap = (a, b) =>
  Math.min(a.right, b.right) - Math.max(a.left, b.left) > tolerance &&
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > tolerance;
const name = (element) => JSON.stringify(element.textContent);
document.querySelectorAll("div.plot").forEach((plot) => {
  const file = plot.dataset.file;
  const svg = plot.querySelector("svg");
  const canvas = box(svg);
  const texts = [...svg.querySelectorAll("text")].filter((t) => t.textContent.trim() !== "");
  const boxes = texts.map(box);
  const circles = [...svg.querySelectorAll("circle")].map(box);
  const frames = [...svg.querySelectorAll("rect")]
    .filter((r) => r.getAttribute("fill") === "none")
    .map(box);
  texts.forEach((text, i) => {
    const b = boxes[i];
    if (b.left < canvas.left - tolerance || b.right > canvas.right + tolerance ||
        b.top < canvas.top - tolerance || b.bottom > canvas.bottom + tolerance) {
      findings.push(`${file}: ${name(text)} reaches outside the canvas`);
    }
    for (let j = i + 1; j < texts.length; ++j) {
      if (overlap(b, boxes[j])) {
        findings.push(`${file}: ${name(text)} overlaps ${name(texts[j])}`);
      }
    }
    circles.forEach((c) => {
      if (overlap(b, c)) {
        findings.push(`${file}: ${name(text)} lies over a marked point`);
      }
    });
    frames.forEach((f) => {
      // An edge runs from `low` to `high` at `at`; the box lies across it
      // when it reaches past both sides and along the edge's length.
      const across = (at, low, high, from, to, alongFrom, alongTo) =>
        from < at - tolerance && to > at + tolerance && Math.min(high, alongTo) - Math.max(low, alongFrom) > tolerance;
      if (across(f.left, f.top, f.bottom, b.left, b.right, b.top, b.bottom) ||
          across(f.right, f.top, f.bottom, b.left, b.right, b.top, b.bottom) ||
          across(f.top, f.left, f.right, b.top, b.bottom, b.left, b.right) ||
          across(f.bottom, f.left, f.right, b.top, b.bottom, b.left, b.right)) {
        findings.push(`${file}: ${name(text)} lies across the edge of a frame`);
      }
    });
  });
  // The plot's own title: the lines of class "title" of its outer svg.
  const own = texts.filter((t) => t.classList.contains("title") && t.closest("svg") === svg);
  const whole = (t) => (t.querySelector("title") ? t.querySelector("title") : t).textContent;
  const title = own.map(whole).join(" ");
  const titleBottom = Math.max(...own.map(box).map((b) => b.bottom));
  texts.forEach((text, i) => {
    if (!own.includes(text) && boxes[i].top < titleBottom - tolerance) {
      findings.push(`${file}: ${name(text)} lies level with the title`);
    }
  });
  findings.push(`title ${file}: ${JSON.stringify(title)}`);
  findings.push(`measured ${file}: ${texts.length} texts`);
});
document.getElementById("report").textContent = JSON.stringify(findings);
"""


def find_chromium(named):
    for candidate in [named, os.environ.get("QUENDRIX_CHROMIUM")]:
        if candidate:
            return shutil.which(candidate) or (candidate if os.access(candidate, os.X_OK) else None)
    for program in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(program)
        if found:
            return found
    return None


def page(files, tolerance):
    parts = ["<!DOCTYPE html><html><head><meta charset=\"utf-8\">",
             "<style>body{margin:0} div.plot{margin:0 0 20px 0;line-height:0}</style></head><body>"]
    for path in files:
        with open(path, encoding="utf-8") as f:
            svg = f.read()
        svg = re.sub(r"^<\?xml[^>]*\?>\s*", "", svg)
        parts.append(f"<div class=\"plot\" data-file=\"{html.escape(path)}\">{svg}</div>")
    parts.append("<pre id=\"report\">not measured</pre>")
    parts.append("<script>" + MEASURE.replace("TOLERANCE", repr(tolerance)) + "</script></body></html>")
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description="Checks the labels of SVG plots in headless Chromium.")
    parser.add_argument("--chromium", help="the browser to run (default: chromium on PATH)")
    parser.add_argument("--tolerance", type=float, default=0.5,
                        help="boxes that overlap by no more than this many pixels do not count")
    parser.add_argument("--title", action="append", default=[], metavar="FILE=TEXT",
                        help="the title FILE's plot must have (may be given for several files)")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    titles = {}
    for given in arguments.title:
        path, separator, text = given.partition("=")
        if not separator:
            parser.error(f"--title {given!r}: expected FILE=TEXT")
        titles[os.path.abspath(path)] = text
    chromium = find_chromium(arguments.chromium)
    if chromium is None:
        print("svg_label_check: no Chromium (chromium on PATH, or --chromium): skipped")
        return SKIPPED
    with tempfile.TemporaryDirectory() as scratch:
        page_path = os.path.join(scratch, "page.html")
        with open(page_path, "w", encoding="utf-8") as f:
            f.write(page([os.path.abspath(p) for p in arguments.files], arguments.tolerance))
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-quic",
                   "--user-data-dir=" + os.path.join(scratch, "profile"), "--dump-dom", "file://" + page_path]
        # Chromium will not start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        run = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    match = re.search(r"<pre id=\"report\">(.*?)</pre>", run.stdout, re.S)
    if run.returncode != 0 or match is None:
        print(f"svg_label_check: {chromium} failed (status {run.returncode}): {run.stderr[-2000:]}")
        return 2
    findings = json.loads(html.unescape(match.group(1)))
    for line in [line for line in findings if line.startswith("title ")]:
        path, _, shown = line[len("title "):].partition(": ")
        if path in titles and json.loads(shown) != titles[path]:
            findings.append(f"{path}: the title is {shown}, not {json.dumps(titles[path])}")
    findings = [line for line in findings if not line.startswith("title ")]
    problems = [line for line in findings if not line.startswith("measured ")]
    for line in findings:
        print(line)
    if len([line for line in findings if line.startswith("measured ")]) != len(arguments.files):
        print("svg_label_check: not every file was measured")
        return 2
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
