#!/usr/bin/env bash
# The project's static checks, as CI runs them:
#   tools/lint.sh tidy          clang-tidy over the project's own translation
#                               units (the compile database of a configured
#                               preset), every finding an error
#   tools/lint.sh format-check  clang-format --dry-run --Werror on every C++ file
#   tools/lint.sh format        clang-format -i on every C++ file
#   tools/lint.sh               tidy, then format-check
# LINT_PRESET names the preset whose compile database clang-tidy reads (dev
# by default; it is configured here, not built). JOBS bounds the parallel
# clang-tidy processes (nproc by default).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${LINT_PRESET:-dev}
jobs=${JOBS:-$(nproc)}
clang_tidy=${CLANG_TIDY:-clang-tidy}
clang_format=${CLANG_FORMAT:-clang-format}

# Every C++ file of the project: the tracked ones and any new, not yet
# ignored ones, so that a change is checked before it is committed.
cpp_files() {
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp'
}

# The project's own translation units in the compile database: nothing under
# the build tree, nothing outside the source tree.
translation_units() {
  python3 - "build/$preset/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
database, root = sys.argv[1], os.path.realpath(sys.argv[2])
build = os.path.join(root, "build")
files = set()
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep) and not path.startswith(build + os.sep):
        files.add(path)
sys.stdout.write("".join(f + "\0" for f in sorted(files)))
PY
}

tidy() {
  cmake --preset "$preset" >/dev/null
  local logs
  logs=$(mktemp -d)
  # One log per translation unit, printed whole afterwards, so that the
  # parallel runs do not interleave. clang-tidy reports how many warnings it
  # suppressed in system headers, on every file; that line is dropped.
  local status=0
  translation_units | LOGS=$logs CLANG_TIDY=$clang_tidy PRESET=$preset \
    xargs -0 -P "$jobs" -n 1 bash -c '
      log="$LOGS/$(echo "$1" | tr / _).log"
      "$CLANG_TIDY" -p "build/$PRESET" --quiet --warnings-as-errors="*" \
        --extra-arg=-Wno-unknown-warning-option "$1" >"$log" 2>&1' _ || status=$?
  local count=0
  for log in "$logs"/*.log; do
    count=$((count + 1))
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
  done
  rm -rf "$logs"
  if [ "$count" -eq 0 ]; then
    echo "clang-tidy: no translation unit in build/$preset/compile_commands.json" >&2
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "clang-tidy: findings in the sources above ($count translation units checked)" >&2
    return 1
  fi
  echo "clang-tidy: clean ($count translation units)"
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
