#!/usr/bin/env bash
# Runs quendrix-profile history as a user does: on result files of the
# built profile, on series made from one (another commit, host or build
# each, a step planted at a known commit), and on ab's rounds of stand-ins
# (fake_build.cpp); checks what it wrote, what the store holds and how it
# ended.
# Usage: history_program_test.sh CASE PROFILE FAKE
# Exits 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1 program=$(realpath "$2") fake=$(realpath "$3")
top=$(mktemp -d)
readonly top
work=$top/case
mkdir "$work"
trap 'rm -rf "$top"' EXIT
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

store=$work/store.sqlite

# A small real profile, $work/real.json.
real_profile() {
  "$program" --repetitions 3 --iterations 2000 --warmup 100 --json "$work/real.json" >/dev/null 2>"$work/err" ||
    fail "the profile failed: $(cat "$work/err")"
}

# Series made from $work/real.json into the folder $1: for each line of
# standard input "HOST BUILD COMMIT FACTOR COUNT", COUNT results of that
# commit, their every time scaled by FACTOR and by a noise of 0.2%, each
# started a minute after the one before.
series_files() {
  mkdir -p "$1"
  cat >"$work/lines"
  python3 - "$work/real.json" "$1" "$work/lines" <<'EOF' || fail "the series' files"
import copy, datetime, json, random, sys
base = json.load(open(sys.argv[1], encoding="utf-8"))
random.seed(3)
start = datetime.datetime(2027, 1, 1)
n = 0
for line in open(sys.argv[3], encoding="utf-8"):
    host, build, commit, factor, count = line.split()
    for _ in range(int(count)):
        doc = copy.deepcopy(base)
        scale = float(factor) * (1 + random.gauss(0, 0.002))
        for section in ("steps", "noise"):
            for key, value in doc[section].items():
                if key.endswith("_ns") and isinstance(value, (int, float)) and key != "stall_threshold_ns":
                    doc[section][key] = value * scale
        for run in doc["runs"]:
            run["mean_ns"] *= scale
        doc["provenance"]["host"] = host
        doc["provenance"]["compiler"] = build
        doc["provenance"]["commit"] = commit
        doc["provenance"]["start_time_utc"] = (start + datetime.timedelta(minutes=n)).strftime("%Y-%m-%dT%H:%M:%SZ")
        n += 1
        json.dump(doc, open(f"{sys.argv[2]}/r{n:04d}.json", "w", encoding="utf-8"))
EOF
}

# The number of results the store holds.
stored() {
  "$program" history list --store "$store" --format json 2>"$work/list-err" |
    python3 -c 'import json, sys; print(len(json.load(sys.stdin)["results"]))'
}

# ab's rounds of two stand-ins, $work/rounds.json.
rounds_file() {
  cp "$fake" "$work/a"
  cp "$fake" "$work/b"
  printf '%s\n' kind=profile latency_ns=1000 noise=0.002 seed=1 >"$work/a.conf"
  printf '%s\n' kind=profile latency_ns=1100 noise=0.002 seed=2 >"$work/b.conf"
  "$program" ab "$work/a" "$work/b" --rounds 8 --json "$work/rounds.json" >/dev/null 2>"$work/err" ||
    fail "ab failed: $(cat "$work/err")"
}

case $case_name in
  add)
    # A result added twice is one entry, by its identity (a copy under
    # another name too); ab's rounds are added with their ratio; a file that
    # is no result, or one with a hostile figure, adds nothing, not even
    # the good files beside it; what is no store is refused and left as it
    # was; the default store is under XDG_DATA_HOME.
    real_profile
    rounds_file
    cp "$work/real.json" "$work/copy.json"
    "$program" history add --store "$store" "$work/real.json" "$work/rounds.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    [ "$(head -n 1 "$work/out")" = "added 2 results to $store" ] || fail "first add: $(cat "$work/out")"
    "$program" history add --store "$store" "$work/copy.json" "$work/real.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    [ "$(head -n 1 "$work/out")" = "added 0 results to $store (2 were stored already)" ] ||
      fail "again: $(cat "$work/out")"
    [ "$(stored)" = 2 ] || fail "the store holds $(stored) results"
    "$program" history list --store "$store" --command ab --format json >"$work/ab.json" 2>"$work/err"
    python3 - "$work/ab.json" <<'EOF' || fail "ab's entry: $(cat "$work/ab.json")"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
[entry] = doc["results"]
ratio = entry["figures"]["ratio"]
assert entry["kind"] == "ab" and 1.05 < ratio["value"] < 1.15, ratio
assert ratio["low"] <= ratio["value"] <= ratio["high"], ratio
assert entry["settings"]["ab.programs"] == "2", entry["settings"]
EOF
    # What is no result, and a figure no reader takes: one line each, and
    # nothing added.
    printf 'not a result\n' >"$work/text.json"
    python3 - "$work/real.json" "$work/hostile.json" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
doc["runs"][0]["mean_ns"] = 1e300
doc["provenance"]["start_time_utc"] = "2030-01-01T00:00:00Z"
json.dump(doc, open(sys.argv[2], "w", encoding="utf-8"))
doc = json.load(open(sys.argv[1], encoding="utf-8"))
doc["config"]["iterations"] = 1e300
doc["provenance"]["start_time_utc"] = "2030-01-02T00:00:00Z"
json.dump(doc, open(sys.argv[2].replace("hostile", "count"), "w", encoding="utf-8"))
EOF
    series_files "$work/new" <<<"lab-9 GNU c9 1 2"
    for bad in text hostile count; do
      "$program" history add --store "$store" "$work/new/r0001.json" "$work/$bad.json" "$work/new/r0002.json" \
        >"$work/out" 2>"$work/err"
      expect_status $? 2
      [ ! -s "$work/out" ] || fail "$bad: standard output: $(cat "$work/out")"
      [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^quendrix-profile: history: '$work/$bad.json': .*; nothing was added$" "$work/err" ||
        fail "$bad: $(cat "$work/err")"
      [ "$(stored)" = 2 ] || fail "$bad: the store holds $(stored) results"
      case $bad in
        hostile) grep -q "runs\[0\].mean_ns is 1e+300" "$work/err" || fail "the hostile figure's line: $(cat "$work/err")" ;;
        count) grep -q "config.iterations is 1e+300, not a count" "$work/err" || fail "the count's line: $(cat "$work/err")" ;;
      esac
    done

    # A store that is a result file, or no SQLite database: refused, kept.
    cp "$work/real.json" "$work/kept.json"
    "$program" history add --store "$work/kept.json" "$work/new/r0001.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    grep -q "is not a history store" "$work/err" || fail "a result as the store: $(cat "$work/err")"
    cmp -s "$work/kept.json" "$work/real.json" || fail "the result given as the store was changed"
    "$program" history list --store "$work/none.sqlite" >"$work/out" 2>"$work/err"
    expect_status $? 2
    [ ! -e "$work/none.sqlite" ] || fail "list made a store"
    # The user's own store.
    XDG_DATA_HOME=$work/data "$program" history add "$work/real.json" >"$work/out" 2>"$work/err"
    expect_status $? 0
    [ -s "$work/data/quendrix-profile/history.sqlite" ] || fail "no store under XDG_DATA_HOME: $(cat "$work/out")"
    # An add killed halfway adds everything or nothing.
    series_files "$work/many" <<<"lab-8 GNU c8 1 1500"
    for delay in 0.05 0.2 0.3 0.35 0.4 0.45 0.5; do
      rm -f "$work/killed.sqlite"
      "$program" history add --store "$work/killed.sqlite" "$work/many"/*.json >/dev/null 2>&1 &
      sleep "$delay"
      kill -KILL $! 2>/dev/null
      wait $! 2>/dev/null
      count=0
      if [ -e "$work/killed.sqlite" ]; then
        count=$("$program" history list --store "$work/killed.sqlite" --format json 2>/dev/null |
          python3 -c 'import json, sys; print(len(json.load(sys.stdin)["results"]))' || echo 0)
      fi
      [ "$count" = 0 ] || [ "$count" = 1500 ] || fail "killed after ${delay}s: $count results stored"
      echo "killed after ${delay}s: $count stored"
    done
    # A PostgreSQL store, where a server answers: the same add, and its
    # password in no message.
    server=${QUENDRIX_TEST_POSTGRESQL:-postgresql://quendrix_test:quendrix_test@127.0.0.1:5432/quendrix_test}
    if "$program" history list --store "$server" >/dev/null 2>"$work/err"; then
      wrong=${server/quendrix_test:quendrix_test@/quendrix_test:Wr0ngPassw0rd@}
      "$program" history list --store "$wrong" >"$work/out" 2>"$work/err"
      expect_status $? 2
      ! grep -q Wr0ngPassw0rd "$work/out" "$work/err" || fail "the password was shown: $(cat "$work/err")"
      grep -q 'quendrix_test:\*\*\*@' "$work/err" || fail "the refusal names no masked address: $(cat "$work/err")"
    else
      echo "no PostgreSQL server answers ($(cat "$work/err")): its part skipped"
    fi
    ;;
  filters)
    # Each filter, alone and together, and a commit range of the list and
    # of a series.
    real_profile
    series_files "$work/s" <<'EOF'
lab-1 GNU c01 1 2
lab-2 GNU c01 1 2
lab-1 Clang c01 1 2
lab-1 GNU c02 1 2
lab-1 GNU c03 1 2
lab-1 GNU c04 1 2
EOF
    "$program" history add --store "$store" "$work/s"/*.json >/dev/null 2>"$work/err" || fail "add: $(cat "$work/err")"
    rounds_file
    "$program" history add --store "$store" "$work/rounds.json" >/dev/null 2>"$work/err" || fail "add: $(cat "$work/err")"
    iterations=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["config"]["iterations"])' "$work/real.json")
    build="GNU $(python3 -c 'import json, sys; p = json.load(open(sys.argv[1]))["provenance"]; print(p["build_type"], p["flags"])' "$work/real.json")"
    while IFS='|' read -r count options; do
      # shellcheck disable=SC2086
      "$program" history list --store "$store" $options --format json >"$work/out" 2>"$work/err"
      expect_status $? 0
      actual=$(python3 -c 'import json, sys; print(len(json.load(sys.stdin)["results"]))' <"$work/out")
      [ "$actual" = "$count" ] || fail "$options: $actual results, expected $count"
    done <<EOF
13|
10|--host lab-1
2|--host lab-2
12|--command profile
1|--command ab
0|--host lab-x
10|--setting iterations=$iterations --host lab-1
0|--setting iterations=1
8|--until c02
4|--host lab-1 --since c02 --until c03
4|--command profile --since c03
0|--since c09
EOF
    "$program" history list --store "$store" --build "$build" --format json >"$work/out" 2>"$work/err"
    [ "$(python3 -c 'import json, sys; print(len(json.load(sys.stdin)["results"]))' <"$work/out")" = 10 ] ||
      fail "--build $build: $(cat "$work/out")"
    "$program" history show --store "$store" --host lab-1 --build "$build" --order commit --since c02 --until c03 \
      --format json >"$work/out" 2>"$work/err"
    expect_status $? 0
    python3 - "$work/out" <<'EOF' || fail "the range: $(cat "$work/out")"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
[series] = doc["series"]
assert [p["commit"] for p in series["points"]] == ["c02", "c03"], series["points"]
assert all(p["results"] == 2 for p in series["points"])
EOF
    for bad in "--command bench" "--setting iterations" "--order random" "--figure p42" "--order commit"; do
      # shellcheck disable=SC2086
      "$program" history list --store "$store" $bad >"$work/out" 2>"$work/err"
      expect_status $? 2
      [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$bad: $(cat "$work/err")"
    done
    # add adds what it is given: a range is no part of it.
    "$program" history add --store "$store" --since c01 "$work/s/r0001.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "--since and --until choose what list, show and check take" "$work/err" ||
      fail "add --since: $(cat "$work/err")"
    ;;
  show)
    # A series of every figure, against time and commit order, with its
    # noise band; the plot marks the change and names its commit.
    real_profile
    # (Eight commits could not tell: two in C(8, 4) of their orders part
    # them as well, above the 1% of the test.)
    {
      for c in 01 02 03 04 05 06; do echo "lab-1 GNU c$c 1 2"; done
      for c in 07 08 09 10 11 12; do echo "lab-1 GNU c$c 1.10 2"; done
    } | series_files "$work/s"
    "$program" history add --store "$store" "$work/s"/*.json >/dev/null 2>"$work/err" || fail "add: $(cat "$work/err")"
    for figure in steady mean p50 p99 p99.99; do
      "$program" history show --store "$store" --figure "$figure" --format json >"$work/out" 2>"$work/err"
      expect_status $? 0
      python3 - "$work/out" "$figure" <<'EOF' || fail "$figure: $(cat "$work/out")"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
[series] = doc["series"]
assert series["figure"] == sys.argv[2] and series["order"] == "time" and len(series["points"]) == 24, series
for stretch in series["stretches"]:
    assert stretch["band_low"] <= stretch["median"] <= stretch["band_high"], stretch
EOF
    done
    "$program" history show --store "$store" --order commit --svg "$work/plot.svg" >"$work/out" 2>"$work/err"
    expect_status $? 0
    grep -q "^  mean step without stalls (ns) by commit, 12 points, 1 change$" "$work/out" || fail "show: $(cat "$work/out")"
    grep -Eq "^  -- change: between c06 \(.*\) and c07 \(.*\): (9\.[5-9]|10\.[0-4])[0-9]% higher" "$work/out" || fail "the change: $(cat "$work/out")"
    grep -c "noise band" "$work/out" | grep -qx 2 || fail "the bands: $(cat "$work/out")"
    [ "$(tail -n 1 "$work/plot.svg")" = "</svg>" ] || fail "the plot is not complete"
    grep -Eq '>c07 \+(9\.[5-9]|10\.[0-4])%</text>' "$work/plot.svg" || fail "the plot names no change: $(grep text "$work/plot.svg")"
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/plot.svg" || fail "the plot is no XML"
    ;;
  check)
    # Steps planted at known commits are found there, with their size; an
    # unchanged series has none; --fail-above ends with compare's statuses.
    real_profile
    {
      for c in 01 02 03 04 05 06 07 08 09 10; do echo "lab-1 GNU c$c 1 2"; done
      for c in 11 12 13 14 15 16 17 18 19 20; do echo "lab-1 GNU c$c 1.05 2"; done
      for c in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do echo "lab-2 GNU c$c 1 2"; done
    } | series_files "$work/s"
    "$program" history add --store "$store" "$work/s"/*.json >/dev/null 2>"$work/err" || fail "add: $(cat "$work/err")"
    "$program" history check --store "$store" --order commit --host lab-1 >"$work/out" 2>"$work/err"
    expect_status $? 0
    grep -q "^  change 1: between c10 (.*) and c11 (.*): [45]\.[0-9][0-9]% higher (ratio 1\.0[45][0-9]*, 95% interval 1\.0[0-9]* to 1\.0[0-9]*); p = 0\.005 by 199 permutations$" "$work/out" ||
      fail "the change: $(cat "$work/out")"
    "$program" history check --store "$store" --order commit --host lab-2 >"$work/out" 2>"$work/err"
    expect_status $? 0
    grep -q "^  no change: median" "$work/out" || fail "an unchanged series: $(cat "$work/out")"
    while IFS='|' read -r options status; do
      # shellcheck disable=SC2086
      "$program" history check --store "$store" --order commit $options >"$work/out" 2>"$work/err"
      expect_status $? "$status"
    done <<'EOF'
--fail-above 2|7
--fail-above 2 --host lab-2|0
--fail-above 10|0
--fail-above 5|11
EOF
    "$program" history show --store "$store" --fail-above 5 >"$work/out" 2>"$work/err"
    expect_status $? 2
    ;;
  outputs)
    # Every format to standard output and to a file, alike; an output that
    # would replace the store or a file to add is refused; a full disk is
    # status 4, the old file kept.
    real_profile
    series_files "$work/s" <<<"lab-1 GNU c01 1 3"
    "$program" history add --store "$store" "$work/s"/*.json >/dev/null 2>"$work/err" || fail "add: $(cat "$work/err")"
    for action in list show check; do
      "$program" history "$action" --store "$store" --text "$work/$action.text" --json "$work/$action.json" \
        --csv "$work/$action.csv" --markdown "$work/$action.markdown" --svg "$work/$action.svg" >"$work/out" 2>"$work/err"
      expect_status $? 0
      cmp -s "$work/out" "$work/$action.text" || fail "$action: the text file differs from standard output"
      for format in json csv markdown; do
        "$program" history "$action" --store "$store" --format "$format" >"$work/out" 2>"$work/err"
        expect_status $? 0
        cmp -s "$work/out" "$work/$action.$format" || fail "$action: --format $format differs from its file"
      done
      python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/$action.json" || fail "$action: JSON"
      [ "$(tail -n 1 "$work/$action.svg")" = "</svg>" ] || fail "$action: the plot"
    done
    head -n 1 "$work/list.csv" | grep -q '^start_time,kind,host,commit' || fail "list's CSV: $(head -n 2 "$work/list.csv")"
    "$program" history list --store "$store" --json "$store" >"$work/out" 2>"$work/err"
    expect_status $? 2
    "$program" history add --store "$store" "$work/s/r0001.json" --json "$work/s/r0001.json" >"$work/out" 2>"$work/err"
    expect_status $? 2
    if [ -w /dev/full ]; then
      "$program" history list --store "$store" >/dev/full 2>"$work/err"
      expect_status $? 4
    fi
    "$program" history --help >"$work/out" 2>"$work/err"
    expect_status $? 0
    grep -q '^Usage: quendrix-profile history add' "$work/out" || fail "--help: $(head -n 2 "$work/out")"
    "$program" history >"$work/out" 2>"$work/err"
    expect_status $? 2
    "$program" history lisst >"$work/out" 2>"$work/err"
    grep -q "is no action (did you mean list?)" "$work/err" || fail "a slip of an action: $(cat "$work/err")"
    ;;
  *)
    fail "no such case"
    ;;
esac
