#!/usr/bin/env python3
"""What the profile's clock costs a step: quendrix-profile's mean step, and its
mean without readings, against quendrix-bench's, paired round by round and
pinned, for one or more build trees.

    tools/clock_overhead.py [--rounds N] [--cpu K] [--steps N] BUILD [BUILD...]

Each BUILD is a build tree with bench/quendrix-bench and profile/quendrix-profile
(a Windows tree's .exe files run under Wine, through cmake/wine-run.sh, with
the prefix BUILD/wineprefix). Every round runs, for each tree in turn (the
order of the trees rotates from round to round), the benchmark and the
profile, each pinned to CPU K with taskset, the benchmark first in one round
and the profile first in the next. Both sides give the same statistic: the
mean step of one run of N timed steps (100000, the benchmark's), timed only
at its ends by the benchmark (line 5 of its report); timed step by step by
the profile (--repetitions 1 --iterations N, its run's mean); and timed only
at its ends by the profile too, the second half of a warm-up of 2N steps
(--warmup 2N: its run's unobserved mean, over N steps). A round's ratios are
the profile's two figures over the benchmark's of the same round: a shared
machine changes speed from second to second, so the runs compared lie next
to each other, and noise, which only slows a run, weighs on both sides
alike.

For a Windows tree a Windows program that only waits (ping) runs unpinned
for as long as the rounds last: Wine's own processes (wineserver,
services.exe, explorer.exe ...) then run on from it, unpinned, instead of
starting with every measured program on its CPU, where they took up to a
fifth of the benchmark's 0.1 s.

Printed per tree: for each ratio (per-step mean / benchmark, unobserved /
benchmark) the median of the rounds' ratios with a 95% interval of that
median (distribution-free: from the order statistics of the rounds, by the
binomial distribution) and the lowest and highest round; with several trees
the same for each tree's profile against the first tree's, paired in the
round; the medians of the three means; the cost of one reading
(clock.reading_p50_ns), and the clock's figures as the profile reports them
(when it does); the smallest step between distinct values of the profile's
curve and between its distinct reported percentiles (p50 to p99.99), in any
round and the median over the rounds; and in how many rounds every
percentile from p50 to p99.99 lay in a histogram bucket that holds a
multiple of 100 ns (a percentile is reported as its bucket's highest value:
903 for 900), as a clock that moves in steps of 100 ns makes them.
"""

import argparse
import json
import math
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run.sh")
AVERAGE = re.compile(r"^Average loop latency: [0-9.]+ \S+ \(([0-9.]+) ns\)$", re.M)
PERCENTILES = ("min_ns", "p50_ns", "p90_ns", "p99_ns", "p99_9_ns", "p99_99_ns", "max_ns")
CLOCK_FIGURES = ("granularity_ns", "claimed_resolution_ns", "bookkeeping_ns", "tsc", "tsc_frequency_hz",
                 "calibration_ns", "calibration_uncertainty_ppm", "run_drift_ppm")
BENCH_STEPS = 100000  # quendrix-bench's timed steps, fixed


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
    if result.returncode != 0 and command[0] == WINE_RUN:
        # Wine has ended a program at its start now and then, with no output
        # and no message (CONTRIBUTING.md): once more, as CI does.
        print(f"clock_overhead.py: {' '.join(command)} ended with {result.returncode}; once more",
              file=sys.stderr)
        result = subprocess.run(["taskset", "-c", str(cpu)] + command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"clock_overhead.py: {' '.join(command)} ended with {result.returncode}:\n{result.stderr}")
    return result.stdout


def bench_mean(tree, cpu):
    return float(AVERAGE.search(run(program(tree, "quendrix-bench"), cpu)).group(1))


def profile_run(tree, options):
    """The profile's JSON of one run of the benchmark's shape."""
    arguments = ["--format", "json", "--repetitions", "1", "--iterations", str(options.steps),
                 "--warmup", str(2 * options.steps)]
    return json.loads(run(program(tree, "quendrix-profile") + arguments, options.cpu))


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


def measure(options):
    """Per tree, a list of rounds: (benchmark's mean, the profile's document)."""
    rounds = {tree: [] for tree in options.trees}
    for index in range(options.rounds):
        shift = index % len(options.trees)
        for tree in options.trees[shift:] + options.trees[:shift]:
            if index % 2 == 0:
                bench = bench_mean(tree, options.cpu)
                document = profile_run(tree, options)
            else:
                document = profile_run(tree, options)
                bench = bench_mean(tree, options.cpu)
            rounds[tree].append((bench, document))
        print(f"round {index + 1} of {options.rounds}", file=sys.stderr)
    return rounds


def step_mean(document):
    return document["runs"][0]["mean_ns"]


def unobserved_mean(document):
    return document["runs"][0]["unobserved_mean_ns"]


def median_interval(values, confidence=0.95):
    """The median of `values` and a distribution-free interval for it: the
    k-th smallest and k-th largest value, for the largest k whose interval
    holds the median with at least `confidence` (binomial, p = 1/2)."""
    ordered = sorted(values)
    n = len(ordered)
    if n < 6:
        return statistics.median(ordered), None, None
    # P(fewer than k of n below the median) for each k, until it passes the
    # tail allowed.
    tail = (1 - confidence) / 2
    cumulative, k = 0.0, 0
    while True:
        cumulative += math.comb(n, k) / 2 ** n
        if cumulative > tail:
            break
        k += 1
    k = max(k, 1)
    return statistics.median(ordered), ordered[k - 1], ordered[n - k]


def ratio_line(label, ratios):
    middle, low, high = median_interval(ratios)
    interval = f"95% CI {low:.4f} to {high:.4f}" if low is not None else "too few rounds for an interval"
    return (f"  {label}: median {middle:.4f} of {len(ratios)} rounds ({interval}; "
            f"lowest {min(ratios):.4f}, highest {max(ratios):.4f})")


def holds_multiple_of_100(value):
    """Whether the histogram bucket whose highest value is `value` holds a
    multiple of 100 (profile/measure/histogram.hpp: exact below 256, then
    128 buckets to each power of two)."""
    width = 1 if value < 256 else 2 ** (value.bit_length() - 8)
    return value // 100 * 100 >= value - value % width


def smallest_step(values):
    distinct = sorted(set(values))
    steps = [b - a for a, b in zip(distinct, distinct[1:])]
    return min(steps) if steps else None


def summarize(tree, results, base=None):
    print(f"{tree}:")
    print(ratio_line("profile's per-step mean / bench", [step_mean(d) / b for b, d in results]))
    print(ratio_line("profile's mean without readings / bench", [unobserved_mean(d) / b for b, d in results]))
    print(ratio_line("per-step mean / mean without readings, within the profile's run",
                     [step_mean(d) / unobserved_mean(d) for _, d in results]))
    if base is not None:
        print(ratio_line(f"per-step mean / {base[0]}'s", [step_mean(d) / step_mean(e)
                                                           for (_, d), (_, e) in zip(results, base[1])]))
        print(ratio_line(f"mean without readings / {base[0]}'s",
                         [unobserved_mean(d) / unobserved_mean(e) for (_, d), (_, e) in zip(results, base[1])]))
    print(f"  medians: bench {statistics.median(b for b, _ in results):.1f} ns, profile per step "
          f"{statistics.median(step_mean(d) for _, d in results):.1f} ns, without readings "
          f"{statistics.median(unobserved_mean(d) for _, d in results):.1f} ns")
    readings = [d["clock"]["reading_p50_ns"] for _, d in results]
    print(f"  one reading (median of back-to-back pairs): median {statistics.median(readings)} ns over the "
          f"rounds (from {min(readings)} to {max(readings)})")
    last = results[-1][1]
    print(f"  clock: {last['provenance'].get('clock', 'not reported')}")
    for key in CLOCK_FIGURES:
        if key in last["clock"]:
            print(f"    {key}: {last['clock'][key]}")
    curve_steps = [smallest_step(p["value_ns"] for p in d["curve"]) for _, d in results]
    percentile_steps = [smallest_step(d["steps"][key] for key in PERCENTILES[1:-1]) for _, d in results]
    print(f"  smallest step between distinct values of the curve: {min(curve_steps)} ns in any round, "
          f"median {statistics.median(curve_steps)} ns")
    print(f"  smallest step between distinct percentiles (p50, p90, p99, p99.9, p99.99): "
          f"{min(percentile_steps)} ns in any round, median {statistics.median(percentile_steps)} ns")
    multiples = sum(all(holds_multiple_of_100(d["steps"][key]) for key in PERCENTILES[1:-1])
                    for _, d in results)
    print(f"  rounds whose percentiles p50 to p99.99 all lie in a bucket with a multiple of 100 ns: "
          f"{multiples} of {len(results)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--cpu", type=int, default=3)
    parser.add_argument("--steps", type=int, default=BENCH_STEPS,
                        help="the profile's timed steps, and half its warm-up (default: the benchmark's)")
    parser.add_argument("trees", nargs="+")
    options = parser.parse_args()
    keepers = keep_wine_running(options.trees)
    try:
        rounds = measure(options)
    finally:
        for keeper in keepers:
            keeper.terminate()
            keeper.wait()
    base = None
    for tree in options.trees:
        summarize(tree, rounds[tree], base)
        if base is None and len(options.trees) > 1:
            base = (tree, rounds[tree])


if __name__ == "__main__":
    main()
