#!/usr/bin/env bash
# Two terminations at random moments of a profile that writes five files
# over old ones: the first stops the runs, and the outputs are written; the
# second, a random moment later, ends the program at once, wherever it is.
# Every time the folder holds the old files, or every new one whole: never
# some of each, never a temporary.
# Usage: double_signal_test.sh PROGRAM TRIALS
set -u
program=$1 trials=$2
top=$(mktemp -d)
readonly top
trap 'rm -rf "$top"' EXIT

fail() { echo "FAIL (double signal): $*" >&2; exit 1; }

files=(a.json a.csv a.md a.txt a.svg)
# Whether the new file $1 of the folder is whole.
whole() {
  case $1 in
    a.json) [ "$(tail -n 1 "$work/a.json")" = '}' ] ;;
    a.csv) [ "$(tail -n 1 "$work/a.csv" | cut -d, -f2)" = summary ] ;;
    a.md | a.txt) grep -q 'quendrix-profile' "$work/$1" ;;
    a.svg) [ "$(tail -n 1 "$work/a.svg")" = '</svg>' ] ;;
  esac
}

old=0 new=0 mixed=0
for ((trial = 1; trial <= trials; trial++)); do
  work=$top/$trial
  mkdir "$work"
  for file in "${files[@]}"; do
    printf 'old %s\n' "$file" >"$work/$file"
  done
  "$program" --repetitions 3 --warmup 0 --iterations 1000000000 --json "$work/a.json" --csv "$work/a.csv" \
    --markdown "$work/a.md" --text "$work/a.txt" --svg "$work/a.svg" >"$work/out" 2>"$work/err" &
  pid=$!
  # The runs have begun once the temporaries are there.
  for ((i = 0; i < 1000; i++)); do
    [ "$(ls -A "$work" | grep -c '\.tmp$')" -eq 5 ] && break
    sleep 0.01
  done
  # The first termination a moment into the runs; the second from none to
  # 20 ms after it: the outputs take a few ms to write.
  sleep "$(printf '0.%06d' $((RANDOM % 50000)))"
  kill -TERM $pid
  sleep "$(printf '0.%06d' $(((RANDOM * 32768 + RANDOM) % 20000)))"
  kill -TERM $pid 2>/dev/null
  wait $pid
  status=$?
  [ "$status" -eq 10 ] || [ "$status" -eq 143 ] || fail "trial $trial: status $status: $(cat "$work/err")"
  left=$(ls -A "$work" | grep '\.tmp$')
  [ -z "$left" ] || fail "trial $trial: temporaries left: $left"
  olds=0
  for file in "${files[@]}"; do
    if [ "$(cat "$work/$file")" = "old $file" ]; then
      olds=$((olds + 1))
    else
      whole "$file" || fail "trial $trial: $file is new and not whole"
    fi
  done
  case $olds in
    0) new=$((new + 1)) ;;
    "${#files[@]}") old=$((old + 1)) ;;
    *)
      mixed=$((mixed + 1))
      echo "trial $trial: $olds of ${#files[@]} files old, the others new (status $status)"
      ;;
  esac
  rm -rf "$work"
done
echo "$trials trials: $old folders of the old files, $new of the new ones, $mixed mixed"
[ "$mixed" -eq 0 ] || fail "$mixed of $trials folders hold old and new files"
