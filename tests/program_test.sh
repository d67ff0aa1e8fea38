#!/usr/bin/env bash
# Runs the built program as a user does and checks what it wrote and how it
# ended. Usage: program_test.sh CASE PROGRAM REFERENCE_CHECKSUM_PROGRAM
set -u
case_name=$1 program=$2 reference=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing_lines.sh
source "$(dirname "$0")/timing_lines.sh"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

expect_no_diagnostic() {
  [ ! -s "$work/err" ] || fail "unexpected standard error: $(cat "$work/err")"
}

case $case_name in
  file)
    "$program" >"$work/out" 2>"$work/err"
    expect_status $? 0
    expect_no_diagnostic
    [ "$(wc -l <"$work/out")" -eq 5 ] || fail "expected 5 lines, got: $(cat "$work/out")"
    [ "$(tail -c 1 "$work/out" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "last line not ended by a line feed"
    ! grep -q $'\r' "$work/out" || fail "carriage return in the report"
    grep -qx 'QUENDRIX_BENCH_RESULTS:' <(sed -n 1p "$work/out") || fail "line 1: $(sed -n 1p "$work/out")"
    [ "$(sed -n 2p "$work/out")" = "Total iterations: 100000" ] || fail "line 2: $(sed -n 2p "$work/out")"
    "$reference" >"$work/expected" || fail "the reference evaluation failed"
    [ "$(sed -n 3p "$work/out")" = "$(cat "$work/expected")" ] ||
      fail "line 3 is '$(sed -n 3p "$work/out")', the independent evaluation gives '$(cat "$work/expected")'"
    expect_timing_lines "$work/out"
    ;;
  closed-stdout)
    "$program" >&- 2>"$work/err"
    expect_status $? 0
    expect_no_diagnostic
    ;;
  broken-pipe)
    # A pipe whose reading end is closed before the program starts: open the
    # FIFO for reading and writing, open its writing end, close the reader.
    mkfifo "$work/fifo"
    exec 3<>"$work/fifo" 4>"$work/fifo" 3<&-
    "$program" >&4 2>"$work/err"
    status=$?
    exec 4>&-
    expect_status $status 101
    grep -qx 'failed printing to stdout: Broken pipe (os error 32)' "$work/err" ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  full-device)
    "$program" >/dev/full 2>"$work/err"
    expect_status $? 101
    grep -qx 'failed printing to stdout: No space left on device (os error 28)' "$work/err" ||
      fail "diagnostic: $(cat "$work/err")"
    ;;
  full-device-no-stderr)
    "$program" >/dev/full 2>&-
    status=$?
    : >"$work/err"
    expect_status $status 101
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
