#!/usr/bin/env bash
# Runs the built quendrix-profile as a user does, small, and checks what it
# wrote and how it ended.
# Usage: profile_program_test.sh CASE PROGRAM REFERENCE_CHECKSUM_PROGRAM SOURCE_DIR
# Exits 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1 program=$2 reference=$3 source_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

case $case_name in
  text)
    "$program" "${small[@]}" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    out=$work/out
    grep -qx 'quendrix-profile [0-9.]*: 2 runs of 100 warm-up and 2000 timed steps' "$out" ||
      fail "first line: $(head -n 1 "$out")"
    grep -q '^Per-step latency of 4000 timed steps' "$out" || fail "no per-step section"
    for label in min mean p50 p90 p99 p99.9 p99.99 max clock; do
      grep -qE "^  $label +[0-9]+(\.[0-9])? ns" "$out" || fail "no '$label' line"
    done
    grep -qE '^ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+\.[0-9]{3}%  #+$' "$out" || fail "no histogram row"
    [ "$(grep -cE '^ +[12] +[0-9]+\.[0-9] ' "$out")" -eq 2 ] || fail "expected two run rows"
    grep -qE '^  checksum +[0-9]+\.[0-9]{4} in every run$' "$out" || fail "checksum line"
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
assert doc["schema"] == "quendrix-profile/2", doc["schema"]
assert doc["config"] == {"repetitions": 2, "iterations": 2000, "warmup": 100, "cpu": None, "period_ns": None,
                         "deadline_ns": None, "duration_ns": None, "break_above_ns": None, "priority": None,
                         "mlock": False, "cpu_dma_latency_us": None}, doc["config"]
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
EOF
    ;;
  csv)
    "$program" "${small[@]}" --format csv >"$work/out" 2>"$work/err"
    expect_clean_run $?
    [ "$(wc -l <"$work/out")" -eq 4 ] || fail "expected a header, two runs and the summary"
    head -n 1 "$work/out" | grep -q '^schema,row,run,version,commit,' || fail "header"
    [ "$(cut -d, -f2,3 "$work/out" | tr '\n' ' ')" = "row,run run,1 run,2 summary, " ] || fail "rows"
    # Every row has the header's fields (read as CSV: a text with a comma
    # is quoted).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    python3 - "$work/out" <<'EOF' || fail "header and rows differ in length"
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
assert all(len(row) == len(rows[0]) for row in rows), [len(row) for row in rows]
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
    grep -qx "  checksum                   $expected in every run" "$work/out" ||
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
      [ "$(cat "$work/err")" = "quendrix-profile: $expected" ] ||
        fail "'$arguments': diagnostic '$(cat "$work/err")'"
    done <<'EOF'
--bogus|unknown option '--bogus'; see --help for the options
--iterations|--iterations needs a value: an integer from 1 to 1000000000
--iterations ten|--iterations: 'ten' is not a number; expected an integer from 1 to 1000000000
--iterations 0|--iterations: 0 is out of range; expected an integer from 1 to 1000000000
--repetitions 1001|--repetitions: 1001 is out of range; expected an integer from 1 to 1000
--format yaml|--format: 'yaml' is not a format; expected text, json, csv or markdown
stray|unexpected argument 'stray'; see --help for the options
--period 0|--period: 0 is out of range; expected a duration from 1ns to 60s (a number and ns, us, ms or s, such as 1ms or 250us)
--period -1ms|--period: -1ms is out of range; expected a duration from 1ns to 60s (a number and ns, us, ms or s, such as 1ms or 250us)
--deadline 1xs --period 1ms|--deadline: '1xs' is not a duration; expected a duration from 1ns to 60s (a number and ns, us, ms or s, such as 1ms or 250us)
--duration 1e999s|--duration: '1e999s' is not a duration; expected a duration from 1ns to 1000000s (a number and ns, us, ms or s, such as 1ms or 250us)
--priority 0|--priority: 0 is out of range; expected an integer from 1 to 99
EOF
    ;;
  help)
    "$program" --help >"$work/out" 2>"$work/err"
    expect_clean_run $?
    head -n 1 "$work/out" | grep -q '^Usage: quendrix-profile ' || fail "help: $(head -n 1 "$work/out")"
    "$program" --version >"$work/out" 2>"$work/err"
    expect_clean_run $?
    grep -qx 'quendrix-profile [0-9]*\.[0-9]*\.[0-9]*' "$work/out" || fail "version: $(cat "$work/out")"
    ;;
  full-device)
    "$program" "${small[@]}" >/dev/full 2>"$work/err"
    expect_status $? 4
    grep -qx 'quendrix-profile: failed printing to stdout: No space left on device (os error 28)' "$work/err" ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  closed-stdout)
    "$program" "${small[@]}" >&- 2>"$work/err"
    expect_status $? 4
    grep -qx 'quendrix-profile: failed printing to stdout: Bad file descriptor (os error 9)' "$work/err" ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  unwritable-svg)
    "$program" "${small[@]}" --svg "$work/no-such-directory/plot.svg" >"$work/out" 2>"$work/err"
    expect_status $? 4
    [ ! -s "$work/out" ] || fail "wrote to standard output"
    grep -qx "quendrix-profile: --svg: cannot open '$work/no-such-directory/plot.svg' for writing: No such file or directory (os error 2)" "$work/err" ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  provenance)
    # Every field of the provenance is there and not empty, in the JSON and
    # in the text; the commit is the one the tree is at, marked when the tree
    # has local changes (the build looks it up every time it runs).
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" "${small[@]}" --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    expected=unknown
    if command -v git >/dev/null && top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
      [ "$(realpath "$top")" = "$(realpath "$source_dir")" ]; then
      expected=$(git -C "$source_dir" rev-parse HEAD)
      [ -z "$(git --no-optional-locks -C "$source_dir" status --porcelain)" ] || expected=$expected-dirty
    fi
    python3 - "$work/out" "$expected" <<'EOF' || fail "the provenance of the JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    provenance = json.load(f)["provenance"]
assert len(provenance) == 17, provenance
assert all(isinstance(v, str) and v.strip() for v in provenance.values()), provenance
assert provenance["commit"] == sys.argv[2], (provenance["commit"], sys.argv[2])
assert provenance["start_time_utc"].endswith("Z") and "T" in provenance["start_time_utc"]
assert provenance["logical_cpus"].isdigit()
EOF
    "$program" "${small[@]}" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    grep -qx "  source commit           $expected" "$work/out" || fail "the text's commit line"
    [ "$(sed -n '/^Where it ran$/,/^$/p' "$work/out" | grep -cE '^  [A-Za-z].{23}[^ ]')" -eq 17 ] ||
      fail "the text's provenance"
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
    grep -qE "^$verdict$" "$work/out" || fail "no verdict: $(cat "$work/out")"
    grep -q '^  same setup: no field of the provenance differs' "$work/out" || fail "the setup line"
    "$program" compare --format json "$work/base.json" "$work/new.json" >"$work/out" 2>"$work/err"
    expect_clean_run $?
    python3 - "$work/out" <<'EOF' || fail "the comparison's JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert doc["schema"] == "quendrix-profile-compare/1"
comparison = doc["comparisons"][0]
assert comparison["verdict"] in ("slower", "faster", "no significant difference"), comparison["verdict"]
assert comparison["ci_low"] < comparison["ci_high"]
assert 0 <= comparison["p"] <= 1
EOF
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
    "$program" --period 1ms --iterations 500 --format json >"$work/out" 2>"$work/err"
    expect_clean_run $?
    echo "500 steps at 1ms: $((($(date +%s%N) - start) / 1000000)) ms of wall time (a benchmark figure)"
    python3 - "$work/out" <<'EOF' || fail "the periodic figures"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
wakeup, compute, response = doc["wakeup"], doc["steps"], doc["response"]
assert wakeup["count"] == compute["count"] == response["count"] == 500
assert response["total_ns"] == wakeup["total_ns"] + compute["total_ns"]
assert response["min_ns"] >= compute["min_ns"] and response["max_ns"] >= wakeup["max_ns"]
assert doc["config"]["period_ns"] == 1000000 and doc["deadline"]["deadline_ns"] == 1000000
assert 0 <= doc["deadline"]["overruns"] <= doc["deadline"]["misses"] <= 500
assert doc["realtime"]["timer"].startswith("clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME)")
assert doc["break"]["step"] is None
EOF
    ;;
  break-above)
    # Every step takes more than a nanosecond: the first one breaks, the
    # profile is written with it and ends with status 9.
    "$program" --period 1ms --iterations 500 --break-above 1ns >"$work/out" 2>"$work/err"
    expect_status $? 9
    [ ! -s "$work/err" ] || fail "unexpected standard error: $(cat "$work/err")"
    grep -qE '^Stopped at step 1 of run 1, 0ns after the start of its timed steps: its response time [0-9]+ ns is above --break-above 1ns$' "$work/out" ||
      fail "no break line: $(grep -i stopped "$work/out")"
    grep -q '^Compute time of 1 periodic steps' "$work/out" || fail "the steps before the break"
    ;;
  realtime-obtained)
    # As root, --priority and --mlock are obtained and reported; a system
    # that refuses even root (a container without the capabilities) skips.
    [ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" --period 1ms --iterations 50 --priority 80 --mlock --format json >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 8 ]; then
      echo "the system refuses even root: $(cat "$work/err"): skipped"
      exit 77
    fi
    expect_clean_run "$status"
    python3 - "$work/out" <<'EOF' || fail "the real-time setup"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    realtime = json.load(f)["realtime"]
assert realtime["scheduling"] == "SCHED_FIFO at priority 80", realtime
assert realtime["scheduling_priority"] == 80 and realtime["memory_locked"] is True, realtime
assert realtime["memory_lock"] == "mlockall(MCL_CURRENT | MCL_FUTURE)", realtime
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
    while IFS='|' read -r option expected; do
      expected=${expected/LATENCY_LIMIT/$latency_limit}
      # shellcheck disable=SC2086
      "${unprivileged[@]}" "$program" $option --period 1ms --iterations 20 </dev/null >"$work/out" 2>"$work/err"
      status=$?
      [ "$status" -eq 8 ] || fail "'$option': exit status $status, expected 8; standard error: $(cat "$work/err")"
      [ ! -s "$work/out" ] || fail "'$option': wrote to standard output"
      [ "$(cat "$work/err")" = "quendrix-profile: $expected" ] || fail "'$option': diagnostic '$(cat "$work/err")'"
    done <<'EOF'
--priority 80|--priority 80: the system refused SCHED_FIFO at priority 80: Operation not permitted (os error 1); run as root, or raise RLIMIT_RTPRIO (ulimit -r, now 0) to 80 or more
--mlock|--mlock: the system refused to lock all current and future memory (mlockall): Operation not permitted (os error 1); run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now 0 KiB) to unlimited
--cpu-dma-latency 0|--cpu-dma-latency 0: the system refused a CPU wake-up latency limit of 0 us (/dev/cpu_dma_latency): LATENCY_LIMIT
--priority 1 --mlock|--mlock: the system refused to lock all current and future memory (mlockall): Operation not permitted (os error 1); run as root, or raise RLIMIT_MEMLOCK (ulimit -l, now 0 KiB) to unlimited
EOF
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
