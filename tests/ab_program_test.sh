#!/usr/bin/env bash
# Runs quendrix-profile ab as a user does: on the built benchmark and
# profile, and on stand-ins (fake_build.cpp) whose latency, failures and
# pace the test sets; checks what it wrote and how it ended.
# Usage: ab_program_test.sh CASE PROFILE BENCH FAKE
# Exits 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1 program=$2 bench=$3 fake=$4
top=$(mktemp -d)
readonly top
work=$top/case
mkdir "$work"
trap 'rm -rf "$top"' EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

# A stand-in called $1 in the work folder, set by the lines after it.
stand_in() {
  local name=$1
  shift
  cp "$fake" "$work/$name"
  printf '%s\n' "$@" >"$work/$name.conf"
}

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

. "$(dirname "$0")/paragraphs.sh"

case $case_name in
  real)
    # The built benchmark against the built profile, small: the kinds told
    # by what they print, the settings that differ listed (the profile's
    # steps and warm-up as --iterations and --warmup give them), every
    # output whole, and compare reading the JSON back to the same sentence.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" ab "$bench" "$program" --rounds 6 --iterations 2000 --warmup 500 --cpu 0 --seed 5 \
      --json "$work/rounds.json" --svg "$work/rounds.svg" >"$work/out" 2>"$work/err"
    expect_status $? 0
    [ ! -s "$work/err" ] || fail "standard error: $(cat "$work/err")"
    head -n 1 "$work/out" | grep -q '^quendrix-profile ab: 6 rounds of 2 programs, one after the other, every run pinned to CPU 0' ||
      fail "first line: $(head -n 1 "$work/out")"
    sentence=$(paragraph "^($program|no significant|inconclusive)" "$work/out")
    [ -n "$sentence" ] || fail "no sentence: $(cat "$work/out")"
    grep -q '^  run settings differ: timed steps per run 100000 | 2000' "$work/out" || fail "the settings: $(cat "$work/out")"
    python3 - "$work/rounds.json" "$bench" "$program" <<'EOF' || fail "the rounds' JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert doc["schema"] == "quendrix-profile-ab/1", doc["schema"]
assert doc["end"] == "completed" and len(doc["rounds"]) == 6
assert [p["kind"] for p in doc["programs"]] == ["quendrix-bench", "quendrix-profile"]
assert doc["programs"][0]["words"] == [sys.argv[2]] and doc["programs"][1]["words"] == [sys.argv[3]]
assert doc["programs"][0]["provenance"] is None and doc["programs"][1]["provenance"]["pinned_cpu"] == "0"
assert doc["plan"]["seed"] == 5 and doc["plan"]["cpu"] == 0
assert doc["plan"]["arguments"] == ["--repetitions", "1", "--format", "json", "--iterations", "2000", "--warmup", "500"]
for r in doc["rounds"]:
    assert sorted(run["program"] for run in r["runs"]) == [0, 1]
    assert all(run["cpu"] == 0 and run["latency_ns"] > 0 for run in r["runs"])
comparison = doc["comparisons"][0]
assert len(comparison["ratios"]) == 6 and not comparison["checksums_differ"]
assert comparison["settings_differences"][:2] == [{"name": "timed steps per run", "base": "100000", "other": "2000"},
                                                 {"name": "warm-up steps per run", "base": "10000", "other": "500"}]
EOF
    [ "$(tail -n 1 "$work/rounds.svg")" = '</svg>' ] || fail "the plot is not complete"
    "$program" compare "$work/rounds.json" >"$work/again" 2>"$work/err"
    expect_status $? 0
    [ "$(paragraph "^($program|no significant|inconclusive)" "$work/again")" = "$sentence" ] ||
      fail "compare of the JSON: $(cat "$work/again")"
    ;;
  statuses)
    # The gate's statuses and a failing program's: 7 above the limit, 11
    # where the interval spans it, 0 below, and with several programs the
    # worst of theirs; 3 for other arithmetic; 12 for a program that fails,
    # with the rounds before it written.
    stand_in base 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1' "state=$work/state"
    stand_in slower 'kind=bench' 'latency_ns=1500' 'noise=0.005' 'seed=2' "state=$work/state"
    stand_in edge 'kind=bench' 'latency_ns=1050' 'noise=0.005' 'seed=3' "state=$work/state"
    stand_in same 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=4' "state=$work/state"
    stand_in other 'kind=bench' 'latency_ns=1000' 'checksum=12.5000'
    stand_in failing 'kind=bench' 'exit=5' 'exit_from=5' "state=$work/state" 'stderr=out of luck'
    while IFS='|' read -r others options status; do
      rm -f "$work/state"
      programs=()
      for other in $others; do
        programs+=("$work/$other")
      done
      # shellcheck disable=SC2086
      "$program" ab "$work/base" "${programs[@]}" --rounds 12 --rotate $options >"$work/out" 2>"$work/err"
      actual=$?
      [ "$actual" -eq "$status" ] || fail "$others $options: status $actual, expected $status: $(cat "$work/out" "$work/err")"
      grep -q '^quendrix-profile ab: ' "$work/out" || fail "$others $options: no summary: $(cat "$work/out")"
      echo "ok: $others $options: $status"
    done <<'EOF'
slower|--fail-above 5|7
edge|--fail-above 5|11
same|--fail-above 5|0
slower|--fail-above 60|0
slower edge|--fail-above 5|7
edge slower|--fail-above 5|7
edge same|--fail-above 5|11
same edge|--fail-above 5|11
other|--fail-above 5|3
other||0
failing||12
EOF
    # compare of such rounds, saved, ends as ab would have.
    rm -f "$work/state"
    "$program" ab "$work/base" "$work/other" --rounds 12 --rotate --json "$work/other.json" >/dev/null 2>&1
    "$program" compare "$work/other.json" --fail-above 5 >"$work/out" 2>"$work/err"
    expect_status $? 3
    grep -qx "quendrix-profile: compare: --fail-above: two programs do different arithmetic" "$work/err" ||
      fail "compare of other arithmetic: $(cat "$work/err")"
    # The failure's line: the round, the program, why, and the last words.
    rm -f "$work/state"
    "$program" ab "$work/base" "$work/failing" --rounds 12 --rotate >"$work/out" 2>"$work/err"
    [ "$(cat "$work/err")" = "quendrix-profile: ab: round 3: $work/failing ended with exit status 5; its last line on standard error: out of luck (the 2 rounds before are written)" ] ||
      fail "the failure's line: $(cat "$work/err")"
    tr -s ' \n' '  ' <"$work/out" |
      grep -qF " ended by a failure in round 3: $work/failing ended with exit status 5 (out of luck); 2 rounds before it " ||
      fail "the summary of the rounds done: $(cat "$work/out")"
    # A program that cannot be started is found before the first round:
    # one line naming it, status 2, nothing run and nothing written.
    mkdir "$work/folder"
    printf '{}\n' >"$work/data.json"
    stand_in logged 'kind=bench' "log=$work/started"
    while IFS='|' read -r word reason; do
      rm -f "$work/started" "$work/rounds.json"
      "$program" ab "$work/logged" "$word" --rounds 3 --json "$work/rounds.json" >"$work/out" 2>"$work/err"
      expect_status $? 2
      [ "$(cat "$work/err")" = "quendrix-profile: ab: '$word': cannot run it: $reason" ] ||
        fail "$word: $(cat "$work/err")"
      [ ! -s "$work/out" ] && [ ! -e "$work/started" ] && [ ! -e "$work/rounds.json" ] ||
        fail "$word: something ran or was written: $(ls -A "$work")"
      echo "ok: $word"
    done <<EOF
$work/missing|No such file or directory (os error 2)
$work/folder|it is a folder
$work/data.json|Permission denied (os error 13)
no-such-program-$$|not found in the folders of PATH
EOF
    # The launcher's first word is what is started; what it runs is its own.
    "$program" ab "$work/logged" --launcher "$work/missing" "$work/base" --rounds 3 >"$work/out" 2>"$work/err"
    expect_status $? 2
    grep -qx "quendrix-profile: ab: '$work/missing': cannot run it: No such file or directory (os error 2)" "$work/err" ||
      fail "a missing launcher: $(cat "$work/err")"
    ;;
  saved-judgement)
    # The rounds saved with a threshold and a gate are judged again with
    # them by compare, which says so, unless its command line gives others;
    # a rounds file given twice, or a copy of it, is refused.
    stand_in base 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1' "state=$work/state"
    stand_in slower 'kind=bench' 'latency_ns=1500' 'noise=0.005' 'seed=2' "state=$work/state"
    "$program" ab "$work/base" "$work/slower" --rounds 12 --rotate --threshold 5 --fail-above 5 \
      --json "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 7
    "$program" compare "$work/rounds.json" >"$work/again" 2>"$work/err"
    expect_status $? 7
    paragraph "^$work/slower is " "$work/again" | grep -qF "$work/slower is slower than $work/base by more than 5%: " ||
      fail "the saved threshold: $(cat "$work/again")"
    tr -s ' \n' '  ' <"$work/again" |
      grep -qF ' - judged again with --threshold 5% saved with the rounds and --fail-above 5% saved with the rounds ' ||
      fail "the note of the saved judgement: $(cat "$work/again")"
    "$program" compare "$work/rounds.json" --threshold 80 --fail-above 60 >"$work/again" 2>"$work/err"
    expect_status $? 0
    paragraph "^$work/slower is " "$work/again" | grep -qF "$work/slower is within 80% of $work/base: " ||
      fail "the threshold given: $(cat "$work/again")"
    tr -s ' \n' '  ' <"$work/again" |
      grep -qF ' - judged again with --threshold 80% given here (the rounds were saved with 5%) and --fail-above 60% given here (the rounds were saved with 5%) ' ||
      fail "the note of the judgement given: $(cat "$work/again")"
    cp "$work/rounds.json" "$work/copy.json"
    for second in rounds copy; do
      "$program" compare "$work/rounds.json" "$work/$second.json" >"$work/again" 2>"$work/err"
      expect_status $? 2
      [ ! -s "$work/again" ] || fail "$second: wrote to standard output"
      grep -q "^quendrix-profile: compare: '$work/rounds.json' and '$work/$second.json' " "$work/err" ||
        fail "$second: $(cat "$work/err")"
    done
    ;;
  interrupted)
    # An interrupt or a termination lets the current run end, writes the
    # summary of the rounds done, marked as stopped, to standard output and
    # the files, and the status is 10, as a profile's. Job control on,
    # so that the program in the background gets SIGINT as it would in the
    # foreground.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    for signal in INT TERM; do
      rm -rf "$work" && mkdir "$work"
      stand_in a 'kind=bench' 'sleep_ms=150' "log=$work/log"
      stand_in b 'kind=profile' 'sleep_ms=150' "log=$work/log"
      set -m
      "$program" ab "$work/a" "$work/b" --rounds 1000 --json "$work/rounds.json" >"$work/out" 2>"$work/err" &
      pid=$!
      set +m
      # Past round 2 once five runs have begun.
      for ((i = 0; i < 1000; i++)); do
        [ -f "$work/log" ] && [ "$(wc -l <"$work/log")" -ge 5 ] && break
        sleep 0.02
      done
      kill -"$signal" $pid
      wait $pid
      status=$?
      expect_status $status 10
      [ "$(cat "$work/err")" = "quendrix-profile: ab: stopped by SIG$signal after $(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["rounds"]))' "$work/rounds.json") rounds; the outputs hold them" ] ||
        fail "SIG$signal: standard error: $(cat "$work/err")"
      grep -q "^  stopped by SIG$signal after [0-9]* rounds" "$work/out" || fail "SIG$signal: the summary: $(cat "$work/out")"
      python3 - "$work/rounds.json" "$work/log" "$signal" <<'EOF' || fail "SIG$signal: the rounds' JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
runs = sum(1 for _ in open(sys.argv[2]))
assert doc["end"] == "stopped" and doc["stopped_by"] == "SIG" + sys.argv[3], (doc["end"], doc["stopped_by"])
# Every run that began ended and is kept: the complete rounds' and those
# of the round it stopped in.
kept = 2 * len(doc["rounds"]) + len(doc["incomplete"])
assert kept == runs and len(doc["rounds"]) >= 2 and len(doc["incomplete"]) <= 1, (kept, runs)
EOF
      [ "$(ls -A "$work" | grep -c '\.tmp$')" -eq 0 ] || fail "SIG$signal: left behind: $(ls -A "$work")"
      echo "ok: SIG$signal"
    done
    # An interrupt inside a round, where it falls for certain: B's program
    # interrupts ab, its parent, as it starts. B's run ends, C's never
    # starts, and no round is complete: the runs of A and B are kept apart.
    rm -rf "$work" && mkdir "$work"
    stand_in a 'kind=bench' 'name=A' "log=$work/log"
    stand_in fake-b 'kind=bench' 'name=B' "log=$work/log"
    stand_in c 'kind=bench' 'name=C' "log=$work/log"
    printf '#!/bin/sh\nkill -INT "$PPID"\nexec "%s" "$@"\n' "$work/fake-b" >"$work/b"
    chmod +x "$work/b"
    "$program" ab "$work/a" "$work/b" "$work/c" --rounds 5 --rotate --json "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 10
    [ "$(cut -d ' ' -f 1 "$work/log" | paste -sd ' ')" = 'A B' ] || fail "inside a round: the runs: $(cat "$work/log")"
    [ "$(cat "$work/err")" = "quendrix-profile: ab: stopped by SIGINT after 0 rounds; the outputs hold them" ] ||
      fail "inside a round: standard error: $(cat "$work/err")"
    tr -s ' \n' '  ' <"$work/out" | grep -qF ' stopped by SIGINT after 0 rounds and 2 runs of the next, left out' ||
      fail "inside a round: the summary: $(cat "$work/out")"
    python3 - "$work/rounds.json" <<'EOF' || fail "inside a round: the rounds' JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
assert doc["end"] == "stopped" and doc["rounds"] == [], (doc["end"], doc["rounds"])
assert [run["program"] for run in doc["incomplete"]] == [0, 1], doc["incomplete"]
EOF
    echo "ok: inside a round"
    ;;
  escaping-child)
    # A program that starts another in a session of its own (setsid), out
    # of its process group, which then sleeps: that one is gone when ab
    # ends, after rounds that completed, after a first SIGTERM (which lets
    # the run end), and after a second (which ends ab at once).
    command -v setsid >/dev/null || { echo "setsid is not installed: skipped"; exit 77; }
    cat >"$work/escaping" <<EOF
#!/bin/sh
# Starts a sleeper in a session of its own (setsid, not a group's leader
# here, makes the session and becomes sleep), notes its number, then runs
# for as many seconds as the file pace says and prints a benchmark's report.
setsid sleep 300 </dev/null >/dev/null 2>&1 &
echo \$! >>"$work/sleepers"
sleep "\$(cat "$work/pace")"
printf 'QUENDRIX_BENCH_RESULTS:\nTotal iterations: 100000\nChecksum sum: 3177711982.4648\n'
printf 'Total elapsed: 48.4ms\nAverage loop latency: 0.484 \302\265s (484.2 ns)\n'
EOF
    chmod +x "$work/escaping"
    # Whether a sleeper noted in the file is still there.
    sleepers_left() {
      local pid
      for pid in $(cat "$work/sleepers" 2>/dev/null); do
        kill -0 "$pid" 2>/dev/null && return 0
      done
      return 1
    }
    for way in completed TERM TERM-TERM; do
      rm -f "$work/sleepers"
      if [ "$way" = completed ]; then
        echo 0 >"$work/pace"
        "$program" ab "$work/escaping" "$work/escaping" --rounds 2 >"$work/out" 2>"$work/err"
        expect_status $? 0
        [ "$(wc -l <"$work/sleepers")" -eq 4 ] || fail "$way: $(wc -l <"$work/sleepers") sleepers started, not 4"
      else
        echo 1 >"$work/pace"
        "$program" ab "$work/escaping" "$work/escaping" --rounds 100 >"$work/out" 2>"$work/err" &
        pid=$!
        for ((i = 0; i < 500; i++)); do
          [ -s "$work/sleepers" ] && break
          sleep 0.01
        done
        [ -s "$work/sleepers" ] || fail "$way: no sleeper started"
        kill -TERM $pid
        [ "$way" = TERM ] || { sleep 0.1; kill -TERM $pid; }
        wait $pid
        status=$?
        expect_status $status $([ "$way" = TERM ] && echo 10 || echo 143)
      fi
      ! sleepers_left || fail "$way: a sleeper outlived ab: $(ps -o pid,ppid,pgid,sid,args -p "$(paste -sd, "$work/sleepers")")"
      echo "ok: $way, $(wc -l <"$work/sleepers") sleepers, none left"
    done
    ;;
  rounds-memory)
    # compare of a large record of rounds (24 MiB, tens of thousands of
    # rounds) under a limit of its address space of 3 times the file beyond
    # what the program needs to start: the rounds are read as a stream, never
    # built whole. A file whose counts disagree (more rounds than its plan)
    # is one line and status 2; too little memory is one line naming compare
    # and status 5, nothing on standard output. Sanitizers need terabytes of
    # address space: skipped there.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    if grep -qa -e __asan_init -e __tsan_init -e __msan_init "$program"; then
      echo "a sanitizer build, which needs more address space than a limit allows: skipped"
      exit 77
    fi
    stand_in a 'kind=profile' 'latency_ns=1000' 'seed=1'
    stand_in b 'kind=profile' 'latency_ns=1100' 'seed=2'
    "$program" ab "$work/a" "$work/b" --rounds 8 --json "$work/small.json" >/dev/null 2>"$work/err"
    expect_status $? 0
    python3 - "$work/small.json" "$work" <<'EOF' || fail "the large rounds could not be made"
import copy, json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
rounds = doc["rounds"]
per_round = len(json.dumps(rounds, indent=2)) / len(rounds)
count = int(24 * 2**20 / per_round)
doc["rounds"] = []
for r in range(count):
    one = copy.deepcopy(rounds[r % len(rounds)])
    one["round"] = r + 1
    doc["rounds"].append(one)
for comparison in doc["comparisons"]:
    comparison["ratios"] = [1.0] * count
with open(sys.argv[2] + "/disagree.json", "w", encoding="utf-8") as f:
    f.write(json.dumps(doc, indent=2) + "\n")
doc["plan"]["rounds"] = count
with open(sys.argv[2] + "/large.json", "w", encoding="utf-8") as f:
    f.write(json.dumps(doc, indent=2) + "\n")
print(count)
EOF
    rounds=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["rounds"]))' "$work/large.json")
    lowest=
    for ((limit = 1024; limit <= 262144; limit += 256)); do
      if (ulimit -v "$limit" && exec "$program" compare "$work/small.json") >/dev/null 2>&1; then
        lowest=$limit
        break
      fi
    done
    [ -n "$lowest" ] || fail "compare does not run under any limit of the address space up to 256 MiB"
    size=$(($(wc -c <"$work/large.json") / 1024))
    (ulimit -v $((lowest + 3 * size)) && exec "$program" compare "$work/large.json") >"$work/out" 2>"$work/err"
    expect_status $? 0
    head -n 1 "$work/out" | grep -q "^quendrix-profile ab: $rounds rounds of 2 programs" ||
      fail "the comparison of $rounds rounds: $(head -n 3 "$work/out")"
    echo "ok: $rounds rounds, $size KiB, under $((lowest + 3 * size)) KiB ($lowest KiB to start)"
    "$program" compare "$work/disagree.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    [ "$(cat "$work/err")" = "quendrix-profile: compare: '$work/disagree.json': rounds holds $rounds rounds, and plan.rounds is 8: the counts disagree" ] ||
      fail "the counts that disagree: $(cat "$work/err")"
    (ulimit -v $((lowest + size)) && exec "$program" compare "$work/large.json") >"$work/out" 2>"$work/err"
    expect_status $? 5
    [ "$(cat "$work/err")" = "quendrix-profile: compare: out of memory" ] && [ ! -s "$work/out" ] ||
      fail "too little memory: $(head -c 300 "$work/err")"
    ;;
  sittings)
    # Stand-ins on a machine whose state moves the ratio every ten rounds,
    # each round on the next of two CPUs: the rounds file holds the CPU of
    # every run and the blocks in whole turns over the CPUs, the sentence
    # says what the interval covers, and compare of the file judges it again
    # to the same sentence and the same blocks.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    read -r first last < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2])')
    [ -n "${last:-}" ] || { echo "fewer than two CPUs: skipped"; exit 77; }
    model=('noise=0.01' 'shift=0.01' 'shift_runs=20' "state=$work/state")
    stand_in base 'kind=bench' 'latency_ns=1000' 'seed=1' "${model[@]}"
    stand_in other 'kind=bench' 'latency_ns=1100' 'seed=2' "${model[@]}"
    "$program" ab "$work/base" "$work/other" --rounds 60 --cpus "$first,$last" --json "$work/rounds.json" \
      >"$work/out" 2>"$work/err"
    expect_status $? 0
    sentence=$(paragraph "^$work/other" "$work/out")
    case $sentence in
      *" across the machine's states seen in this sitting, 60 rounds)"*) ;;
      *) fail "the sentence: $sentence" ;;
    esac
    blocks=$(paragraph '^  interval across the sitting' "$work/out")
    [ -n "$blocks" ] || fail "no line of the blocks: $(cat "$work/out")"
    tr '\n' ' ' <"$work/out" | tr -s ' ' | grep -q "joined to that of 6 blocks of 10 consecutive rounds" ||
      fail "the blocks' rounds: $(cat "$work/out")"
    python3 - "$work/rounds.json" "$first" "$last" <<'EOF' || fail "the rounds' JSON"
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
first, last = int(sys.argv[2]), int(sys.argv[3])
assert doc["plan"]["cpus"] == [first, last] and doc["plan"]["cpu"] is None, doc["plan"]
for r in doc["rounds"]:
    assert all(run["cpu"] == [first, last][(r["round"] - 1) % 2] for run in r["runs"]), r
comparison = doc["comparisons"][0]
assert comparison["covers"] == "the states seen in this sitting"
blocks = comparison["blocks"]
assert blocks["first_rounds"] == [1, 11, 21, 31, 41, 51], blocks["first_rounds"]
assert blocks["rounds_per_turn"] == 2 and len(blocks["ratios"]) == 6
assert comparison["ci_low"] <= min(blocks["low"], comparison["own_low"])
assert [c["cpu"] for c in comparison["cpu_ratios"]] == [first, last]
EOF
    "$program" compare "$work/rounds.json" >"$work/again" 2>"$work/err"
    expect_status $? 0
    [ "$(paragraph "^$work/other" "$work/again")" = "$sentence" ] || fail "compare's sentence: $(cat "$work/again")"
    [ "$(paragraph '^  interval across the sitting' "$work/again")" = "$blocks" ] ||
      fail "compare's blocks: $(cat "$work/again")"
    ;;
  orders)
    # --rotate: round r starts with program r mod n, the others after it in
    # their order. --seed: the same seed runs the same orders, and the seed
    # that the outputs record without it runs them again; another seed
    # others. The JSON holds the orders the programs ran in.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    for name in A B C; do
      stand_in "$name" 'kind=bench' "name=$name" "log=$work/log"
    done
    # The orders of the rounds in the log, a word a round: "ABC BCA".
    orders() { cut -c 1 "$work/log" | paste -sd '' | fold -w 3 | paste -sd ' '; }
    # The text's first line, which the seed may wrap, on one line.
    first_line() { sed '/^  A  /,$d' "$work/out" | tr -s ' \n' '  '; }
    rm -f "$work/log"
    "$program" ab "$work/A" "$work/B" "$work/C" --rounds 5 --rotate >"$work/out" 2>"$work/err"
    expect_status $? 0
    [ "$(orders)" = 'ABC BCA CAB ABC BCA' ] || fail "--rotate: $(orders)"
    first_line | grep -q '; order rotated $' || fail "--rotate: $(first_line)"
    for run in first again other recorded replayed; do
      rm -f "$work/log"
      case $run in
        first | again) seed=(--seed 5) ;;
        other) seed=(--seed 6) ;;
        recorded) seed=() ;;
        replayed) seed=(--seed "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["plan"]["seed"])' "$work/recorded.json")") ;;
      esac
      "$program" ab "$work/A" "$work/B" "$work/C" --rounds 6 "${seed[@]}" --json "$work/$run.json" >"$work/out" 2>"$work/err"
      expect_status $? 0
      orders >"$work/$run.orders"
      python3 - "$work/$run.json" "$(cat "$work/$run.orders")" <<'PYTHON' || fail "$run: the JSON's orders"
import json, sys
doc = json.load(open(sys.argv[1]))
ran = ["".join("ABC"[p] for p in r["order"]) for r in doc["rounds"]]
assert " ".join(ran) == sys.argv[2], (ran, sys.argv[2])
PYTHON
    done
    first_line | grep -q "; order shuffled (seed ${seed[1]}) \$" || fail "the seed's line: $(first_line)"
    cmp -s "$work/first.orders" "$work/again.orders" || fail "--seed 5 twice: $(cat "$work/first.orders") and $(cat "$work/again.orders")"
    cmp -s "$work/first.orders" "$work/other.orders" && fail "--seed 6 ran the orders of --seed 5: $(cat "$work/other.orders")"
    cmp -s "$work/recorded.orders" "$work/replayed.orders" ||
      fail "the recorded seed: $(cat "$work/recorded.orders") and $(cat "$work/replayed.orders")"
    ;;
  budget)
    # --budget: no round starts that would end after it at the pace of the
    # rounds so far; a round takes 0.4 s or more, so a third would end past
    # 1 s. The outputs say why the rounds ended.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    stand_in a 'kind=bench' 'sleep_ms=200'
    stand_in b 'kind=bench' 'sleep_ms=200'
    "$program" ab "$work/a" "$work/b" --rounds 100 --budget 1s --json "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    tr -s ' \n' '  ' <"$work/out" |
      grep -qE " ended early: the time budget of 1s would have been spent before another round ended \((1 round|2 rounds) of 100\)" ||
      fail "the budget's line: $(cat "$work/out")"
    python3 - "$work/rounds.json" <<'PYTHON' || fail "the rounds' JSON"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["end"] == "budget" and 1 <= len(doc["rounds"]) <= 2 and doc["plan"]["budget_ns"] == 10**9, doc["end"]
PYTHON
    ;;
  time-limit)
    # --time-limit: a run that takes longer is ended, and the rounds with it
    # (status 12); without it, the run would end after 30 s with a result.
    stand_in a 'kind=bench'
    stand_in b 'kind=bench' 'sleep_ms=30000'
    "$program" ab "$work/a" "$work/b" --rounds 3 --time-limit 1s >"$work/out" 2>"$work/err"
    expect_status $? 12
    [ "$(cat "$work/err")" = "quendrix-profile: ab: round 1: $work/b ran past the time limit of 1s and was ended (the 0 rounds before are written)" ] ||
      fail "the failure's line: $(cat "$work/err")"
    ;;
  duet)
    # --duet: a round's programs at once, each pinned from its start to a
    # CPU of the list, the CPUs swapped from round to round; the runs are
    # not said to be unpinned.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    read -r x y < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2])')
    [ -n "${y:-}" ] || { echo "fewer than two CPUs: skipped"; exit 77; }
    stand_in a 'kind=bench' 'name=A' "log=$work/log"
    stand_in b 'kind=profile' 'name=B' "log=$work/log"
    "$program" ab "$work/a" "$work/b" --rounds 4 --duet "$x,$y" --json "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    head -n 1 "$work/out" | grep -q "^quendrix-profile ab: 4 rounds of 2 programs, side by side on CPUs $x,$y (swapped each round)" ||
      fail "first line: $(head -n 1 "$work/out")"
    grep -q 'not pinned' "$work/out" && fail "said to be unpinned: $(cat "$work/out")"
    [ "$(grep -c "^A cpus=$x args=.*\[--cpu\]\[$x\]\$" "$work/log") $(grep -c "^A cpus=$y args=.*\[--cpu\]\[$y\]\$" "$work/log")" = '2 2' ] &&
      [ "$(grep -c "^B cpus=$x args=.*\[--cpu\]\[$x\]\$" "$work/log") $(grep -c "^B cpus=$y args=.*\[--cpu\]\[$y\]\$" "$work/log")" = '2 2' ] ||
      fail "the CPUs of the runs: $(cat "$work/log")"
    python3 - "$work/rounds.json" "$x" "$y" <<'PYTHON' || fail "the rounds' JSON"
import json, sys
doc = json.load(open(sys.argv[1]))
cpus = [int(sys.argv[2]), int(sys.argv[3])]
assert doc["plan"]["duet_cpus"] == cpus, doc["plan"]
for i, r in enumerate(doc["rounds"]):
    runs = {run["program"]: run for run in r["runs"]}
    assert [runs[0]["cpu"], runs[1]["cpu"]] == [cpus[i % 2], cpus[(i + 1) % 2]], r
    assert runs[0]["start_ns"] == runs[1]["start_ns"], r
PYTHON
    ;;
  launcher)
    # --launcher: the next program runs through the launcher's words, pinned
    # by the launcher's affinity alone (no --cpu, whose numbers may be
    # another machine's), and is named with them.
    stand_in launcher 'kind=launcher' 'name=L' "log=$work/log"
    stand_in a 'kind=bench' 'name=A' "log=$work/log"
    stand_in b 'kind=bench' 'name=B' "log=$work/log"
    "$program" ab "$work/a" --launcher "$work/launcher" "$work/b" --rounds 2 --cpu 0 >"$work/out" 2>"$work/err"
    expect_status $? 0
    arguments='[--repetitions][1][--format][json][--iterations][20000][--warmup][2000]'
    [ "$(sort "$work/log" | uniq -c | sed 's/^ *//')" = "2 A cpus=0 args=$arguments[--cpu][0]
2 B cpus=0 args=$arguments
2 L cpus=0 args=[$work/b]$arguments" ] || fail "the runs: $(cat "$work/log")"
    grep -qF "$work/launcher $work/b" "$work/out" || fail "the launched program's name: $(cat "$work/out")"
    ;;
  until-decided)
    # --until-decided: the rounds stop once the confidence sequence settles
    # the verdict, long before --rounds, and the interval is the sequence's.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    stand_in a 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1' "state=$work/state"
    stand_in b 'kind=bench' 'latency_ns=1500' 'noise=0.005' 'seed=2' "state=$work/state"
    "$program" ab "$work/a" "$work/b" --rounds 500 --until-decided --json "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    rounds=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["end"] == "decided", d["end"]; print(len(d["rounds"]))' "$work/rounds.json") ||
      fail "the rounds' JSON"
    [ "$rounds" -lt 100 ] || fail "$rounds rounds"
    tr -s ' \n' '  ' <"$work/out" | grep -qF "stopped when the verdict was settled, after $rounds rounds (at most 500)" ||
      fail "the end's line: $(cat "$work/out")"
    paragraph "^$work/b is " "$work/out" | grep -qE "^$work/b is 1\.[0-9]+x slower than $work/a \(95% confidence sequence 1\.[0-9]+ to 1\.[0-9]+ (within this sitting|across the machine's states seen in this sitting), $rounds rounds\)$" ||
      fail "the sentence: $(cat "$work/out")"
    ;;
  threshold)
    # --threshold: a verdict of three, in its words.
    stand_in a 'kind=bench' 'latency_ns=1000' 'noise=0.002' 'seed=1' "state=$work/state"
    stand_in near 'kind=bench' 'latency_ns=1010' 'noise=0.002' 'seed=2' "state=$work/state"
    stand_in far 'kind=bench' 'latency_ns=1200' 'noise=0.002' 'seed=3' "state=$work/state"
    stand_in quick 'kind=bench' 'latency_ns=800' 'noise=0.002' 'seed=4' "state=$work/state"
    "$program" ab "$work/a" "$work/near" "$work/far" "$work/quick" --rounds 12 --threshold 5 >"$work/out" 2>"$work/err"
    expect_status $? 0
    paragraph "^$work/near is " "$work/out" | grep -qE "^$work/near is within 5% of $work/a: ratio 1\.01[0-9]* \(95% CI " ||
      fail "within: $(cat "$work/out")"
    paragraph "^$work/far is " "$work/out" | grep -qE "^$work/far is slower than $work/a by more than 5%: 1\.(19|20)[0-9]*x \(95% CI " ||
      fail "slower: $(cat "$work/out")"
    paragraph "^$work/quick is " "$work/out" | grep -qE "^$work/quick is faster than $work/a by more than 5%: 1\.(24|25)[0-9]*x \(95% CI " ||
      fail "faster: $(cat "$work/out")"
    ;;
  unstable)
    # --fail-if-unstable: status 6 when a program warns of noise, and its
    # line; without it the same rounds end with 0.
    stand_in a 'kind=profile'
    stand_in b 'kind=profile' 'warning=the mean is 3x the median'
    "$program" ab "$work/a" "$work/b" --rounds 6 >"$work/out" 2>"$work/err"
    expect_status $? 0
    tr -s ' \n' '  ' <"$work/out" | grep -qF " - $work/b warned of noise in 6 of 6 runs, first in round 1: the mean is 3x the median " ||
      fail "the warning: $(cat "$work/out")"
    "$program" ab "$work/a" "$work/b" --rounds 6 --fail-if-unstable >"$work/out" 2>"$work/err"
    expect_status $? 6
    [ "$(cat "$work/err")" = "quendrix-profile: ab: --fail-if-unstable: the comparison warns of noise (1 warning)" ] ||
      fail "the line: $(cat "$work/err")"
    ;;
  bisect)
    # --bisect's statuses as git bisect run reads them: 0 good, 1 bad, 125
    # when this commit gives no answer (inconclusive, a build that failed
    # and left no program), 128 for a wrong command line; and git bisect run
    # on a scratch repository of three commits, whose last makes the
    # stand-in slower, names that commit.
    command -v git >/dev/null || { echo "git is not installed: skipped"; exit 77; }
    stand_in base 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1' "state=$work/state"
    stand_in same 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=4' "state=$work/state"
    stand_in slower 'kind=bench' 'latency_ns=1200' 'noise=0.005' 'seed=2' "state=$work/state"
    stand_in edge 'kind=bench' 'latency_ns=1050' 'noise=0.005' 'seed=3' "state=$work/state"
    while IFS='|' read -r other options status; do
      rm -f "$work/state"
      # shellcheck disable=SC2086
      "$program" ab "$work/base" "$work/$other" --rounds 12 --rotate $options >"$work/out" 2>"$work/err"
      actual=$?
      [ "$actual" -eq "$status" ] || fail "$other $options: status $actual, expected $status: $(cat "$work/err")"
      echo "ok: $other $options: $status"
    done <<'EOF'
same|--bisect --fail-above 5|0
slower|--bisect --fail-above 5|1
edge|--bisect --fail-above 5|125
missing|--bisect --fail-above 5|125
same|--bisect|128
same|--bisect --fail-above 5 --cpu 99999|128
EOF
    repo=$work/repo
    fake=$(realpath "$fake") program=$(realpath "$program")
    git init -q "$repo" || fail "git init"
    # The "build": the stand-in, with the latency its commit gives it.
    printf '%s\n' '#!/bin/sh' 'mkdir -p build && cp "$FAKE" build/program && cp settings build/program.conf' \
      >"$repo/build.sh"
    chmod +x "$repo/build.sh"
    commits=0
    for latency in 1000 1000 1200; do
      commits=$((commits + 1))
      printf '%s\n' kind=bench "latency_ns=$latency" noise=0.005 "seed=$commits" >"$repo/settings"
      git -C "$repo" add build.sh settings || fail "git add"
      git -C "$repo" -c user.name=test -c user.email=test@example.invalid commit -qm "commit $commits" ||
        fail "git commit"
    done
    bad=$(git -C "$repo" rev-parse HEAD)
    (cd "$repo" && git checkout -q HEAD~2 && FAKE=$fake ./build.sh && mkdir -p "$work/good" &&
      cp build/program build/program.conf "$work/good/" && git checkout -q -) || fail "the good build"
    (cd "$repo" && git bisect start HEAD HEAD~2 >/dev/null &&
      FAKE=$fake git bisect run sh -c \
        "./build.sh || exit 125; \"$program\" ab --bisect --fail-above 5 --rounds 12 \"$work/good/program\" build/program" \
        >"$work/out" 2>&1)
    grep -q "^$bad is the first bad commit" "$work/out" || fail "git bisect run: $(cat "$work/out")"
    ;;
  outputs)
    # The text and --verbose's, --format, every file beside standard
    # output, the names of a program given twice, and ab --help.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    stand_in a 'kind=profile' 'latency_ns=1000'
    stand_in b 'kind=profile' 'latency_ns=1100'
    common=("$work/a" "$work/b" --rounds 6 --seed 9 --cpu 0)
    "$program" ab "${common[@]}" --text "$work/t.txt" --json "$work/r.json" --markdown "$work/r.md" \
      --svg "$work/r.svg" >"$work/out" 2>"$work/err"
    expect_status $? 0
    cmp -s "$work/out" "$work/t.txt" || fail "--text: $(diff "$work/out" "$work/t.txt")"
    [ "$(tail -n 1 "$work/out")" = '--verbose adds the figure compared, the test and the interval.' ] ||
      fail "the text's last line: $(tail -n 1 "$work/out")"
    grep -q '^  figure compared' "$work/out" && fail "the details without --verbose"
    python3 -c 'import json,sys; assert json.load(open(sys.argv[1]))["schema"] == "quendrix-profile-ab/1"' "$work/r.json" ||
      fail "--json: $(head -c 300 "$work/r.json")"
    head -n 1 "$work/r.md" | grep -q '^# quendrix-profile ab: 6 rounds of 2 programs' || fail "--markdown: $(head -n 3 "$work/r.md")"
    [ "$(head -c 5 "$work/r.svg")" = '<?xml' ] && [ "$(tail -n 1 "$work/r.svg")" = '</svg>' ] || fail "--svg: not a whole plot"
    "$program" ab "${common[@]}" --verbose >"$work/verbose" 2>"$work/err"
    expect_status $? 0
    grep -q "^  figure compared: each run's mean step" "$work/verbose" && grep -q '^  test: Wilcoxon signed-rank W+ = ' "$work/verbose" ||
      fail "--verbose: $(cat "$work/verbose")"
    "$program" ab "${common[@]}" --format json >"$work/out" 2>"$work/err"
    expect_status $? 0
    python3 - "$work/out" "$work/r.json" <<'PYTHON' || fail "--format json"
import json, sys
out, file = (json.load(open(name)) for name in sys.argv[1:])
assert out["schema"] == "quendrix-profile-ab/1" and out["plan"] == file["plan"], out["plan"]
assert [r["order"] for r in out["rounds"]] == [r["order"] for r in file["rounds"]]
PYTHON
    # The same program twice: each is named with its letter.
    "$program" ab "$work/a" "$work/a" --rounds 6 >"$work/out" 2>"$work/err"
    expect_status $? 0
    case $(tr -s ' \n' '  ' <"$work/out") in
      *" $work/a (A) "*" $work/a (B) "*) ;;
      *) fail "the same program twice: $(cat "$work/out")" ;;
    esac
    "$program" ab --help >"$work/out" 2>"$work/err"
    expect_status $? 0
    head -n 1 "$work/out" | grep -q '^Usage: quendrix-profile ab \[OPTION\]... PROGRAM_A PROGRAM_B' || fail "ab --help: $(head -n 1 "$work/out")"
    ;;
  progress)
    # On a terminal of 60 columns ab's line of the round and the program
    # that runs keeps to one row, a program of a long name cut off, and is
    # cleared at the end; --no-progress draws nothing there.
    command -v script >/dev/null || { echo "script (util-linux) is not installed: skipped"; exit 77; }
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    long=$(printf 'program-of-a-long-name-%.0s' 1 2 3 4)
    stand_in "$long" 'kind=bench' 'sleep_ms=100'
    stand_in short 'kind=bench' 'sleep_ms=100'
    on_terminal 60 "$program" ab "$work/short" "$work/$long" --rounds 2
    head -n 1 "$work/out" | grep -q '^quendrix-profile ab: 2 rounds of 2 programs' || fail "the report: $(head -c 300 "$work/out")"
    fits_rows 60 "quendrix-profile: ab: round 1 of 2" || fail "$(od -c "$work/tty" | head -n 20)"
    on_terminal 60 "$program" ab "$work/short" "$work/$long" --rounds 2 --no-progress
    head -n 1 "$work/out" | grep -q '^quendrix-profile ab: 2 rounds of 2 programs' || fail "--no-progress: the report: $(head -c 300 "$work/out")"
    [ ! -s "$work/tty" ] || fail "--no-progress drew: $(od -c "$work/tty" | head -n 5)"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
