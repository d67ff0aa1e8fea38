#!/usr/bin/env bash
# Runs the built Windows program as a user does, through RUNNER (the Wine
# wrapper when cross-compiling; nothing on Windows), and checks what it wrote
# and how it ended.
# Usage: program_test_windows.sh CASE PROGRAM REFERENCE_CHECKSUM_PROGRAM
#                                CONSOLE_CODE_PAGE_PROGRAM [RUNNER...]
set -u
case_name=$1 program=$2 reference=$3 code_page_program=$4
shift 4
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing_lines.sh
source "$(dirname "$0")/timing_lines.sh"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }
skip() { echo "SKIP ($case_name): $*"; exit 77; }

run() { "${runner[@]}" "$@"; }

# Wine has twice here ended a program at its start, with a failure status
# and nothing written at all (never reproduced by hand). `attempt FUNCTION
# FILE...` calls FUNCTION, which runs the program with its streams set up
# for the case and leaves what it wrote in the FILEs; if it ends with a
# failure status and every FILE is empty (the program always writes its
# report or a diagnostic), it says so and calls FUNCTION once more. Any
# other failure stands. Returns the last call's status.
attempt() {
  local function=$1 status=0 file
  shift
  "$function" || status=$?
  if [ "$status" -ne 0 ]; then
    for file; do
      [ ! -s "$file" ] || return "$status"
    done
    echo "the program ended at its start with status $status and wrote nothing (Wine): it runs once more"
    status=0
    "$function" || status=$?
  fi
  return "$status"
}

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2; standard error: $(cat "$work/err")"
}

expect_no_diagnostic() {
  [ ! -s "$work/err" ] || fail "unexpected standard error: $(cat "$work/err")"
}

# The five report lines in file $1; line 3 must equal the checksum line of
# the independent evaluation built for the same platform.
expect_report_lines() {
  local report=$1
  line() { sed -n "$1p" "$report"; }
  [ "$(wc -l <"$report")" -eq 5 ] || fail "expected 5 lines, got: $(cat "$report")"
  [ "$(line 1)" = "QUENDRIX_BENCH_RESULTS:" ] || fail "line 1: $(line 1)"
  [ "$(line 2)" = "Total iterations: 100000" ] || fail "line 2: $(line 2)"
  # The reference writes through the C runtime's text-mode stdout, which
  # ends its line with CR LF; only its text is compared.
  reference_run() { run "$reference" >"$work/reference"; }
  attempt reference_run "$work/reference" || fail "the reference evaluation failed"
  tr -d '\r' <"$work/reference" >"$work/expected"
  [ "$(line 3)" = "$(cat "$work/expected")" ] ||
    fail "line 3 is '$(line 3)', the independent evaluation gives '$(cat "$work/expected")'"
  expect_timing_lines "$report"
}

# A report written to a file or a pipe: the five lines and nothing else,
# each ended by a line feed alone.
expect_report_file() {
  [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "last line not ended by a line feed"
  ! grep -q $'\r' "$1" || fail "carriage return in the report"
  expect_report_lines "$1"
}

# A command line for `script`, each word quoted for sh.
quoted() {
  local word text=
  for word; do text+="'${word//\'/\'\\\'\'}' "; done
  printf '%s' "$text"
}

# Runs the words on a pseudo-terminal and leaves what it showed, without
# terminal control sequences and carriage returns, in file $1.
on_terminal() {
  local shown=$1
  shift
  # A UTF-8 terminal, so the typescript holds "µ" as C2 B5 however it was
  # drawn; on the console it must arrive as one character.
  LC_ALL=C.UTF-8 SHELL=/bin/sh script -q -e -c "$(quoted "$@")" "$work/typescript" </dev/null >/dev/null 2>&1
  local status=$?
  LC_ALL=C sed -E $'s/\x1b\\[[0-9;?]*[ -/]*[@-~]//g; s/\x1b\\][^\x07]*\x07//g; s/\r//g' \
    "$work/typescript" >"$shown"
  return $status
}

case $case_name in
  file)
    file_run() { run "$program" >"$work/out" 2>"$work/err"; }
    attempt file_run "$work/out" "$work/err"
    expect_status $? 0
    expect_no_diagnostic
    expect_report_file "$work/out"
    ;;
  pipe)
    pipe_run() {
      run "$program" 2>"$work/err" | cat >"$work/out"
      return "${PIPESTATUS[0]}"
    }
    attempt pipe_run "$work/out" "$work/err"
    expect_status $? 0
    expect_no_diagnostic
    expect_report_file "$work/out"
    ;;
  closed-stdout)
    closed_run() { run "$program" >&- 2>"$work/err"; }
    attempt closed_run "$work/err"
    expect_status $? 0
    expect_no_diagnostic
    ;;
  broken-pipe)
    # A pipe whose reading end is closed before the program starts: open the
    # FIFO for reading and writing, open its writing end, close the reader.
    broken_run() {
      rm -f "$work/fifo"
      mkfifo "$work/fifo"
      exec 3<>"$work/fifo" 4>"$work/fifo" 3<&-
      local status=0
      run "$program" >&4 2>"$work/err" || status=$?
      exec 4>&-
      return "$status"
    }
    attempt broken_run "$work/err"
    expect_status $? 101
    # The code and the text are the system's: Windows and Wine differ.
    [ "$(sed -n 1p "$work/err")" = "quendrix-bench: the benchmark did not complete" ] ||
      fail "diagnostic: $(cat "$work/err")"
    diagnostic=$(sed -n 2p "$work/err")
    LC_ALL=C grep -qE '^failed printing to stdout: .*[^ ] \(os error [0-9]+\)$' <<<"$diagnostic" ||
      fail "diagnostic: $(cat "$work/err")"
    [[ $diagnostic != *"(os error 6)" ]] || fail "a pipe without reader taken for a missing output: $diagnostic"
    ! grep -q $'\r' "$work/err" || fail "carriage return in the diagnostic"
    ;;
  console)
    command -v script >/dev/null 2>&1 || skip "no script(1) to run the program on a terminal"
    probe_run() { on_terminal "$work/code_page" "${runner[@]}" "$code_page_program"; }
    attempt probe_run "$work/code_page" || fail "the console probe failed: $(cat "$work/code_page")"
    code_page=$(LC_ALL=C grep -ao 'console output code page: [0-9a-z]*' "$work/code_page" | head -n 1)
    code_page=${code_page##* }
    case $code_page in
      '' | none) skip "the program gets no console on a terminal here" ;;
      65001) skip "the console takes UTF-8 (code page 65001): the UTF-16 path is not used" ;;
    esac
    console_run() { on_terminal "$work/shown" "${runner[@]}" "$program"; }
    attempt console_run "$work/shown"
    status=$?
    cp "$work/shown" "$work/err"
    expect_status $status 0
    LC_ALL=C sed -n '/^QUENDRIX_BENCH_RESULTS:$/,$p' "$work/shown" | head -n 5 >"$work/out"
    expect_report_lines "$work/out"
    echo "console output code page $code_page: $(sed -n 5p "$work/out")"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
