#!/usr/bin/env python3
"""What the profile's clock costs a step: quendrix-profile's mean step against
quendrix-bench's, alternated and pinned, for one or more build trees.

    tools/clock_overhead.py [--rounds N] [--cpu K] [--repetitions R] BUILD [BUILD...]

Each BUILD is a build tree with bench/quendrix-bench and profile/quendrix-profile
(a Windows tree's .exe files run under Wine, through cmake/wine-run.sh, with
the prefix BUILD/wineprefix). Every round runs, for each tree in turn (the
order rotates from round to round), the benchmark and then the profile
(--format json, --repetitions R), each pinned to CPU K with taskset. For a
Windows tree a Windows program that only waits (ping) runs unpinned for as
long as the rounds last: Wine's own processes (wineserver, services.exe,
explorer.exe ...) then run on from it, unpinned, instead of starting with
every measured program on its CPU, where they took up to a fifth of the
benchmark's 0.1 s. A
round's ratio is the profile's mean step (steps.mean_ns) over the mean of the
benchmark run just before it (line 5 of its report).

Printed per tree: the median of the rounds' ratios, with their lowest and
highest; the median of the benchmark's and of the profile's means; the cost
of one reading (clock.reading_p50_ns), the clock and its granularity as the
profile reports them (when it does); and the smallest step between distinct
values of the profile's curve (the histogram's buckets that hold steps) and
between its distinct reported percentiles, from the round with the most
distinct curve points.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run.sh")
AVERAGE = re.compile(r"^Average loop latency: [0-9.]+ \S+ \(([0-9.]+) ns\)$", re.M)


def program(tree, name):
    """The command that runs the program `name` of `tree`."""
    for folder in ("bench", "profile"):
        for suffix in ("", ".exe"):
            path = os.path.join(tree, folder, name + suffix)
            if os.path.exists(path):
                if suffix:
                    return [WINE_RUN, os.path.join(os.path.abspath(tree), "wineprefix"), path]
                return [path]
    sys.exit(f"clock_overhead.py: no {name} in {tree}")


def run(command, cpu):
    result = subprocess.run(["taskset", "-c", str(cpu)] + command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"clock_overhead.py: {' '.join(command)} ended with {result.returncode}:\n{result.stderr}")
    return result.stdout


def keep_wine_running(trees):
    """A waiting Windows program in the prefix of each Windows tree, unpinned."""
    keepers = []
    for tree in trees:
        command = program(tree, "quendrix-bench")
        if len(command) > 1:
            keepers.append(subprocess.Popen(command[:2] + ["ping", "-n", "100000", "127.0.0.1"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if keepers:
        time.sleep(5)  # until Wine's processes have started
    return keepers


def smallest_step(values):
    distinct = sorted(set(values))
    steps = [b - a for a, b in zip(distinct, distinct[1:])]
    return min(steps) if steps else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--cpu", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=20)
    parser.add_argument("trees", nargs="+")
    options = parser.parse_args()

    rounds = {tree: [] for tree in options.trees}
    keepers = keep_wine_running(options.trees)
    try:
        measure(options, rounds)
    finally:
        for keeper in keepers:
            keeper.terminate()
            keeper.wait()
    summarize(options, rounds)


def measure(options, rounds):
    for round_index in range(options.rounds):
        shift = round_index % len(options.trees)
        for tree in options.trees[shift:] + options.trees[:shift]:
            report = run(program(tree, "quendrix-bench"), options.cpu)
            bench_ns = float(AVERAGE.search(report).group(1))
            document = json.loads(run(program(tree, "quendrix-profile") +
                                      ["--format", "json", "--repetitions", str(options.repetitions)],
                                      options.cpu))
            rounds[tree].append((bench_ns, document))
        print(f"round {round_index + 1} of {options.rounds}", file=sys.stderr)


def summarize(options, rounds):
    for tree in options.trees:
        results = rounds[tree]
        ratios = [document["steps"]["mean_ns"] / bench_ns for bench_ns, document in results]
        clock = results[-1][1]["clock"]
        finest = max((document for _, document in results), key=lambda d: len(d["curve"]))
        steps = finest["steps"]
        percentiles = [steps[key] for key in
                       ("min_ns", "p50_ns", "p90_ns", "p99_ns", "p99_9_ns", "p99_99_ns", "max_ns")]
        print(f"{tree}:")
        print(f"  profile mean / bench mean: median {statistics.median(ratios):.4f} of {len(ratios)} rounds "
              f"(lowest {min(ratios):.4f}, highest {max(ratios):.4f})")
        print(f"  bench mean: median {statistics.median(b for b, _ in results):.1f} ns; profile mean: median "
              f"{statistics.median(d['steps']['mean_ns'] for _, d in results):.1f} ns")
        readings = [d["clock"]["reading_p50_ns"] for _, d in results]
        print(f"  one reading (median of back-to-back pairs): median {statistics.median(readings)} ns "
              f"of the rounds (from {min(readings)} to {max(readings)})")
        for key in ("source", "granularity_ns", "resolution_ns", "record_ns", "tsc_frequency_hz",
                    "calibration_uncertainty_ppm"):
            if key in clock:
                print(f"  clock.{key}: {clock[key]}")
        print(f"  smallest step between distinct curve values: {smallest_step(p['value_ns'] for p in finest['curve'])} ns"
              f" ({len(finest['curve'])} points); between distinct percentiles (min to max): "
              f"{smallest_step(percentiles)} ns {percentiles}")


if __name__ == "__main__":
    main()
