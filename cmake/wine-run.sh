#!/bin/sh
# Runs a Windows program under Wine: the cross build's emulator.
# Usage: wine-run.sh [--retry-silent-start] PREFIX PROGRAM [ARGUMENT...]
#        wine-run.sh --find    prints the Wine loader it would use, or fails
#
# PREFIX is a private Wine prefix (WINEPREFIX), made on first use. Making it
# takes a while and prints Wine's own messages, so that happens once, under a
# lock, with the messages in PREFIX.log: tests that start at the same time do
# not race on it, and no test sees those messages. Wine's debug output is
# off. The program's standard streams and exit status are its own: the
# script ends by replacing itself with Wine.
#
# --retry-silent-start: Wine has twice here ended a program at its start,
# with a failure status and no output and no message at all (never
# reproduced by hand). With this option, for a program that always writes
# something (a GoogleTest program, the benchmark), a run that ends so is run
# once more, after a line on standard error that says so; any other failure
# is the program's, and stands. The program's standard output and error then
# go to files, copied to this script's own streams when it has ended, so the
# program sees files rather than the streams it was given: a test of how the
# program treats its streams runs without it.
set -eu

# Debian's wine64 package installs the 64-bit loader outside PATH; elsewhere
# it is wine64 or, with a WoW64 Wine, plain wine.
if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER="$wine"
elif command -v wine64 >/dev/null 2>&1; then
  wine=wine64
elif command -v wine >/dev/null 2>&1; then
  wine=wine
else
  echo "wine-run.sh: Wine is not installed (Debian: apt-get install wine64)" >&2
  exit 127
fi
if [ "${1-}" = --find ]; then
  echo "$wine"
  exit 0
fi
retry=
if [ "${1-}" = --retry-silent-start ]; then
  retry=yes
  shift
fi

prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all

ready="$prefix/.quendrix-ready"
make_prefix() {
  if [ ! -e "$ready" ]; then
    # Without the lock descriptor: Wine's server outlives this command.
    if ! "$wine" wineboot --init 9>&- >"$prefix.log" 2>&1; then
      echo "wine-run.sh: could not make the Wine prefix $prefix (see $prefix.log)" >&2
      exit 1
    fi
    : >"$ready"
  fi
}
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  if command -v flock >/dev/null 2>&1; then
    exec 9>"$prefix.lock"
    flock 9
    make_prefix
    exec 9>&-
  else
    make_prefix
  fi
fi

if [ -z "$retry" ]; then
  exec "$wine" "$@"
fi
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# Interrupted, the files go too, and the script ends by the signal's status.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
"$wine" "$@" >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run.sh: $1 ended at its start with status $status and wrote nothing, as Wine has ended" \
    "programs here at their start: it runs once more" >&2
  status=0
  "$wine" "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
