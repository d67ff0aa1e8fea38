#!/usr/bin/env bash
# Runs the built quendrix-profile as a user does, small, and checks what it
# wrote and how it ended.
# Usage: profile_program_test.sh CASE PROGRAM REFERENCE_CHECKSUM_PROGRAM SOURCE_DIR
# Exits 77 (skipped) when a tool or a file the case needs is missing.
set -u
case_name=$1 program=$2 reference=$3 source_dir=$4
top=$(mktemp -d)
# Read-only: the trap below removes it, so nothing may point it elsewhere.
readonly top
work=$top/case
mkdir "$work"
trap 'rm -rf "$top"' EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

expect_clean_run() {
  expect_status "$1" 0
  [ ! -s "$work/err" ] || fail "unexpected standard error: $(cat "$work/err")"
  [ -s "$work/out" ] || fail "nothing on standard output"
}

small=(--iterations 2000 --repetitions 2 --warmup 100)

. "$(dirname "$0")/paragraphs.sh"

# On a pseudo-terminal of $1 columns (script(1)), runs the rest of the
# arguments with standard error on it and standard output to $work/out;
# what the terminal got goes to $work/tty.
on_terminal() {
  local columns=$1 command
  shift
  printf -v command '%q ' "$@"
  script -qec "stty cols $columns; exec $command>$(printf %q "$work/out")" /dev/null >"$work/tty" 2>&1
}

# Whether the rows written to the terminal of $1 columns ($work/tty) each
# fit in one row, the first of them starting with $2, and are cleared at
# the end.
fits_rows() {
  python3 - "$work/tty" "$1" "$2" <<'EOF'
import sys
data = open(sys.argv[1], encoding="utf-8", errors="replace").read()
width, start = int(sys.argv[2]), sys.argv[3]
pieces = data.replace("\n", "\r").split("\r")
drawn = [p for p in pieces if p.strip()]
assert drawn, "nothing was drawn"
assert any(p.startswith(start) for p in drawn), drawn[:3]
assert all(len(p) < width for p in pieces), max(pieces, key=len)
assert pieces[-1].strip() == "" and pieces[-2].strip() == "", pieces[-3:]
print(len(drawn), "lines drawn, the widest", max(len(p) for p in pieces), "of", width, "columns")
EOF
}

# For the table of stream and file cases.
# shellcheck source=tests/output_cases.sh
. "$(dirname "$0")/output_cases.sh"
expected_diagnostic_prefix='quendrix-profile: '
full_output() { "$program" "${small[@]}" --format csv; }
check_kind() {
  case $1 in
    report)
      head -n 1 "$2" | grep -q '^quendrix-profile [0-9.]*: 2 runs of ' && grep -q '^--verbose adds ' "$2" ||
        { echo "not the text report: $(head -c 300 "$2")"; return 1; }
      ;;
    csv)
      # A header, the two runs, the rows of the distribution and the summary.
      [ "$(cut -d, -f2 "$2" | grep -c '^run$')" -eq 2 ] && head -n 1 "$2" | grep -q '^schema,row,run,version,' &&
        [ "$(cut -d, -f2 "$2" | sed 1d | sort -u | tr '\n' ' ')" = 'curve histogram run summary ' ] &&
        [ "$(tail -n 1 "$2" | cut -d, -f2)" = summary ] ||
        { echo "not the CSV: $(head -c 300 "$2")"; return 1; }
      ;;
    json)
      [ "$(head -n 1 "$2")" = '{' ] && [ "$(tail -n 1 "$2")" = '}' ] && grep -q '"schema": "quendrix-profile/3"' "$2" ||
        { echo "not the JSON: $(head -c 300 "$2")"; return 1; }
      ;;
    markdown)
      head -n 1 "$2" | grep -q '^# quendrix-profile [0-9.]*: 2 runs of ' && grep -q '^<details><summary>Runs ' "$2" ||
        { echo "not the Markdown: $(head -c 300 "$2")"; return 1; }
      ;;
    svg)
      # The whole plot and nothing else in the file.
      [ "$(head -n 1 "$2")" = '<?xml version="1.0" encoding="UTF-8"?>' ] && [ "$(tail -n 1 "$2")" = '</svg>' ] &&
        [ "$(grep -c '<svg ' "$2")" -eq 1 ] && ! grep -q 'quendrix-profile:\|^Per-step' "$2" ||
        { echo "not a plot alone: $(head -c 300 "$2")"; return 1; }
      ;;
    histogram)
      # Every timed step of the two runs counted: within the lines, or
      # beyond them (a stall of a millisecond or more).
      head -n 1 "$2" | grep -q '^# Histogram of the per-step latency in microseconds' &&
        [ "$(awk '/^# (Total|Histogram Overflows):/ { sum += $NF } END { print sum }' "$2")" -eq 4000 ] ||
        { echo "not the histogram: $(head -c 300 "$2")"; return 1; }
      ;;
    directory)
      [ -d "$2" ] || { echo "not a directory"; return 1; }
      ;;
    *)
      echo "unknown kind $1"
      return 1
      ;;
  esac
}

case $case_name in
  text)
    # The answer, on the lines after the title: the figures that matter,
    # then (after any warnings and notes) where it ran; --verbose adds the
    # rest after the same answer.
    "$program" "${small[@]}" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    out=$work/out
    grep -qx 'quendrix-profile [0-9.]*: 2 runs of 100 warm-up and 2000 timed steps' "$out" ||
      fail "first line: $(head -n 1 "$out")"
    sed -n 3p "$out" | grep -q '^Per-step latency of 4000 timed steps' || fail "no answer on line 3: $(sed -n 3p "$out")"
    for label in p50 p99 p99.9 max mean; do
      grep -qE "^  $label +[0-9]+(\.[0-9])? ns" "$out" || fail "no '$label' line"
    done
    grep -qE '^  checksum   [0-9]+\.[0-9]{4} in every run$' "$out" || fail "checksum line"
    grep -qE '^  step/bound +[0-9]+\.[0-9]{3} ' "$out" || fail "no bound ratio"
    # A build's flags can be long (the sanitizers'): the line wraps.
    paragraph '^Built by ' "$out" | grep -qE '^Built by .* from commit ([0-9a-f]{12}|unknown)' || fail "no line of the build"
    [ "$(tail -n 1 "$out")" = "--verbose adds the setup, the clock, every figure, the histogram and each run." ] ||
      fail "last line: $(tail -n 1 "$out")"
    grep -q '^Repetitions\|from ns' "$out" && fail "the details without --verbose"
    "$program" "${small[@]}" --verbose >"$work/verbose" 2>"$work/err"
    expect_clean_run $?
    out=$work/verbose
    sed -n 3p "$out" | grep -q '^Per-step latency of 4000 timed steps' || fail "--verbose: no answer first"
    for label in min mean p50 p90 p99 p99.9 p99.99 max clock; do
      grep -qE "^  $label +[0-9]+(\.[0-9])? ns" "$out" || fail "no '$label' line"
    done
    grep -qE '^ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+\.[0-9]{3}%  #+$' "$out" || fail "no histogram row"
    [ "$(grep -cE '^ +[12] +[0-9]+\.[0-9] ' "$out")" -eq 2 ] || fail "expected two run rows"
    grep -qE '^  checksum +[0-9]+\.[0-9]{4} in every run$' "$out" || fail "checksum line"
    grep -q '^Built by ' "$out" && fail "--verbose has the short lines of where it ran"
    grep -qE '^  step mean / sine bound +[0-9]+\.[0-9]{3} ' "$out" || fail "no bound ratio"
    grep -q $'\r' "$out" && fail "carriage return in the report"
    ;;
  json)
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" "${small[@]}" --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/out" <<'EOF' || fail "the JSON does not hold the run"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert doc["schema"] == "quendrix-profile/3", doc["schema"]
assert doc["config"] == {"repetitions": 2, "iterations": 2000, "warmup": 100, "cpu": None, "period_ns": None,
                         "deadline_ns": None, "duration_ns": None, "break_above_ns": None, "priority": None,
                         "mlock": False, "cpu_dma_latency_us": None, "cpus": None, "offset_ns": None,
                         "break_on": "response", "histogram_cap_us": None}, doc["config"]
assert doc["stopped"] == {"early": False, "cause": None, "run": None, "steps": None}, doc["stopped"]
assert doc["cpus"] == [] and doc["wakeup_histogram"] == [] and doc["response_curve"] == []
assert doc["wakeup"]["count"] is None and doc["deadline"]["misses"] is None and doc["break"]["step"] is None
assert doc["realtime"]["scheduling_policy"] and doc["realtime"]["clock_resolution_ns"] >= 1
steps = doc["steps"]
assert steps["count"] == 4000
order = [steps[k] for k in ("min_ns", "p50_ns", "p90_ns", "p99_ns", "p99_9_ns", "p99_99_ns", "max_ns")]
assert order == sorted(order), order
assert steps["min_ns"] <= steps["mean_ns"] <= steps["max_ns"]
assert sum(row["count"] for row in doc["histogram"]) == 4000
assert [run["run"] for run in doc["runs"]] == [1, 2]
assert len({run["checksum"] for run in doc["runs"]}) == 1
assert doc["repetitions"]["checksums_equal"] is True
assert doc["bound"]["count"] == 400 and doc["bound"]["sine_calls_per_set"] == 64
assert doc["bound"]["step_to_bound_ratio"] > 0
assert all(run["step_to_bound_ratio"] > 0 for run in doc["runs"])
assert sum(point["count"] for point in doc["curve"]) == 4000
assert all(isinstance(value, str) and value for value in doc["provenance"].values()), doc["provenance"]
# The clock: on Linux the time-stamp counter calibrated against
# clock_gettime where the kernel keeps its time with it, clock_gettime
# otherwise, each fenced; it moves in a step it shows, and a measured
# bookkeeping in every step back to back.
clock = doc["clock"]
source = doc["provenance"]["clock"]
counter = source == "TSC (lfence; rdtsc; lfence), calibrated against clock_gettime(CLOCK_MONOTONIC)"
assert counter or source == "clock_gettime(CLOCK_MONOTONIC), between two lfences", source
assert isinstance(clock["granularity_ns"], int) and clock["granularity_ns"] >= 1, clock
assert isinstance(clock["claimed_resolution_ns"], int) and clock["claimed_resolution_ns"] >= 1, clock
assert isinstance(clock["bookkeeping_ns"], (int, float)), clock
assert isinstance(clock["tsc"], str) and clock["tsc"].endswith("used, read with lfence; rdtsc; lfence") == counter
assert (clock["tsc_frequency_hz"] is None) != counter and (clock["run_drift_ppm"] is None) != counter, clock
# The warm-ups' second halves, timed only at their ends, beside the steps.
assert steps["unobserved_steps"] == 100, steps
assert 0 < steps["unobserved_mean_ns"] < steps["max_ns"], steps
assert all(run["unobserved_mean_ns"] > 0 for run in doc["runs"])
# Two runs: the medians are the means of the two runs' figures.
means = [run["unobserved_mean_ns"] for run in doc["runs"]]
assert abs(steps["unobserved_median_ns"] - sum(means) / 2) < 1e-6, (steps, means)
added = [run["mean_ns"] - run["unobserved_mean_ns"] for run in doc["runs"]]
assert abs(steps["per_step_overhead_ns"] - sum(added) / 2) < 1e-6, (steps, added)
EOF
    ;;
  csv)
    "$program" "${small[@]}" --format csv >"$work/out" 2>"$work/err"
    expect_clean_run $?
    head -n 1 "$work/out" | grep -q '^schema,row,run,version,commit,' || fail "header"
    # The runs, then the rows of the distribution (the compute time back to
    # back), then the summary.
    [ "$(cut -d, -f2,3 "$work/out" | grep -v '^histogram,$\|^curve,$' | tr '\n' ' ')" = "row,run run,1 run,2 summary, " ] ||
      fail "expected a header, two runs and the summary: $(cut -d, -f2,3 "$work/out" | tr '\n' ' ' | head -c 300)"
    # Read as CSV (a field such as the flags -fsanitize=address,undefined
    # holds a comma): every row as long as the header.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    python3 - "$work/out" <<'EOF' || fail "the rows differ in length from the header"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
assert all(len(row) == len(rows[0]) for row in rows), [len(row) for row in rows]
header = rows[0]
kind, distribution, count = header.index("row"), header.index("distribution"), header.index("bucket_count")
for shape in ("histogram", "curve"):
    counts = [int(row[count]) for row in rows if row[kind] == shape]
    assert counts and sum(counts) == 4000, (shape, counts)
    assert {row[distribution] for row in rows if row[kind] == shape} == {"compute"}
EOF
    ;;
  svg)
    "$program" "${small[@]}" --svg "$work/plot.svg" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    head -c 5 "$work/plot.svg" | grep -q '<?xml' || fail "the plot is no SVG"
    [ "$(tail -n 1 "$work/plot.svg")" = '</svg>' ] || fail "the plot is not complete"
    grep -q '>p99 [0-9]* ns</text>' "$work/plot.svg" || fail "no p99 label in the plot"
    ;;
  same-checksum-as-bench)
    # The defaults are the benchmark's run: every run's checksum is the one
    # the independent evaluation gives for it.
    "$program" --repetitions 2 >"$work/out" 2>"$work/err"
    expect_clean_run $?
    "$reference" >"$work/expected" || fail "the reference evaluation failed"
    expected=$(sed 's/^Checksum sum: //' "$work/expected")
    grep -qx "  checksum   $expected in every run" "$work/out" ||
      fail "checksum line '$(grep '^  checksum' "$work/out")', expected $expected"
    ;;
  usage-errors)
    while IFS='|' read -r arguments expected; do
      # shellcheck disable=SC2086
      "$program" $arguments </dev/null >"$work/out" 2>"$work/err"
      status=$?
      [ "$status" -eq 2 ] || fail "'$arguments': exit status $status, expected 2"
      [ ! -s "$work/out" ] || fail "'$arguments': wrote to standard output"
      [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$arguments': expected one line, got: $(cat "$work/err")"
      # A '*' of the table matches anything: the shortest period is the
      # granularity measured on the machine.
      # shellcheck disable=SC2053
      [[ "$(cat "$work/err")" == "quendrix-profile: "$expected ]] ||
        fail "'$arguments': diagnostic '$(cat "$work/err")'"
    done <<'EOF'
--bogus|unknown option '--bogus'; see --help for the options
--iterations|--iterations needs a value: an integer from 1 to 1000000000
--iterations ten|--iterations: 'ten' is not a number; expected an integer from 1 to 1000000000
--iterations 0|--iterations: 0 is out of range; expected an integer from 1 to 1000000000
--repetitions 1001|--repetitions: 1001 is out of range; expected an integer from 1 to 1000
--format yaml|--format: 'yaml' is not a format; expected text, json, csv or markdown
stray|unexpected argument 'stray'; see --help for the options
--period 0|--period: 0 is out of range; expected a duration from *ns* to 60s (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)
--period -1ms|--period: -1ms is out of range; expected a duration from *ns* to 60s (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)
--deadline 1xs --period 1ms|--deadline: '1xs' is not a duration; expected a duration from 1ns to 60s (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)
--duration 1e999s|--duration: '1e999s' is not a duration; expected a duration from 1ns to 1000d (a number and ns, us, ms, s, m, h or d, such as 1ms, 250us or 12h)
--priority 0|--priority: 0 is out of range; expected an integer from 1 to 99
--svg -|--svg: '-' is not taken for standard output, which has the report; name a file (./- for a file called -)
EOF
    ;;
  help)
    "$program" --help >"$work/out" 2>"$work/err"
    expect_clean_run $?
    head -n 1 "$work/out" | grep -q '^Usage: quendrix-profile ' || fail "help: $(head -n 1 "$work/out")"
    "$program" --version >"$work/out" 2>"$work/err"
    expect_clean_run $?
    [ "$(wc -l <"$work/out")" -eq 2 ] && head -n 1 "$work/out" | grep -qx 'quendrix-profile [0-9]*\.[0-9]*\.[0-9]*' &&
      tail -n 1 "$work/out" | grep -Eqx 'commit ([0-9a-f]{40,64}(-dirty)?|unknown)' || fail "version: $(cat "$work/out")"
    ;;
  streams)
    # Standard output and error missing, refusing or failing, and the plot's
    # file failing or aliased: the status, the diagnostic, and the bytes of
    # every file (an old plot is replaced only by a complete new one, and no
    # temporary stays behind).
    run_output_cases <<'CASES'
# name | setup | command | status | diagnostic | files
stdout closed|-|"$program" "${small[@]}" >&-|4|failed printing to stdout: Bad file descriptor (os error 9)|
stdout closed, with a plot|-|"$program" "${small[@]}" --svg plot.svg >&-|4|failed printing to stdout: Bad file descriptor (os error 9)|plot.svg=svg
stderr closed, stdout full, with a plot|-|"$program" "${small[@]}" --svg plot.svg >/dev/full 2>&-|4||plot.svg=svg
stdin closed, with a plot|-|"$program" "${small[@]}" --svg plot.svg <&-|0||out=report plot.svg=svg
stdout read-only|old=old|"$program" "${small[@]}" 1<old|4|failed printing to stdout: Bad file descriptor (os error 9)|old=old
stdout a directory|-|"$program" "${small[@]}" 1<.|4|failed printing to stdout: Bad file descriptor (os error 9)|
stdout full|-|"$program" "${small[@]}" >/dev/full|4|failed printing to stdout: No space left on device (os error 28)|
stdout a pipe without reader|-|with_broken_pipe "$program" "${small[@]}"|4|failed printing to stdout: Broken pipe (os error 32)|
stdout at the file-size limit|limited=990|(ulimit -f 1 && exec "$program" "${small[@]}" --format csv >>limited)|4|failed printing to stdout: File too large (os error 27)|limited=cut
plot replaces the old one|plot.svg=old|"$program" "${small[@]}" --format csv --svg plot.svg|0||out=csv plot.svg=svg
plot on a full device|-|"$program" "${small[@]}" --format csv --svg /dev/full|4|--svg: failed writing '/dev/full': No space left on device (os error 28)|out=csv
plot at the file-size limit|plot.svg=old|(ulimit -f 1 && exec "$program" "${small[@]}" --svg plot.svg >/dev/null)|4|--svg: failed writing 'plot.svg': File too large (os error 27)|plot.svg=old
plot in a folder that does not exist|-|"$program" "${small[@]}" --svg no-such-folder/plot.svg|4|--svg: cannot open 'no-such-folder/plot.svg' for writing: No such file or directory (os error 2)|
plot a folder|-|mkdir folder && "$program" "${small[@]}" --svg folder|4|--svg: cannot open 'folder' for writing: it is a directory|folder=directory
plot the file of standard output|-|"$program" "${small[@]}" --svg out >out|4|--svg: cannot write 'out': it is the same file as standard output|out=empty
plot /dev/stdout|old=old|"$program" "${small[@]}" --svg /dev/stdout >>old|4|--svg: cannot write '/dev/stdout': it is the same file as standard output|old=old
plot the file of standard error|-|"$program" "${small[@]}" --svg err|4|--svg: cannot write 'err': it is the same file as standard error|
plot and stdout on /dev/null|-|"$program" "${small[@]}" --svg /dev/null >/dev/null|0||
CASES
    ;;
  files)
    # Files beside standard output: each whole, standard output as it would
    # be without them; a file that cannot be written has its own line, is
    # left as it was (a file made ready before it too, when the runs never
    # began), and no temporary stays behind.
    run_output_cases <<'CASES'
# name | setup | command | status | diagnostic | files
every format beside the text|-|"$program" "${small[@]}" --json a.json --csv a.csv --markdown a.md --text a.txt --svg a.svg --histogram-file a.hist|0||out=report a.json=json a.csv=csv a.md=markdown a.txt=report a.svg=svg a.hist=histogram
files replace old ones|a.json=old a.csv=old|"$program" "${small[@]}" --format json --json a.json --csv a.csv|0||out=json a.json=json a.csv=csv
a file in a folder that does not exist|a.json=old|"$program" "${small[@]}" --json a.json --csv no-such-folder/a.csv|4|--csv: cannot open 'no-such-folder/a.csv' for writing: No such file or directory (os error 2)|a.json=old
a file on a full device|-|"$program" "${small[@]}" --json a.json --csv /dev/full|4|--csv: failed writing '/dev/full': No space left on device (os error 28)|out=report a.json=json
a file at the file-size limit|a.md=old|(ulimit -f 1 && exec "$program" "${small[@]}" --markdown a.md >/dev/null)|4|--markdown: failed writing 'a.md': File too large (os error 27)|a.md=old
a file of standard output|-|"$program" "${small[@]}" --json out >out|4|--json: cannot write 'out': it is the same file as standard output|out=empty
a file that is a folder|-|mkdir folder && "$program" "${small[@]}" --csv folder|4|--csv: cannot open 'folder' for writing: it is a directory|folder=directory
two outputs, one file|-|"$program" "${small[@]}" --json a --markdown ./a|2|--markdown: './a' is the file of --json too; each output needs a file of its own|
two outputs, one file by its folder|-|mkdir of && "$program" "${small[@]}" --json of/a --csv of/../of/a|2|--csv: 'of/../of/a' is the file of --json too; each output needs a file of its own|of=directory
two outputs, one file by its full name|-|"$program" "${small[@]}" --json a --csv "$PWD/a"|2|--csv: '${work}/a' is the file of --json too; each output needs a file of its own|
two outputs, one file by a link|-|touch a && ln -s a b && "$program" "${small[@]}" --json a --csv b|2|--csv: 'b' is the file of --json too; each output needs a file of its own|a=empty b=empty
a name of 250 characters|-|"$program" "${small[@]}" --json "$(printf 'n%.0s' {1..250})"|0||out=report nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn=json
standard output named|-|"$program" "${small[@]}" --json -|2|--json: '-' is not taken for standard output, which has the report; name a file (./- for a file called -)|
CASES
    ;;
  interrupted)
    # The first interrupt or termination during the runs stops them at the
    # next step boundary: every output is written whole with the steps done,
    # marked as stopped early, and the status is 10. Two at once end the
    # process by the signal, the old plot as it was and no temporary beside
    # it. Job control on, so that the program in the background gets SIGINT
    # as it would in the foreground (without it the shell starts it with
    # SIGINT ignored).
    # Every other signal whose default ends the process ends it at once,
    # as two interrupts do. Core dumps off.
    ulimit -c 0
    python=$(command -v python3) || { echo "no python3: skipped"; exit 77; }
    # Starts the program with "$@" in the background, waits until its runs
    # have begun (the plot's temporary is there and a second has passed),
    # sends it the signals $signals and sets $status.
    interrupt() {
      rm -rf "$work" && mkdir "$work"
      printf 'the old plot\n' >"$work/plot.svg"
      set -m
      "$program" "$@" --svg "$work/plot.svg" --json "$work/r.json" --csv "$work/r.csv" >"$work/out" 2>"$work/err" &
      pid=$!
      set +m
      temporary=
      for ((i = 0; i < 1000; i++)); do
        temporary=$(ls -A "$work" | grep -vxE 'plot\.svg|out|err' | head -n 1)
        [ -n "$temporary" ] && break
        sleep 0.01
      done
      [ -n "$temporary" ] || { kill -KILL $pid; fail "$signals: no temporary beside the plot during the runs"; }
      sleep "${settle:-1}"
      for signal in $signals; do kill -"$signal" $pid; done
      wait $pid
      status=$?
    }
    for signals in INT TERM HUP; do
      for shape in back-to-back periodic; do
        if [ $shape = periodic ]; then
          # Steps at 0.4 s and 0.8 s, the interrupt in the sleep before the
          # third: it ends the sleep, not the next release.
          settle=1 interrupt --period 400ms --duration 1h --warmup 10
        else
          settle=0.3 interrupt --repetitions 3 --warmup 0 --iterations 1000000000
        fi
        expect_status $status 10
        grep -qx "quendrix-profile: stopped early at SIG$signals, in run 1 after [0-9]* timed steps; the outputs hold the steps done" "$work/err" ||
          fail "$signals $shape: standard error: $(cat "$work/err")"
        check_kind svg "$work/plot.svg" || fail "$signals $shape: the plot: $(check_kind svg "$work/plot.svg")"
        [ "$(ls -A "$work" | tr '\n' ' ')" = 'err out plot.svg r.csv r.json ' ] || fail "$signals $shape: left behind: $(ls -A "$work")"
        grep -q '^Stopped early at SIG'"$signals"', in run 1 of [13], after [0-9]* timed steps' "$work/out" ||
          fail "$signals $shape: the text report does not say it stopped: $(head -c 600 "$work/out")"
        "$python" - "$work/r.json" "$work/r.csv" "$signals" "$shape" <<'CHECK' || fail "$signals $shape: the files"
import csv, json, sys
result = json.load(open(sys.argv[1]))
stopped = result["stopped"]
assert stopped["early"] is True and stopped["cause"] == "SIG" + sys.argv[3], stopped
assert stopped["run"] == 1 and stopped["steps"] == result["steps"]["count"], (stopped, result["steps"])
assert len(result["runs"]) == 1 and result["runs"][0]["iterations"] == stopped["steps"], result["runs"]
if sys.argv[4] == "periodic":
    # The interrupt came in the sleep before step 3 or so.
    assert 0 < stopped["steps"] < 5, stopped
    assert result["response"]["total_ns"] == result["wakeup"]["total_ns"] + result["steps"]["total_ns"]
else:
    assert stopped["steps"] > 0
rows = list(csv.DictReader(open(sys.argv[2])))
summary = [row for row in rows if row["row"] == "summary"]
assert len(summary) == 1 and summary[0]["stopped_cause"] == "SIG" + sys.argv[3], summary
assert summary[0]["stopped_steps"] == str(stopped["steps"])
CHECK
      done
      echo "ok: SIG$signals stops the runs; the outputs are whole"
    done
    # Two different signals, the lower number first: one of each is pending
    # at most (the same signal twice may be one), and the system delivers
    # the lower first, so the second is the second interrupt.
    settle=0.2
    for signals in "INT TERM" "HUP INT" "HUP TERM" QUIT USR1 USR2 ALRM XCPU VTALRM; do
      interrupt --repetitions 1 --warmup 0 --iterations 1000000000
      signal=${signals##* }
      expect_status $status $((128 + $(kill -l "$signal")))
      [ "$(cat "$work/plot.svg")" = 'the old plot' ] || fail "SIG$signals: the plot changed"
      [ "$(ls -A "$work" | tr '\n' ' ')" = 'err out plot.svg ' ] || fail "SIG$signals: left behind: $(ls -A "$work")"
      [ ! -s "$work/out" ] || fail "SIG$signals: wrote to standard output"
      echo "ok: SIG$signals ends it at once"
    done
    # A hang-up that was ignored when the program started (nohup) stays
    # ignored: the profile goes on and writes its plot.
    rm -rf "$work" && mkdir "$work"
    (
      trap '' HUP
      exec "$program" --repetitions 1 --warmup 0 --duration 1s --svg "$work/plot.svg" >"$work/out" 2>"$work/err"
    ) &
    pid=$!
    for ((i = 0; i < 1000; i++)); do
      [ -n "$(ls -A "$work" | grep -vxE 'out|err')" ] && break
      sleep 0.01
    done
    kill -HUP $pid
    wait $pid
    expect_clean_run $?
    check_kind svg "$work/plot.svg" || fail "SIGHUP ignored: the plot: $(check_kind svg "$work/plot.svg")"
    echo "ok: SIGHUP ignored"
    ;;
  shared-folder)
    # In a folder anyone may write to (sticky, as /tmp), a link another user
    # planted at the output's name is not followed: the file it points to
    # stays as it was. The other user needs no account, but making a link of
    # theirs needs root.
    [ "$(id -u)" -eq 0 ] || { echo "making a link of another user needs root: skipped"; exit 77; }
    mkdir "$work/shared" && chmod 1777 "$work/shared" || fail "cannot make the shared folder"
    printf 'root only\n' >"$work/secret" && chmod 600 "$work/secret"
    ln -s "$work/secret" "$work/shared/result.json" && chown -h 65534:65534 "$work/shared/result.json" ||
      fail "cannot plant the link"
    "$program" "${small[@]}" --json "$work/shared/result.json" >"$work/out" 2>"$work/err"
    expect_status $? 4
    [ "$(cat "$work/secret")" = 'root only' ] || fail "the link was followed"
    [ ! -s "$work/out" ] || fail "wrote to standard output"
    expected="quendrix-profile: --json: cannot write '$work/shared/result.json': the symbolic link"
    expected+=" '$work/shared/result.json' belongs to user 65534, and its folder '$work/shared' is one anyone may"
    expected+=" write to (sticky, owned by user 0): a link there is followed only when it belongs to this user (0)"
    expected+=" or to the folder's owner"
    [ "$(cat "$work/err")" = "$expected" ] || fail "diagnostic: $(cat "$work/err")"
    [ "$(ls -A "$work/shared")" = result.json ] || fail "left in the folder: $(ls -A "$work/shared")"
    # The same link, made by the folder's owner, is followed.
    chown 65534:65534 "$work/shared"
    "$program" "${small[@]}" --json "$work/shared/result.json" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    check_kind json "$work/secret" || fail "not written through the folder owner's link"
    ;;
  memory)
    # A profile under a series of limits of its memory, from the least at
    # which the program starts at all up to one at which every output is
    # written: each run ends with every file whole, or with a line for each
    # output that could not be written (out of memory), the others whole; or,
    # before its runs or in their summary, with one line and no file. Never
    # by a signal or an abort, never with a temporary left behind. The
    # limits are of the address space (ulimit -v) and, as another user
    # (root's limit does not count), of locked memory with --mlock.
    # Sanitizers need terabytes of address space: skipped there.
    if grep -qa -e __asan_init -e __tsan_init -e __msan_init "$program"; then
      echo "a sanitizer build, which needs more address space than a limit allows: skipped"
      exit 77
    fi
    outputs=(--json a.json --csv a.csv --markdown a.md --text a.txt --svg a.svg)
    # The whole set of files of $1 runs: the kind of each, by what it holds.
    whole() {
      local file=$1 runs=$2
      case $file in
        a.json) [ "$(head -n 1 "$work/a.json")" = '{' ] && [ "$(tail -n 1 "$work/a.json")" = '}' ] &&
          [ "$(grep -c '"checksum": ' "$work/a.json")" -eq "$runs" ] ;;
        a.csv) [ "$(cut -d, -f2 "$work/a.csv" | grep -c "^run$")" -eq "$runs" ] && [ "$(tail -n 1 "$work/a.csv" | cut -d, -f2)" = summary ] ;;
        a.md) head -n 1 "$work/a.md" | grep -q "^# quendrix-profile [0-9.]*: $runs runs of " && grep -q '^<details><summary>Runs ' "$work/a.md" ;;
        a.txt | out) head -n 1 "$work/$file" | grep -q "^quendrix-profile [0-9.]*: $runs runs of " &&
          grep -q '^--verbose adds ' "$work/$file" ;;
        a.svg) check_kind svg "$work/a.svg" >/dev/null ;;
        *) return 1 ;;
      esac
    }
    complete=0 short=0
    # Checks the run just made at limit $1 of $2 runs that ended with status $3.
    check_run() {
      local limit=$1 runs=$2 status=$3 line file named
      ls -A "$work" | grep -q '^\.' && fail "$limit: a temporary left behind: $(ls -A "$work")"
      case $status in
        0)
          [ ! -s "$work/err" ] || fail "$limit: status 0 and standard error: $(cat "$work/err")"
          for file in out a.json a.csv a.md a.txt a.svg; do
            whole "$file" "$runs" || fail "$limit: $file is not whole"
          done
          complete=$((complete + 1))
          ;;
        4)
          while IFS= read -r line; do
            [[ $line =~ ^quendrix-profile:\ --[a-z]+:\ cannot\ write\ \'(a\.[a-z]+)\':\ out\ of\ memory$ ||
              $line == 'quendrix-profile: failed printing to stdout: out of memory' ]] ||
              fail "$limit: status 4 and the line '$line'"
          done <"$work/err"
          for file in out a.json a.csv a.md a.txt a.svg; do
            named=no
            grep -q "'$file': out of memory\$" "$work/err" && named=yes
            [ "$file" = out ] && grep -q 'stdout: out of memory$' "$work/err" && named=yes
            if [ "$named" = yes ]; then
              [ "$file" = out ] || [ ! -e "$work/$file" ] || fail "$limit: $file could not be written, yet it is there"
            else
              whole "$file" "$runs" || fail "$limit: $file, not named as failed, is not whole"
            fi
          done
          short=$((short + 1))
          ;;
        5 | 8)
          [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$limit: status $status and: $(cat "$work/err")"
          grep -qx -e 'quendrix-profile: the profile did not complete: out of memory' \
            -e 'quendrix-profile: the runs completed, but memory ran out while their figures were summarized: nothing was written' \
            -e 'quendrix-profile: the program stopped: out of memory, or an error that raised no exception' \
            -e 'quendrix-profile: --mlock: the system refused to lock the pages it touches (mlockall(MCL_CURRENT | MCL_ONFAULT)): .*' \
            -e "quendrix-profile: the profile did not complete: --mlock: the system refused to lock [0-9]* bytes (mlock) of the loop's [a-z ]*: .*" \
            "$work/err" || fail "$limit: status $status and: $(cat "$work/err")"
          [ -z "$(ls -A "$work" | grep -vxE 'out|err')" ] || fail "$limit: files after status $status: $(ls -A "$work")"
          short=$((short + 1))
          ;;
        *) fail "$limit: status $status; standard error: $(head -c 300 "$work/err")" ;;
      esac
    }
    # The address space: 1000 runs, from the least limit at which the
    # program prints its version, a quarter of a mebibyte at a time, until
    # three limits in a row wrote everything.
    lowest=
    for ((limit = 1024; limit <= 262144; limit += 256)); do
      if (ulimit -v "$limit" && exec "$program" --version) >/dev/null 2>&1; then
        lowest=$limit
        break
      fi
    done
    [ -n "$lowest" ] || fail "the program does not start under any limit of the address space up to 256 MiB"
    in_a_row=0
    for ((limit = lowest; limit <= lowest + 32768 && in_a_row < 3; limit += 256)); do
      rm -rf "$work" && mkdir "$work"
      (cd "$work" && ulimit -v "$limit" && exec "$program" --repetitions 1000 --iterations 10 --warmup 1 "${outputs[@]}") \
        >"$work/out" 2>"$work/err"
      status=$?
      check_run "ulimit -v $limit" 1000 "$status"
      in_a_row=$([ "$status" -eq 0 ] && echo $((in_a_row + 1)) || echo 0)
    done
    echo "address space: $short short limits and $complete complete from $lowest KiB"
    [ "$in_a_row" -eq 3 ] || fail "no limit up to $((lowest + 32768)) KiB wrote every output"
    [ "$short" -gt 0 ] || fail "no limit was short of memory: the series tells nothing"
    # Locked memory: as nobody, up to the hard limit that this user may set.
    if [ "$(id -u)" -eq 0 ] && command -v prlimit >/dev/null && command -v setpriv >/dev/null; then
      hard=$(ulimit -H -l)
      [ "$hard" = unlimited ] && hard=16384
      for ((limit = 4096; limit <= hard; limit += 256)); do
        rm -rf "$work" && mkdir "$work" && chmod 777 "$work"
        (cd "$work" && exec prlimit --memlock=$((limit * 1024)) setpriv --reuid=nobody --regid=nogroup --clear-groups \
          "$program" --mlock --repetitions 300 --iterations 10 --warmup 1 "${outputs[@]}") >"$work/out" 2>"$work/err"
        check_run "--mlock with ulimit -l $limit" 300 $?
      done
      # At the highest limit, profiles of more and more runs: each takes a
      # little more locked memory, so that one of them reaches the limit
      # where the stack of a run grows, which the stack locked with the rest
      # must make an out of memory like any other, not a SIGSEGV.
      for ((runs = 10; runs <= 150; runs += 10)); do
        rm -rf "$work" && mkdir "$work" && chmod 777 "$work"
        (cd "$work" && exec prlimit --memlock=$((hard * 1024)) setpriv --reuid=nobody --regid=nogroup --clear-groups \
          "$program" --mlock --repetitions "$runs" --iterations 10 --warmup 1 "${outputs[@]}") >"$work/out" 2>"$work/err"
        check_run "--mlock with ulimit -l $hard, $runs runs" "$runs" $?
      done
      echo "locked memory: up to $hard KiB, $short short limits and $complete complete in all"
    else
      echo "locked memory: not root, or no prlimit and setpriv: not tried"
    fi
    ;;
  stack)
    # The histograms are not on the stack: the profile runs in half a
    # megabyte of it.
    (ulimit -s 512 && exec "$program" "${small[@]}" --svg "$work/plot.svg" >"$work/out" 2>"$work/err")
    expect_clean_run $?
    check_kind svg "$work/plot.svg" || fail "the plot: $(check_kind svg "$work/plot.svg")"
    ;;
  stopped)
    # A profile stopped for a second during its runs says that the process
    # was not running, and warns of the stall (status 6 with
    # --fail-if-unstable); it is stopped once it has used some CPU time (200
    # ms: twenty ticks of /proc's count), well past what it spends before its
    # runs (about 30 ms, more on a busy machine) and well inside them (about
    # 2.5 s of steps).
    [ -r /proc/self/stat ] || { echo "no /proc: skipped"; exit 77; }
    # SIGHUP ignored: a stopped process in a process group that has become
    # orphaned gets SIGHUP (and SIGCONT) from the kernel, which would stop
    # the runs.
    (trap '' HUP && exec "$program" --repetitions 1 --warmup 0 --iterations 5000000 --fail-if-unstable) >"$work/out" 2>"$work/err" &
    pid=$!
    for ((i = 0; i < 1000; i++)); do
      ticks=$(awk '{ print $14 }' "/proc/$pid/stat" 2>/dev/null) || break
      [ "${ticks:-0}" -ge 20 ] && break
      sleep 0.01
    done
    kill -STOP $pid
    sleep 1
    kill -CONT $pid
    wait $pid
    # The second's stall is noise: with --fail-if-unstable, status 6.
    expect_status $? 6
    grep -q '^quendrix-profile: --fail-if-unstable: the profile warns of noise (' "$work/err" ||
      fail "--fail-if-unstable: $(cat "$work/err")"
    grep -q '^  - The process was not running for part of the profile' "$work/out" ||
      fail "no note of the stop: $(sed -n '/^Notes/,$p' "$work/out")"
    ;;
  provenance)
    # Every field of the provenance is there and not empty, in the JSON and
    # in the text; the commit is the one the tree is at, marked when the tree
    # has local changes (the build looks it up every time it runs).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" "${small[@]}" --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    expected=unknown
    if command -v git >/dev/null && tree=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
      [ "$(realpath "$tree")" = "$(realpath "$source_dir")" ]; then
      expected=$(git -C "$source_dir" rev-parse HEAD)
      [ -z "$(git --no-optional-locks -C "$source_dir" status --porcelain)" ] || expected=$expected-dirty
    fi
    python3 - "$work/out" "$expected" <<'EOF' || fail "the provenance of the JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    provenance = json.load(f)["provenance"]
assert len(provenance) == 18, provenance
assert all(isinstance(v, str) and v.strip() for v in provenance.values()), provenance
assert provenance["commit"] == sys.argv[2], \
    f"the program's commit {provenance['commit']}, the tree's {sys.argv[2]}: built before the tree changed?"
assert provenance["start_time_utc"].endswith("Z") and "T" in provenance["start_time_utc"]
assert provenance["logical_cpus"].isdigit()
EOF
    "$program" "${small[@]}" --verbose >"$work/out" 2>"$work/err"
    expect_clean_run $?
    grep -qx "  source commit           $expected" "$work/out" || fail "the text's commit line"
    [ "$(sed -n '/^Where it ran$/,/^$/p' "$work/out" | grep -cE '^  [A-Za-z].{23}[^ ]')" -eq 18 ] ||
      fail "the text's provenance"
    # Without --verbose, its short lines: the build's commit.
    "$program" "${small[@]}" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    paragraph '^Built by ' "$work/out" | grep -q " from commit ${expected:0:12}${expected:40}\$" ||
      fail "the short text's commit: $(paragraph '^Built by ' "$work/out")"
    ;;
  compare)
    # Two profiles of this build, then their comparison: the sentence, and
    # the same in JSON; a missing file is one line and status 2.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    for name in base new; do
      "$program" --repetitions 5 --iterations 2000 --warmup 100 --format json >"$work/$name.json" 2>"$work/err"
      expect_status $? 0
    done
    "$program" compare "$work/base.json" "$work/new.json" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    verdict="($work/new.json is [0-9.]+x (slower|faster) than $work/base.json|no significant difference between"
    verdict+=" $work/new.json and $work/base.json: ratio [0-9.]+) \(95% CI [0-9.]+ to [0-9.]+, p [=<] [0-9.]+\)"
    paragraph "^($work/new.json is |no significant difference between )" "$work/out" | grep -qE "^$verdict$" ||
      fail "no verdict: $(cat "$work/out")"
    grep -q '^  same setup: no field of the provenance differs' "$work/out" || fail "the setup line"
    "$program" compare --format json "$work/base.json" "$work/new.json" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/out" <<'EOF' || fail "the comparison's JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert doc["schema"] == "quendrix-profile-compare/2"
comparison = doc["comparisons"][0]
assert comparison["verdict"] in ("slower", "faster", "no significant difference"), comparison["verdict"]
assert comparison["ci_low"] < comparison["ci_high"]
assert 0 <= comparison["p"] <= 1
EOF
    # A plot never replaces a file to compare: the slip of naming the base
    # after --svg as well.
    cp "$work/base.json" "$work/base.copy"
    "$program" compare --svg "$work/base.json" "$work/base.json" "$work/new.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    cmp -s "$work/base.json" "$work/base.copy" || fail "the plot replaced the base"
    [ ! -s "$work/out" ] || fail "wrote to standard output"
    [ "$(cat "$work/err")" = "quendrix-profile: compare: --svg: '$work/base.json' is a file to compare too; the output needs a file of its own" ] ||
      fail "diagnostic: $(cat "$work/err")"
    "$program" compare "$work/base.json" "$work/missing.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    [ ! -s "$work/out" ] || fail "wrote to standard output"
    [ "$(cat "$work/err")" = "quendrix-profile: compare: '$work/missing.json': cannot open: No such file or directory (os error 2)" ] ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  periodic)
    # A periodic run as a user runs it: no step woke before its release and
    # every response is wake-up + compute (a wake-up below zero would have
    # been cut to zero, and the exact totals would not add up).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    start=$(date +%s%N)
    "$program" --period 1ms --iterations 500 --format json --histogram-file "$work/hist" --histogram-cap 50 \
      >"$work/out" 2>"$work/err"
    expect_clean_run $?
    echo "500 steps at 1ms: $((($(date +%s%N) - start) / 1000000)) ms of wall time (a benchmark figure)"
    python3 - "$work/out" "$work/hist" <<'EOF' || fail "the periodic figures"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
# The histogram file read as scripts read cyclictest's: the lines that are
# no comment split on TAB, the totals and the extremes from their comments.
lines, comments = [], {}
with open(sys.argv[2], encoding="utf-8") as f:
    for line in f:
        if line.startswith("#"):
            head, _, numbers = line[1:].partition(":")
            comments[head.strip()] = numbers.split()
        elif line.strip():
            first, *rest = line.rstrip("\n").split("\t")
            us, count = first.split(" ")
            lines.append((int(us), [int(count)] + [int(n) for n in rest]))
assert [us for us, _ in lines] == list(range(50)), lines
total = int(comments["Total"][0])
assert total == sum(counts[0] for _, counts in lines)
assert total + int(comments["Histogram Overflows"][0]) == 500
assert int(comments["Max Latencies"][0]) == doc["wakeup"]["max_ns"] // 1000
assert int(comments["Min Latencies"][0]) == doc["wakeup"]["min_ns"] // 1000
assert doc["config"]["histogram_cap_us"] == 50
wakeup, compute, response = doc["wakeup"], doc["steps"], doc["response"]
assert wakeup["count"] == compute["count"] == response["count"] == 500
assert response["total_ns"] == wakeup["total_ns"] + compute["total_ns"]
assert response["min_ns"] >= compute["min_ns"] and response["max_ns"] >= wakeup["max_ns"]
assert doc["config"]["period_ns"] == 1000000 and doc["deadline"]["deadline_ns"] == 1000000
assert 0 <= doc["deadline"]["overruns"] <= doc["deadline"]["misses"] <= 500
assert doc["realtime"]["timer"].startswith("clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME)")
assert doc["break"]["step"] is None
EOF
    # --deadline: every response takes more than a nanosecond, so every step
    # misses a deadline of 1ns, and the text says so (counting the periods
    # too, when an overrun skipped releases).
    "$program" --period 1ms --deadline 1ns --iterations 50 --format json --text "$work/text" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/out" <<'EOF' || fail "--deadline 1ns"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    deadline = json.load(f)["deadline"]
assert deadline["deadline_ns"] == 1 and deadline["misses"] == 50, deadline
EOF
    paragraph '^Deadline ' "$work/text" |
      grep -qE '^Deadline 1ns missed(: | in [0-9]+ of [0-9]+ periods \([0-9.]+%\): )50 of 50 steps ' ||
      fail "--deadline 1ns: the text: $(paragraph '^Deadline ' "$work/text")"
    ;;
  cpus-periodic)
    # A real periodic run for a time, one loop on each of two CPUs the
    # program may run on: the text, the JSON and the CSV agree on each CPU's
    # steps, misses and skipped releases; each CPU's steps and skipped
    # releases are every release of its run (the time over the period); the
    # verdict counts the periods of both, missed or skipped.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    cpus=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(f"{c[0]},{c[1]}" if len(c) > 1 else "")')
    [ -n "$cpus" ] || { echo "fewer than two CPUs to run on: skipped"; exit 77; }
    "$program" --cpus "$cpus" --period 50us --duration 300ms --json "$work/r.json" --csv "$work/r.csv" \
      >"$work/out" 2>"$work/err"
    expect_clean_run $?
    paragraph '^Deadline ' "$work/out" >"$work/verdict"
    python3 - "$work/out" "$work/r.json" "$work/r.csv" "$work/verdict" <<'EOF' || fail "the counts of the CPUs"
import csv, json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
with open(sys.argv[2], encoding="utf-8") as f:
    doc = json.load(f)
with open(sys.argv[3], encoding="utf-8", newline="") as f:
    rows = list(csv.DictReader(f))
with open(sys.argv[4], encoding="utf-8") as f:
    verdict = f.read().strip()
releases = 300000000 // 50000
table = text.split("\nPer CPU: ", 1)[1].splitlines()
header = next(i for i, line in enumerate(table) if line.startswith("   CPU "))
assert table[header].split()[-2:] == ["misses", "skipped"], table[header]
assert len(doc["cpus"]) == 2
for cpu, line in zip(doc["cpus"], table[header + 1:header + 3]):
    words = line.split()
    assert int(words[0]) == cpu["cpu"] and int(words[1]) == cpu["steps"]["count"], (line, cpu)
    assert [int(word) for word in words[-2:]] == [cpu["deadline_misses"], cpu["skipped_releases"]], (line, cpu)
    assert cpu["steps"]["count"] + cpu["skipped_releases"] == releases, cpu
    row, = [r for r in rows if r["row"] == "cpu" and r["loop_cpu"] == str(cpu["cpu"])]
    assert [int(row[k]) for k in ("steps", "deadline_misses", "skipped_releases")] == \
        [cpu["steps"]["count"], cpu["deadline_misses"], cpu["skipped_releases"]], row
deadline = doc["deadline"]
steps = sum(cpu["steps"]["count"] for cpu in doc["cpus"])
skipped = sum(cpu["skipped_releases"] for cpu in doc["cpus"])
misses = sum(cpu["deadline_misses"] for cpu in doc["cpus"])
assert doc["steps"]["count"] == steps
assert (deadline["misses"], deadline["skipped_releases"]) == (misses, skipped), deadline
assert deadline["periods"] == steps + skipped == 2 * releases, deadline
assert deadline["missed_periods"] == misses + skipped, deadline
assert deadline["verdict"] == verdict, (deadline["verdict"], verdict)
assert deadline["held"] == (misses + skipped == 0)
summary, = [r for r in rows if r["row"] == "summary"]
assert int(summary["deadline_periods"]) == deadline["periods"]
assert int(summary["deadline_missed_periods"]) == deadline["missed_periods"]
if misses + skipped == 0:
    assert verdict.startswith(f"Deadline 50us held: all {steps} steps ended within 50us"), verdict
elif skipped == 0:
    assert verdict.startswith(f"Deadline 50us missed: {misses} of {steps} steps "), verdict
else:
    assert verdict.startswith(f"Deadline 50us missed in {misses + skipped} of {steps + skipped} periods "), verdict
    assert f" {skipped} release{'s were' if skipped > 1 else ' was'} skipped after an overrun" in verdict, verdict
EOF
    ;;
  break-above)
    # Every step takes more than a nanosecond: the first one breaks, on
    # either figure; the profile is written with it, a line on standard
    # error names it, and the status is 9.
    for on in response wakeup; do
      name=$([ $on = wakeup ] && echo "wake-up latency" || echo "response time")
      "$program" --period 1ms --iterations 500 --break-above 1ns --break-on $on >"$work/out" 2>"$work/err"
      expect_status $? 9
      grep -qxE "quendrix-profile: --break-above: step 1 of run 1, 0ns after the start of its timed steps: its $name [0-9]+ ns is above 1ns" "$work/err" ||
        fail "$on: standard error: $(cat "$work/err")"
      paragraph '^Stopped at step ' "$work/out" |
        grep -qE "^Stopped at step 1 of run 1, 0ns after the start of its timed steps: its $name [0-9]+ ns is above --break-above 1ns$" ||
        fail "$on: no break line: $(paragraph '^Stopped' "$work/out")"
      grep -q '^Times of 1 periodic step ' "$work/out" || fail "$on: the steps before the break"
    done
    # --trace-break where the kernel's trace cannot be had: the line says why.
    if [ ! -w /sys/kernel/tracing/trace_marker ] && [ ! -w /sys/kernel/debug/tracing/trace_marker ]; then
      "$program" --iterations 500 --break-above 1ns --trace-break >"$work/out" 2>"$work/err"
      expect_status $? 9
      grep -q "; the kernel's trace: not marked: the kernel's trace is not available here" "$work/err" ||
        fail "--trace-break: standard error: $(cat "$work/err")"
    fi
    ;;
  realtime-obtained)
    # As root, --priority and --mlock are obtained and reported; a system
    # that refuses even root (a container without the capabilities) skips.
    [ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    # And --cpu-dma-latency, where the kernel has its file.
    latency=()
    [ -e /dev/cpu_dma_latency ] && latency=(--cpu-dma-latency 0)
    "$program" --period 1ms --iterations 50 --priority 80 --mlock "${latency[@]}" --format json >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 8 ]; then
      echo "the system refuses even root: $(cat "$work/err"): skipped"
      exit 77
    fi
    expect_clean_run "$status"
    python3 - "$work/out" "$([ ${#latency[@]} -gt 0 ] && echo yes || echo no)" <<'EOF' || fail "the real-time setup"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    realtime = json.load(f)["realtime"]
assert realtime["scheduling"] == "SCHED_FIFO at priority 80", realtime
assert realtime["scheduling_priority"] == 80 and realtime["memory_locked"] is True, realtime
assert realtime["memory_lock"] == "mlockall(MCL_CURRENT | MCL_ONFAULT), mlock of each loop's own", realtime
assert realtime["cpu_dma_latency_held_us"] == (0 if sys.argv[2] == "yes" else None), realtime
EOF
    ;;
  mlock-per-loop)
    # With --mlock each loop locks its histograms, its ring and its stack,
    # and nothing else: the locked memory the system counts (VmLck of
    # /proc/self/status) grows, while two loops lock theirs, by at least
    # their histograms (four of 7424 buckets of 8 bytes each: a period's three
    # times and the bound's sets) and at most by what the loops count they
    # locked in whole pages. A lock of all future memory would lock each
    # thread's whole stack (8 MiB) and more.
    [ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
    [ -r /proc/self/status ] || { echo "no /proc: skipped"; exit 77; }
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    if grep -qa __asan_init "$program"; then
      echo "AddressSanitizer's mlock and mlockall do nothing: skipped"
      exit 77
    fi
    "$program" --period 1ms --iterations 50 --mlock --cpus 0,1 --format json >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 8 ]; then
      echo "the system refuses even root: $(cat "$work/err"): skipped"
      exit 77
    fi
    expect_clean_run "$status"
    python3 - "$work/out" <<'EOF' || fail "the memory locked by each loop"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    realtime = json.load(f)["realtime"]
loops = 2
histograms = realtime["loop_histogram_bytes"]
assert histograms >= 4 * 7424 * 8, realtime
assert realtime["loop_ring_bytes"] >= 10 * 5 * 8, realtime
assert realtime["loop_stack_bytes"] >= 32 * 1024, realtime
locked = realtime["loop_locked_bytes"]
assert locked >= histograms + realtime["loop_stack_bytes"], realtime
assert locked % 4096 == 0, realtime
grew = realtime["locked_growth_bytes"]
assert loops * histograms <= grew <= loops * locked, realtime
EOF
    ;;
  realtime-refused)
    # Without the right to real-time scheduling, to lock memory or to hold
    # the CPUs' wake-up latency (as nobody when run as root, and with both
    # limits at zero), each request
    # is one line naming the option, the system's message and what to
    # change, and nothing is run.
    command -v prlimit >/dev/null || { echo "prlimit is not installed: skipped"; exit 77; }
    unprivileged=(prlimit --rtprio=0 --memlock=0)
    if [ "$(id -u)" -eq 0 ]; then
      command -v setpriv >/dev/null || { echo "setpriv is not installed: skipped"; exit 77; }
      unprivileged+=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    latency_limit='Permission denied (os error 13); run as root (the file belongs to root)'
    if [ ! -e /dev/cpu_dma_latency ]; then
      latency_limit='No such file or directory (os error 2); leave out --cpu-dma-latency: the kernel has no PM QoS file'
    fi
    # AddressSanitizer's mlockall does nothing and succeeds: there --mlock
    # cannot be refused.
    asan=no
    if grep -qa __asan_init "$program"; then
      asan=yes
    fi
    while IFS='|' read -r option expected; do
      if [ "$asan" = yes ] && [[ $option == *--mlock* ]]; then
        echo "'$option': skipped under AddressSanitizer"
        continue
      fi
      expected=${expected/LATENCY_LIMIT/$latency_limit}
      # shellcheck disable=SC2086
      "${unprivileged[@]}" "$program" $option --period 1ms --iterations 20 </dev/null >"$work/out" 2>"$work/err"
      status=$?
      [ "$status" -eq 8 ] || fail "'$option': exit status $status, expected 8; standard error: $(cat "$work/err")"
      [ ! -s "$work/out" ] || fail "'$option': wrote to standard output"
      # A '*' of the table matches anything: the shortest period is the
      # granularity measured on the machine.
      # shellcheck disable=SC2053
      [[ "$(cat "$work/err")" == "quendrix-profile: "$expected ]] || fail "'$option': diagnostic '$(cat "$work/err")'"
    done <<'EOF'
--priority 80|--priority 80: the system refused SCHED_FIFO at priority 80: Operation not permitted (os error 1); run as root, or raise RLIMIT_RTPRIO (ulimit -r, now 0) to 80 or more
--mlock|--mlock: the system refused to lock the pages it touches (mlockall(MCL_CURRENT | MCL_ONFAULT)): Operation not permitted (os error 1); run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now 0 KiB) to unlimited
--cpu-dma-latency 0|--cpu-dma-latency 0: the system refused a CPU wake-up latency limit of 0 us (/dev/cpu_dma_latency): LATENCY_LIMIT
--priority 1 --mlock|--mlock: the system refused to lock the pages it touches (mlockall(MCL_CURRENT | MCL_ONFAULT)): Operation not permitted (os error 1); run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now 0 KiB) to unlimited
EOF
    # A limit too small for the program's memory, told in KiB as ulimit -l
    # tells it.
    if [ "$asan" = no ]; then
      "${unprivileged[@]/--memlock=0/--memlock=65536}" "$program" --mlock --period 1ms --iterations 20 \
        </dev/null >"$work/out" 2>"$work/err"
      expect_status $? 8
      expected='quendrix-profile: --mlock: the system refused to lock the pages it touches (mlockall(MCL_CURRENT | MCL_ONFAULT)): Cannot allocate memory (os error 12); run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now 64 KiB) to unlimited'
      [ "$(cat "$work/err")" = "$expected" ] || fail "--mlock at 64 KiB: diagnostic '$(cat "$work/err")'"
    fi
    ;;
  run-settings)
    # --repetitions, --iterations and --warmup: the runs and their steps as
    # counted, and the warm-up's steps before the timed ones (another
    # warm-up, another state at the first timed step: another checksum).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" --repetitions 3 --iterations 1500 --warmup 200 --format json --text "$work/text" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    head -n 1 "$work/text" | grep -qx 'quendrix-profile [0-9.]*: 3 runs of 200 warm-up and 1500 timed steps' ||
      fail "first line: $(head -n 1 "$work/text")"
    mv "$work/out" "$work/warm"
    "$program" --repetitions 1 --iterations 1500 --warmup 0 --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/warm" "$work/out" <<'PYTHON' || fail "the runs' JSON"
import json, sys
doc, cold = (json.load(open(name)) for name in sys.argv[1:])
config = doc["config"]
assert (config["repetitions"], config["iterations"], config["warmup"]) == (3, 1500, 200), config
assert [run["run"] for run in doc["runs"]] == [1, 2, 3] and doc["steps"]["count"] == 4500
assert cold["steps"]["count"] == 1500 and cold["config"]["warmup"] == 0
assert cold["runs"][0]["checksum"] != doc["runs"][0]["checksum"], "a warm-up of 0 and of 200 gave one checksum"
PYTHON
    ;;
  pinned)
    # --cpu K: the thread runs on CPU K (it started its runs there), which
    # the outputs name; tried on the first and the last CPU the process may
    # run on.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    for cpu in $(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[0], c[-1])'); do
      "$program" "${small[@]}" --cpu "$cpu" --format json >"$work/out" 2>"$work/err"
      expect_clean_run $?
      python3 - "$work/out" "$cpu" <<'PYTHON' || fail "--cpu $cpu: the JSON"
import json, sys
doc, cpu = json.load(open(sys.argv[1])), int(sys.argv[2])
assert doc["config"]["cpu"] == cpu and doc["provenance"]["pinned_cpu"] == str(cpu), doc["provenance"]
# Where the thread was when the runs began: pinned there.
assert doc["platform"]["start_cpu"] == cpu, doc["platform"]
PYTHON
    done
    ;;
  cpu-loops)
    # --cpus: a loop on each CPU of the list, each with its own figures and
    # all of them together; --smp: one on each CPU the program may run on;
    # --offset: loop i's releases i x D after the common schedule's (the
    # releases themselves are the timer test's), recorded with the settings.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    command -v taskset >/dev/null || { echo "taskset is not installed: skipped"; exit 77; }
    read -r x y < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2])')
    [ -n "${y:-}" ] || { echo "fewer than two CPUs: skipped"; exit 77; }
    "$program" "${small[@]}" --cpus "$x,$y" --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    mv "$work/out" "$work/cpus"
    taskset -c "$x,$y" "$program" "${small[@]}" --smp --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    mv "$work/out" "$work/smp"
    "$program" --repetitions 1 --warmup 10 --iterations 20 --cpus "$x,$y" --period 1ms --offset 300us --format json \
      >"$work/out" 2>"$work/err"
    expect_clean_run $?
    mv "$work/out" "$work/offset"
    python3 - "$work/cpus" "$work/smp" "$work/offset" "$x" "$y" <<'PYTHON' || fail "the loops' JSON"
import json, sys
cpus, smp, offset = (json.load(open(name)) for name in sys.argv[1:4])
x, y = int(sys.argv[4]), int(sys.argv[5])
for doc in (cpus, smp):
    assert [c["cpu"] for c in doc["cpus"]] == [x, y], doc["cpus"]
    assert [c["steps"]["count"] for c in doc["cpus"]] == [4000, 4000] and doc["steps"]["count"] == 8000
    assert doc["config"]["cpus"] == f"{x},{y}", doc["config"]
    assert sorted(run["loop_cpu"] for run in doc["runs"]) == [x, x, y, y], doc["runs"]
assert offset["config"]["offset_ns"] == 300000 and offset["config"]["period_ns"] == 1000000, offset["config"]
assert [c["steps"]["count"] for c in offset["cpus"]] == [20, 20]
PYTHON
    ;;
  duration)
    # --duration: each run's timed steps go on for the time given, not for
    # the 100000 steps of --iterations' default: 5 ms hold far fewer (a step
    # takes more than 50 ns).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" --repetitions 2 --warmup 10 --duration 5ms --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/out" <<'PYTHON' || fail "the runs for a time"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["config"]["duration_ns"] == 5000000, doc["config"]
counts = [run["iterations"] for run in doc["runs"]]
assert len(counts) == 2 and all(0 < count < 100000 for count in counts), counts
assert doc["steps"]["count"] == sum(counts), (counts, doc["steps"]["count"])
PYTHON
    ;;
  live-line)
    # On a terminal of 80 columns, and of 40, a run of 2.5 s draws its live
    # line once a second in one row, never to the last column, and clears
    # it at the end; --no-progress draws nothing there at all.
    command -v script >/dev/null || { echo "script (util-linux) is not installed: skipped"; exit 77; }
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    for columns in 80 40; do
      on_terminal $columns "$program" --duration 2500ms --repetitions 1
      grep -q '^quendrix-profile [0-9.]*: 1 runs\? of ' "$work/out" || fail "$columns columns: the report: $(head -c 300 "$work/out")"
      fits_rows $columns "quendrix-profile: run 1 of 1" || fail "$columns columns: $(od -c "$work/tty" | head -n 20)"
    done
    on_terminal 80 "$program" --duration 2500ms --repetitions 1 --no-progress
    grep -q '^quendrix-profile [0-9.]*: 1 runs\? of ' "$work/out" || fail "--no-progress: the report: $(head -c 300 "$work/out")"
    [ ! -s "$work/tty" ] || fail "--no-progress drew: $(od -c "$work/tty" | head -n 5)"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
