# The table of stream and file cases that program_test.sh and
# profile_program_test.sh run against the built programs; sourced by both.
#
# A case is one line of fields separated by '|':
#   name | setup | command | status | diagnostic | files
# - setup: words, each FILE=old (the file holds a line of old text) or
#   FILE=990 (990 bytes), or '-' for none; a copy of each goes to FILE.old.
# - command: run by eval in $work with standard output to $work/out and
#   standard error to $work/err; its own redirections take their place.
# - status: the exit status the command must end with.
# - diagnostic: what standard error must hold, exactly (one line, or
#   nothing); ${work} stands for the case's folder.
# - files: words FILE=KIND, what each file of the folder must hold after the
#   run; every other file must be absent. The kinds are empty, old (as the
#   setup left it), cut (the 990 old bytes, then the first bytes of the
#   program's own output up to a file-size limit of 1024 bytes), and those
#   that the sourcing script checks in its function check_kind (it gets the
#   kind and the file's path, and returns non-zero with a message on
#   standard output when the file does not hold that kind).
# The sourcing script defines fail, check_kind and full_output (which writes
# to standard output what the program writes on a run that succeeds, for
# `cut`), and sets expected_diagnostic_prefix (a first line the program
# writes before its failure line, or nothing).

# A pipe whose reading end is closed before the program starts: open the
# FIFO for reading and writing, open its writing end, close the reader.
# Runs the words with standard output on the pipe and returns their status.
with_broken_pipe() {
  mkfifo "$work/.fifo"
  exec 3<>"$work/.fifo" 4>"$work/.fifo" 3<&-
  rm -f "$work/.fifo"
  "$@" >&4 4>&-
  local status=$?
  exec 4>&-
  return $status
}

# 990 bytes, so that the first line written ends past a limit of 1024.
NEAR_LIMIT=990
FILE_SIZE_LIMIT=1024

# Runs one case; on a mismatch it says so and returns 1.
run_output_case() {
  local name=$1 setup=$2 command=$3 status=$4 diagnostic=$5 files=$6
  local file kind word status_seen expected
  mismatch() {
    echo "FAIL ($case_name): $name: $*" >&2
    return 1
  }
  rm -rf "$work" && mkdir "$work" || fail "cannot make $work"
  for word in $setup; do
    [ "$word" = - ] && continue
    file=${word%%=*} kind=${word#*=}
    case $kind in
      old) printf 'the old %s\n' "$file" >"$work/$file" ;;
      990) head -c "$NEAR_LIMIT" /dev/zero | tr '\0' x >"$work/$file" ;;
      *) fail "$name: unknown setup $word" ;;
    esac
    cp "$work/$file" "$work/$file.old"
  done
  (cd "$work" && eval "$command") >"$work/out" 2>"$work/err"
  status_seen=$?
  [ "$status_seen" -eq "$status" ] ||
    mismatch "exit status $status_seen, expected $status; standard error: $(head -c 300 "$work/err")" || return
  expected=${diagnostic//'${work}'/$work}
  if [ -n "$expected" ]; then
    expected="$expected_diagnostic_prefix$expected"$'\n'
  fi
  [ "$(cat "$work/err"; echo .)" = "$expected." ] ||
    mismatch "standard error '$(cat "$work/err")', expected '$expected'" || return

  # Every file the case names holds what it says; there is no other file (a
  # temporary left behind, for one).
  local listed=" out err "
  for word in $files; do
    file=${word%%=*} kind=${word#*=}
    listed+="$file "
    [ -e "$work/$file" ] || mismatch "no file $file" || return
    case $kind in
      empty) [ ! -s "$work/$file" ] || mismatch "$file is not empty: $(head -c 200 "$work/$file")" || return ;;
      old) cmp -s "$work/$file" "$work/$file.old" || mismatch "$file changed: $(head -c 200 "$work/$file")" || return ;;
      cut)
        full_output >"$work/.full" || fail "$name: the program failed on a plain run"
        { cat "$work/$file.old"; head -c "$((FILE_SIZE_LIMIT - NEAR_LIMIT))" "$work/.full"; } >"$work/.expected"
        cmp -s "$work/$file" "$work/.expected" ||
          mismatch "$file holds '$(tail -c +$((NEAR_LIMIT + 1)) "$work/$file")' after the old bytes" || return
        rm -f "$work/.full" "$work/.expected"
        ;;
      *) check_kind "$kind" "$work/$file" >"$work/.why" || mismatch "$file: $(cat "$work/.why")" || return ;;
    esac
    rm -f "$work/.why"
  done
  for file in "$work"/* "$work"/.[!.]*; do
    [ -e "$file" ] || continue
    file=${file##*/}
    [[ $listed == *" ${file%.old} "* ]] || mismatch "unexpected file $file" || return
  done
  [ ! -s "$work/out" ] || [[ $files == *out=* ]] ||
    mismatch "unexpected standard output: $(head -c 200 "$work/out")" || return
  echo "ok: $name"
}

# Runs every case of the table on standard input, and fails after them if
# any failed.
run_output_cases() {
  local name setup command status diagnostic files failed=0
  while IFS='|' read -r name setup command status diagnostic files; do
    [ -z "$name" ] || [[ $name == '#'* ]] && continue
    run_output_case "$name" "$setup" "$command" "$status" "$diagnostic" "$files" || failed=$((failed + 1))
  done
  [ "$failed" -eq 0 ] || fail "$failed of the cases failed"
}
