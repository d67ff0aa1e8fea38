#!/usr/bin/env bash
# Runs quendrix-profile compare as a user does, on result files that a
# stand-in build (fake_build.cpp) writes with the latency the test sets;
# checks what it wrote and how it ended.
# Usage: compare_program_test.sh CASE PROFILE FAKE
# Exits 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1 program=$(realpath "$2") fake=$(realpath "$3")
top=$(mktemp -d)
readonly top
work=$top/case
mkdir "$work"
trap 'rm -rf "$top"' EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

# The result file $work/$1.json of ten runs of a mean latency of $2 ns, each
# wobbling by up to half a percent (from seed $3), with the settings after
# them.
result() {
  local name=$1 latency=$2 seed=$3
  shift 3
  cp "$fake" "$work/maker"
  printf '%s\n' kind=profile "latency_ns=$latency" noise=0.005 "seed=$seed" "state=$work/$name.state" "$@" \
    >"$work/maker.conf"
  "$work/maker" --repetitions 10 >"$work/$name.json" || fail "the stand-in failed to write $name.json"
}

. "$(dirname "$0")/paragraphs.sh"

cd "$work" || exit 1
case $case_name in
  gate)
    # --fail-above: 7 when a file's interval lies above 1 + PCT/100, 11 when
    # it spans it, 0 below; with several files the worst of theirs. The last
    # line says which.
    result base 1000 1
    result slower 1500 2
    result edge 1050 3
    result same 1000 4
    while IFS='|' read -r files percent status last; do
      # shellcheck disable=SC2086
      "$program" compare base.json $files --fail-above "$percent" >out 2>err
      expect_status $? "$status"
      [[ "$(tail -n 1 out)" == $last ]] || fail "$files --fail-above $percent: the last line: $(tail -n 1 out)"
      echo "ok: $files --fail-above $percent: $status"
    done <<'CASES'
slower.json|5|7|--fail-above 5%: FAILED: slower.json (1.* lies above 1.0500)
slower.json|60|0|--fail-above 60%: passed: every interval lies at or below 1.6000
edge.json|5|11|--fail-above 5%: INCONCLUSIVE: *
same.json|5|0|--fail-above 5%: passed: every interval lies at or below 1.0500
slower.json edge.json|5|7|--fail-above 5%: FAILED: *slower.json (1.* lies above 1.0500)*
edge.json slower.json|5|7|--fail-above 5%: FAILED: *slower.json (1.* lies above 1.0500)*
same.json edge.json|5|11|--fail-above 5%: INCONCLUSIVE: *
CASES
    ;;
  threshold)
    # --threshold: a verdict of three, in its words.
    result base 1000 1
    result near 1010 2
    result far 1200 3
    result quick 800 4
    "$program" compare base.json near.json far.json quick.json --threshold 5 >out 2>err
    expect_status $? 0
    paragraph '^near.json ' out | grep -q '^near.json is within 5% of base.json: ratio 1.01' || fail "within: $(cat out)"
    paragraph '^far.json ' out | grep -q '^far.json is slower than base.json by more than 5%: 1\.\(19\|20\)[0-9]*x (95% CI ' ||
      fail "slower: $(cat out)"
    paragraph '^quick.json ' out | grep -q '^quick.json is faster than base.json by more than 5%: 1\.\(24\|25\)[0-9]*x (95% CI ' ||
      fail "faster: $(cat out)"
    ;;
  vs)
    # --vs: the files after it are one side, those before it the other, each
    # file one unit: one comparison of four files against four.
    for i in 1 2 3 4; do
      result "a$i" 1000 "$i"
      result "b$i" 1200 "$((i + 4))"
    done
    "$program" compare a1.json a2.json a3.json a4.json --vs b1.json b2.json b3.json b4.json >out 2>err
    expect_status $? 0
    head -n 1 out | grep -qx 'quendrix-profile compare: 1 result against the base' || fail "first line: $(head -n 1 out)"
    paragraph '^b1.json ' out |
      grep -q '^b1.json + b2.json + b3.json + b4.json is 1\.20[0-9]*x slower than a1.json + a2.json + a3.json + a4.json (95% CI ' ||
      fail "the sentence: $(cat out)"
    grep -qE '^  files +4 +4$' out || fail "the units: $(cat out)"
    ;;
  unstable)
    # --fail-if-unstable: status 6 when a file warns of noise; without it 0.
    result base 1000 1
    result noisy 1000 2 'warning=the mean is 3x the median'
    "$program" compare base.json noisy.json >out 2>err
    expect_status $? 0
    "$program" compare base.json noisy.json --fail-if-unstable >out 2>err
    expect_status $? 6
    grep -q '^quendrix-profile: compare: --fail-if-unstable: ' err || fail "the line: $(cat err)"
    ;;
  outputs)
    # --format, the plot's file, and compare --help.
    command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
    result base 1000 1
    result new 1200 2
    "$program" compare base.json new.json --format json --svg plot.svg >out 2>err
    expect_status $? 0
    python3 - out <<'PYTHON' || fail "--format json: $(head -c 300 out)"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["schema"] == "quendrix-profile-compare/2" and doc["comparisons"][0]["verdict"] == "slower", doc
PYTHON
    [ "$(head -c 5 plot.svg)" = '<?xml' ] && [ "$(tail -n 1 plot.svg)" = '</svg>' ] && grep -q 'new.json' plot.svg ||
      fail "--svg: not a whole plot of the files"
    "$program" compare base.json new.json --format markdown >out 2>err
    expect_status $? 0
    [ "$(head -n 1 out)" = '# quendrix-profile compare' ] && grep -q '^- base: `base.json` (10 runs; ' out &&
      grep -q '^\*\*new.json is 1\.20[0-9]*x slower than base.json (95% CI ' out || fail "--format markdown: $(cat out)"
    "$program" compare --help >out 2>err
    expect_status $? 0
    head -n 1 out | grep -q '^Usage: quendrix-profile compare \[OPTION\]... BASE.json NEW.json' ||
      fail "compare --help: $(head -n 1 out)"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
