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

# The paragraph of the text in file $2 that starts with the first line
# matching the extended regular expression $1, on one line.
paragraph() {
  awk -v start="$1" '
    found && /^  [^ ]/ { sub(/^  /, ""); text = text " " $0; next }
    found { exit }
    $0 ~ start { found = 1; text = $0 }
    END { if (found) print text }' "$2"
}

case $case_name in
  real)
    # The built benchmark against the built profile, small: the kinds told
    # by what they print, the settings that differ listed, every output
    # whole, and compare reading the JSON back to the same sentence.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    "$program" ab "$bench" "$program" --rounds 6 --iterations 2000 --cpu 0 --seed 5 \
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
assert doc["plan"]["arguments"] == ["--repetitions", "1", "--format", "json", "--iterations", "2000", "--warmup", "2000"]
for r in doc["rounds"]:
    assert sorted(run["program"] for run in r["runs"]) == [0, 1]
    assert all(run["cpu"] == 0 and run["latency_ns"] > 0 for run in r["runs"])
comparison = doc["comparisons"][0]
assert len(comparison["ratios"]) == 6 and not comparison["checksums_differ"]
assert comparison["settings_differences"][0] == {"name": "timed steps per run", "base": "100000", "other": "2000"}
EOF
    [ "$(tail -n 1 "$work/rounds.svg")" = '</svg>' ] || fail "the plot is not complete"
    "$program" compare "$work/rounds.json" >"$work/again" 2>"$work/err"
    expect_status $? 0
    [ "$(paragraph "^($program|no significant|inconclusive)" "$work/again")" = "$sentence" ] ||
      fail "compare of the JSON: $(cat "$work/again")"
    ;;
  statuses)
    # The gate's statuses and a failing program's: 7 above the limit, 11
    # where the interval spans it, 0 below; 3 for other arithmetic; 12 for a
    # program that fails, with the rounds before it written.
    stand_in base 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1' "state=$work/state"
    stand_in slower 'kind=bench' 'latency_ns=1500' 'noise=0.005' 'seed=2' "state=$work/state"
    stand_in edge 'kind=bench' 'latency_ns=1050' 'noise=0.005' 'seed=3' "state=$work/state"
    stand_in same 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=4' "state=$work/state"
    stand_in other 'kind=bench' 'latency_ns=1000' 'checksum=12.5000'
    stand_in failing 'kind=bench' 'exit=5' 'exit_from=5' "state=$work/state" 'stderr=out of luck'
    while IFS='|' read -r other options status; do
      rm -f "$work/state"
      # shellcheck disable=SC2086
      "$program" ab "$work/base" "$work/$other" --rounds 12 --rotate $options >"$work/out" 2>"$work/err"
      actual=$?
      [ "$actual" -eq "$status" ] || fail "$other $options: status $actual, expected $status: $(cat "$work/out" "$work/err")"
      grep -q '^quendrix-profile ab: ' "$work/out" || fail "$other $options: no summary: $(cat "$work/out")"
      echo "ok: $other $options: $status"
    done <<'EOF'
slower|--fail-above 5|7
edge|--fail-above 5|11
same|--fail-above 5|0
slower|--fail-above 60|0
other|--fail-above 5|3
other||0
failing||12
EOF
    # The failure's line: the round, the program, why, and the last words.
    rm -f "$work/state"
    "$program" ab "$work/base" "$work/failing" --rounds 12 --rotate >"$work/out" 2>"$work/err"
    [ "$(cat "$work/err")" = "quendrix-profile: ab: round 3: $work/failing ended with exit status 5; its last line on standard error: out of luck (the 2 rounds before are written)" ] ||
      fail "the failure's line: $(cat "$work/err")"
    tr -s ' \n' '  ' <"$work/out" |
      grep -qF " ended by a failure in round 3: $work/failing ended with exit status 5 (out of luck); 2 rounds before it " ||
      fail "the summary of the rounds done: $(cat "$work/out")"
    "$program" ab "$work/base" "$work/missing" --rounds 3 >"$work/out" 2>"$work/err"
    expect_status $? 12
    grep -q "^quendrix-profile: ab: round 1: $work/missing cannot run it: No such file or directory" "$work/err" ||
      fail "a missing program: $(cat "$work/err")"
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
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
