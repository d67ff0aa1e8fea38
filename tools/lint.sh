#!/usr/bin/env bash
# The project's static checks, as CI runs them:
#   tools/lint.sh tidy          clang-tidy over the project's own translation
#                               units (the compile database of a configured
#                               preset), every finding an error; then over
#                               the Windows-only ones (below)
#   tools/lint.sh format-check  clang-format --dry-run --Werror on every C++ file
#   tools/lint.sh format        clang-format -i on every C++ file
#   tools/lint.sh               tidy, then format-check
# LINT_PRESET names the preset whose compile database clang-tidy reads
# (release by default; it is configured here, not built). JOBS bounds the parallel
# clang-tidy processes (nproc by default).
#
# The Windows back ends are in no Linux compile database. When the cross
# compiler of the windows preset (WINDOWS_CXX) is installed, that preset is
# configured too, and the Windows-only translation units (named below) are
# checked with its database for the cross compiler's target, with its C++
# and Windows headers. Without the cross compiler they are skipped, and the
# output says so.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${LINT_PRESET:-release}
windows_preset=windows
windows_cxx=${WINDOWS_CXX:-x86_64-w64-mingw32-g++-posix}
jobs=${JOBS:-$(nproc)}
clang_tidy=${CLANG_TIDY:-clang-tidy}
clang_format=${CLANG_FORMAT:-clang-format}

# Every C++ file of the project: the tracked ones and any new, not yet
# ignored ones, so that a change is checked before it is committed.
cpp_files() {
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp'
}

# The Windows-only sources: every file of the Windows back ends is named
# *_windows.cpp (*_windows_test.cpp for its tests) or, for what only the
# MinGW-w64 build needs, *_mingw.cpp (*_mingw_test.cpp).
WINDOWS_ONLY='_(windows|mingw)(_test)?\.cpp$'

# The project's translation units in the compile database of preset $1, one
# a line: with $2 = windows-only, the Windows-only ones; else every other
# one. Each must be in the database, so that a source the build does not
# compile (or that the pattern misses) is an error rather than a silent skip.
translation_units() {
  local database="build/$1/compile_commands.json" select=(-v) file
  if [ "${2-}" = windows-only ]; then
    select=()
  fi
  git ls-files --cached --others --exclude-standard -- '*.cpp' | grep -E "${select[@]}" "$WINDOWS_ONLY" |
    while read -r file; do
      if ! grep -qF "\"file\": \"$PWD/$file\"" "$database"; then
        echo "clang-tidy: $file is not in $database" >&2
        return 1
      fi
      echo "$file"
    done
}

# The compile database of preset $1 with one command per source file, in
# the folder $2: clang-tidy checks a file once for every command the
# database has for it, and a source that two targets compile (a test that
# builds a library's file with its own) would be checked twice.
unique_database() {
  python3 - "build/$1/compile_commands.json" "$2/compile_commands.json" <<'PYTHON'
import json
import sys

commands = json.load(open(sys.argv[1], encoding="utf-8"))
seen = set()
unique = [c for c in commands if c["file"] not in seen and not seen.add(c["file"])]
json.dump(unique, open(sys.argv[2], "w", encoding="utf-8"), indent=1)
PYTHON
}

# clang-tidy on each file named (NUL-separated) on standard input, with the
# compile database of preset $1 and the further clang-tidy arguments that
# follow it: once per translation unit. One log per translation unit,
# printed whole afterwards, so that the parallel runs do not interleave.
# clang-tidy reports how many warnings it suppressed in system headers, on
# every file; that line is dropped. Sets `checked` to the number of files;
# fails if any has a finding.
checked=0
check_units() {
  local database=$1
  shift
  local logs status=0
  logs=$(mktemp -d)
  mkdir "$logs/database"
  unique_database "$database" "$logs/database" || return 1
  LOGS=$logs CLANG_TIDY=$clang_tidy \
    xargs -0 -P "$jobs" -n 1 bash -c '
      file=${*: -1}
      log="$LOGS/$(echo "$file" | tr / _).log"
      "$CLANG_TIDY" -p "$LOGS/database" --quiet --warnings-as-errors="*" \
        --extra-arg=-Wno-unknown-warning-option "${@:1:$#-1}" "$file" >"$log" 2>&1' _ "$@" || status=$?
  checked=0
  local log
  for log in "$logs"/*.log; do
    [ -e "$log" ] || continue
    checked=$((checked + 1))
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
  done
  rm -rf "$logs"
  return "$status"
}

# The clang-tidy arguments that parse for the cross compiler's target with
# that compiler's headers: its C++ library and the Windows headers, in its
# own search order, less its compiler-private directories (include and
# include-fixed under gcc/), for which clang has its own.
windows_arguments() {
  echo "--extra-arg=--target=$("$windows_cxx" -dumpmachine)"
  echo "--extra-arg=-nostdlibinc"
  echo "--extra-arg=-nostdinc++"
  local directory
  "$windows_cxx" -x c++ -E -v /dev/null 2>&1 >/dev/null |
    sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p' |
    while read -r directory; do
      directory=$(realpath "$directory")
      case $directory in
        */gcc/*/include | */gcc/*/include-fixed) ;;
        *) echo "--extra-arg=-isystem$directory" ;;
      esac
    done
}

# Fails, after saying so, when check_units found something or nothing to
# check; else says how many `units` (such as "translation units") are clean.
report_units() {
  local status=$1 units=$2 database=$3
  if [ "$checked" -eq 0 ]; then
    echo "clang-tidy: no $units in build/$database/compile_commands.json" >&2
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "clang-tidy: findings in the sources above ($checked $units checked)" >&2
    return 1
  fi
  echo "clang-tidy: clean ($checked $units)"
}

tidy() {
  cmake --preset "$preset" >/dev/null
  local status=0
  local units
  units=$(translation_units "$preset") || return 1
  check_units "$preset" < <(printf '%s' "$units" | tr '\n' '\0') || status=$?
  report_units "$status" "translation units" "$preset" || return 1
  if [ "$preset" = "$windows_preset" ]; then
    return 0
  fi
  if ! command -v "$windows_cxx" >/dev/null 2>&1; then
    echo "clang-tidy: SKIPPED the Windows-only translation units: they need $windows_cxx" \
      "(Debian: g++-mingw-w64-x86-64)"
    return 0
  fi
  cmake --preset "$windows_preset" >/dev/null
  local arguments
  mapfile -t arguments < <(windows_arguments)
  status=0
  units=$(translation_units "$windows_preset" windows-only) || return 1
  check_units "$windows_preset" "${arguments[@]}" < <(printf '%s' "$units" | tr '\n' '\0') || status=$?
  report_units "$status" "Windows-only translation units" "$windows_preset"
}

format_check() {
  if ! cpp_files | xargs -0 "$clang_format" --dry-run --Werror; then
    echo "clang-format: the files above are not formatted; run 'make format'" >&2
    return 1
  fi
  echo "clang-format: clean ($(cpp_files | tr -cd '\0' | wc -c) files)"
}

format() {
  cpp_files | xargs -0 "$clang_format" -i
}

case ${1:-all} in
  tidy) tidy ;;
  format-check) format_check ;;
  format) format ;;
  all) tidy && format_check ;;
  *)
    echo "usage: $0 [tidy|format-check|format|all]" >&2
    exit 2
    ;;
esac
