#!/usr/bin/env bash
# Runs the built program as a user does and checks what it wrote and how it
# ended. Usage: program_test.sh CASE PROGRAM REFERENCE_CHECKSUM_PROGRAM
# Exits 77 (skipped) when the case cannot be set up here.
set -u
case_name=$1 program=$2 reference=$3
top=$(mktemp -d)
work=$top/case
mkdir "$work"
trap 'rm -rf "$top"' EXIT
# shellcheck source=timing_lines.sh
source "$(dirname "$0")/timing_lines.sh"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

expect_no_diagnostic() {
  [ ! -s "$work/err" ] || fail "unexpected standard error: $(cat "$work/err")"
}

# For the table of stream and file cases.
# shellcheck source=tests/output_cases.sh
. "$(dirname "$0")/output_cases.sh"
expected_diagnostic_prefix=$'quendrix-bench: the benchmark did not complete\n'
full_output() { "$program"; }
check_kind() {
  case $1 in
    report)
      [ "$(wc -l <"$2")" -eq 5 ] && [ "$(head -n 1 "$2")" = QUENDRIX_BENCH_RESULTS: ] &&
        [ "$(sed -n 2p "$2")" = "Total iterations: 100000" ] || {
        echo "not the report: $(cat "$2")"
        return 1
      }
      ;;
    *)
      echo "unknown kind $1"
      return 1
      ;;
  esac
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
  streams)
    # Standard output missing, refusing or failing in every way it can; the
    # report, or the part of it written before the failure, and nothing else.
    run_output_cases <<'CASES'
# name | setup | command | status | diagnostic | files
stdout closed|-|"$program" >&-|0||
stdout and stderr closed|-|"$program" >&- 2>&-|0||
stdin closed|-|"$program" <&-|0||out=report
stdout read-only|old=old|"$program" 1<"$work/old"|101|failed printing to stdout: Bad file descriptor (os error 9)|old=old
stdout a directory|-|"$program" 1<"$work"|101|failed printing to stdout: Bad file descriptor (os error 9)|
stdout full|-|"$program" >/dev/full|101|failed printing to stdout: No space left on device (os error 28)|
stdout full, stderr closed|-|"$program" >/dev/full 2>&-|101||
stdout a pipe without reader|-|with_broken_pipe "$program"|101|failed printing to stdout: Broken pipe (os error 32)|
stdout at the file-size limit|limited=990|(ulimit -f 1; exec "$program" >>"$work/limited")|101|failed printing to stdout: File too large (os error 27)|limited=cut
CASES
    ;;
  memory)
    # A write that fails when no memory is left is still told, with status
    # 101. The address space is limited to the smallest size, in steps of
    # 100 KB, under which a plain run succeeds at all (below it the dynamic
    # loader fails): the report needs no heap, and the heap has no room left
    # to grow into.
    limit=
    for ((kb = 2000; kb <= 40000; kb += 100)); do
      if (ulimit -v "$kb" && exec "$program" >/dev/null 2>&1); then
        limit=$kb
        break
      fi
    done
    [ -n "$limit" ] || {
      echo "the program does not run under any limit up to 40 MB (a sanitizer build?): skipped"
      exit 77
    }
    (ulimit -v "$limit" && exec "$program" >/dev/full 2>"$work/err")
    expect_status $? 101
    [ "$(cat "$work/err")" = $'quendrix-bench: the benchmark did not complete\nfailed printing to stdout: No space left on device (os error 28)' ] ||
      fail "under a limit of $limit KB: standard error '$(cat "$work/err")'"
    echo "address space limited to $limit KB"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
