#!/usr/bin/env bash
# The programs as a user gets them: installed by `cmake --install` into a
# scratch prefix, or by the Debian package that CPack builds, and run from
# there with the build and source trees out of reach; their manual pages
# and the completion of quendrix-profile, checked against the options its
# --help lists.
# Usage: packaging_test.sh CASE BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK REFERENCE_CHECKSUM_PROGRAM
#   install     the files installed, and both programs run from the prefix
#   manual      the pages render, and list every option and exit status
#   completion  the completion offers the options, commands and values
#   deb         the package's fields, files, and its programs run from it
# Exits 77 (skipped) when a tool the case needs is missing.
set -u
case_name=$1 build=$2 source=$3 version=$4 cmake=$5 cpack=$6 reference=$7
# Whole paths: the programs run from another folder.
build=$(cd "$build" && pwd) source=$(cd "$source" && pwd) reference=$(cd "$(dirname "$reference")" && pwd)/${reference##*/}
top=$(mktemp -d)
readonly top
trap 'rm -rf "$top"' EXIT
work=$top/work
mkdir "$work"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }
skip() { echo "SKIPPED ($case_name): $*"; exit 77; }

# The files an installation holds under its prefix, one a line, sorted:
# what the install rules must put there, and nothing else.
expected_files() {
  local doc
  {
    printf '%s\n' bin/quendrix-bench bin/quendrix-profile \
      share/man/man1/quendrix-bench.1.gz share/man/man1/quendrix-profile.1.gz \
      share/bash-completion/completions/quendrix-profile \
      share/doc/quendrix/README.md share/doc/quendrix/CONTRIBUTING.md \
      share/doc/quendrix/copyright share/doc/quendrix/changelog.gz
    for doc in "$source"/docs/*.md "$source"/docs/*.svg; do
      echo "share/doc/quendrix/docs/${doc##*/}"
    done
  } | LC_ALL=C sort
}

# The files under folder $1, relative to it, sorted.
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

install_prefix() {
  prefix=$top/prefix
  "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
}

# Runs "$@" in the folder $work with the build and source trees replaced by
# empty folders (a private mount namespace), so that nothing they hold can
# be reached; where no namespace can be made, says so and runs it as it is.
hidden_run() {
  local empty=$top/empty
  mkdir -p "$empty"
  local script='mount --bind "$0" "$1" && mount --bind "$0" "$2" && [ ! -e "$1/CMakeCache.txt" ] &&
    cd "$3" && shift 4 && exec "$@"'
  local args=("$empty" "$build" "$source" "$work" --)
  if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private bash -c "$script" "${args[@]}" "$@"
  elif unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
    unshare --user --map-root-user --mount --propagation private bash -c "$script" "${args[@]}" "$@"
  else
    echo "NOTE ($case_name): no mount namespace here; the programs run with the build tree in place"
    (cd "$work" && "$@")
  fi
}

# Both programs of the folder $1 run as a user runs them, from $work with
# the trees hidden: the benchmark's report and its checksum, the profile's
# version, and a short profile.
check_programs() {
  local bin=$1 expected
  expected=$("$reference") || fail "the reference evaluation failed"
  hidden_run "$bin/quendrix-bench" >"$work/bench.out" 2>"$work/bench.err" ||
    fail "the installed quendrix-bench failed: $(cat "$work/bench.err")"
  [ "$(wc -l <"$work/bench.out")" -eq 5 ] && [ "$(head -n 1 "$work/bench.out")" = QUENDRIX_BENCH_RESULTS: ] ||
    fail "not the report: $(cat "$work/bench.out")"
  [ "$(sed -n 3p "$work/bench.out")" = "$expected" ] ||
    fail "line 3 is '$(sed -n 3p "$work/bench.out")', the independent evaluation gives '$expected'"
  hidden_run "$bin/quendrix-profile" --version >"$work/version" 2>&1 ||
    fail "--version failed: $(cat "$work/version")"
  [ "$(head -n 1 "$work/version")" = "quendrix-profile $version" ] &&
    grep -Eqx 'commit ([0-9a-f]{40,64}(-dirty)?|unknown)' <(sed -n 2p "$work/version") ||
    fail "--version printed: $(cat "$work/version")"
  hidden_run "$bin/quendrix-profile" --iterations 2000 --repetitions 2 --warmup 100 --json short.json \
    >"$work/profile.out" 2>"$work/profile.err" || fail "the short profile failed: $(cat "$work/profile.err")"
  [ ! -s "$work/profile.err" ] || fail "the short profile wrote to standard error: $(cat "$work/profile.err")"
  head -n 1 "$work/profile.out" | grep -qx "quendrix-profile $version: 2 runs of 100 warm-up and 2000 timed steps" &&
    grep -q '^  checksum   [0-9.]* in every run' "$work/profile.out" || fail "not the profile: $(head -c 300 "$work/profile.out")"
  grep -q '"schema": "quendrix-profile/' "$work/short.json" || fail "no result file in the folder it ran in"
}

# The option spellings of the entries of a --help (file $1), one a line,
# sorted: an entry's line starts with two spaces and an option, its
# synopsis goes up to two spaces, its spellings separated by ", ".
help_options() {
  sed -n 's/^  \(-\)/\1/p' "$1" | sed 's/  .*//; s/, /\n/g' | cut -d ' ' -f 1 | LC_ALL=C sort -u
}

# The text of section $2 (a heading such as OPTIONS) of the rendered page $1.
page_section() { awk -v heading="$2" '/^[A-Z][A-Z ]*$/ { inside = ($0 == heading); next } inside' "$1"; }

# The option spellings of the entries of a rendered section (text on
# standard input): an entry is a line at the section's indentation that
# starts with an option, with its text indented below it; its spellings are
# separated by ", ".
section_options() {
  awk '/^       [^ ]/ { entry = $0; next } /^           [^ ]/ && entry ~ /^       -/ { print entry } { entry = "" }' |
    sed 's/^ *//; s/, /\n/g' | cut -d ' ' -f 1 | LC_ALL=C sort -u
}

case $case_name in
  install)
    install_prefix
    expected_files >"$work/expected"
    files_under "$prefix" >"$work/installed"
    diff "$work/expected" "$work/installed" >"$work/diff" ||
      fail "the installed files differ from the expected ones (< expected, > installed): $(cat "$work/diff")"
    for program in quendrix-bench quendrix-profile; do
      [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
      if command -v readelf >/dev/null; then
        ! readelf -d "$prefix/bin/$program" | grep -Eq 'RPATH|RUNPATH' ||
          fail "$program keeps a run-time search path: $(readelf -d "$prefix/bin/$program" | grep -E 'RPATH|RUNPATH')"
      fi
    done
    check_programs "$prefix/bin"
    # Where bash-completion looks for the completion of a command on PATH.
    if [ -r /usr/share/bash-completion/bash_completion ]; then
      # It loads a completion inside a function: the tables must outlive it.
      PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        __load_completion quendrix-profile && complete -p quendrix-profile
        COMP_WORDS=(quendrix-profile compare --f) COMP_CWORD=2
        _quendrix_profile && echo "${COMPREPLY[*]}"' >"$work/loaded" 2>&1
      [ "$(cat "$work/loaded")" = "complete -F _quendrix_profile quendrix-profile
--format --fail-above --fail-if-unstable" ] || fail "bash-completion does not load the installed completion: $(cat "$work/loaded")"
    else
      echo "NOTE: bash-completion is not installed; its loading of the completion is not tried"
    fi
    ;;

  manual)
    command -v man >/dev/null || skip "man (Debian: man-db) is not installed"
    install_prefix
    for program in quendrix-bench quendrix-profile; do
      page=$prefix/share/man/man1/$program.1.gz
      # --warnings: groff's own, on standard error; no hyphens added, no
      # justification, so that the words are as written.
      MANWIDTH=200 LC_ALL=C.UTF-8 man --nh --nj --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.err" ||
        fail "man -l $program failed: $(cat "$work/$program.err")"
      [ ! -s "$work/$program.err" ] || fail "the page of $program has warnings: $(cat "$work/$program.err")"
      head -n 1 "$work/$program.txt" | grep -q "^$program(1) " || fail "not the page of $program: $(head -n 1 "$work/$program.txt")"
      tail -n 1 "$work/$program.txt" | grep -q "^quendrix $version " || fail "the page of $program is not of version $version"
      for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' 'SEE ALSO'; do
        [ -n "$(page_section "$work/$program.txt" "$section")" ] || fail "the page of $program has no $section"
      done
    done
    profile_page=$work/quendrix-profile.txt
    # Every option of each command's --help is in the page, in the
    # command's section (the profile's in OPTIONS, compare's in COMPARE),
    # and the section lists no other. The commands are those the installed
    # completion knows.
    words=$(bash --norc --noprofile -c '. "$1" && echo "$_quendrix_profile_commands"' _ \
      "$prefix/share/bash-completion/completions/quendrix-profile") || fail "cannot read the completion's commands"
    [ -n "$words" ] || fail "the completion lists no command"
    : >"$work/all-options"
    for word in "" $words; do
      "$prefix/bin/quendrix-profile" $word --help >"$work/help" || fail "$word --help failed"
      section=OPTIONS
      [ -z "$word" ] || section=$(echo "$word" | tr 'a-z' 'A-Z')
      help_options "$work/help" >"$work/help-options"
      [ "$(wc -l <"$work/help-options")" -gt 3 ] || fail "no options read from $word --help: $(cat "$work/help")"
      page_section "$profile_page" "$section" | section_options >"$work/page-options"
      diff "$work/help-options" "$work/page-options" >"$work/diff" ||
        fail "the page's $section differ from the options of $word --help (< help, > page): $(cat "$work/diff")"
      cat "$work/help-options" >>"$work/all-options"
    done
    # An option the page names anywhere is one of them.
    sort -u -o "$work/all-options" "$work/all-options"
    grep -oE -- '(^|[^a-z-])--[a-z][a-z0-9-]*' "$profile_page" | sed 's/^[^-]*//' | sort -u >"$work/named"
    unknown=$(comm -23 "$work/named" "$work/all-options")
    [ -z "$unknown" ] || fail "the page names options that no command has: $unknown"
    # The exit statuses of each command's help are the entries of the
    # page's EXIT STATUS (the profile's) or of the command's section.
    for word in "" $words; do
      "$prefix/bin/quendrix-profile" $word --help >"$work/help" || fail "$word --help failed"
      section='EXIT STATUS'
      [ -z "$word" ] || section=$(echo "$word" | tr 'a-z' 'A-Z')
      statuses_of_help=$(sed -n '/^Exit status:/,$s/^ *\([0-9][0-9]*\)  .*/\1/p' "$work/help" | tr '\n' ' ')
      statuses_of_page=$(page_section "$profile_page" "$section" | sed -n 's/^       \([0-9][0-9]*\)$/\1/p' | tr '\n' ' ')
      [ -n "$statuses_of_help" ] && [ "$statuses_of_help" = "$statuses_of_page" ] ||
        fail "exit statuses of '$word': the help has '$statuses_of_help', the page's $section '$statuses_of_page'"
    done
    # quendrix-bench takes no option; its statuses are 0 and 101.
    bench_page=$work/quendrix-bench.txt
    page_section "$bench_page" DESCRIPTION | tr -s ' \n' ' ' | grep -q 'It takes no options and no input: its arguments are ignored' ||
      fail "the page of quendrix-bench does not say that it takes no options"
    [ "$(page_section "$bench_page" 'EXIT STATUS' | sed -n 's/^       \([0-9][0-9]*\)$/\1/p' | tr '\n' ' ')" = "0 101 " ] ||
      fail "the exit statuses of quendrix-bench: $(page_section "$bench_page" 'EXIT STATUS')"
    ;;

  completion)
    install_prefix
    "$prefix/bin/quendrix-profile" --help >"$work/help" && "$prefix/bin/quendrix-profile" compare --help >"$work/compare-help" &&
      "$prefix/bin/quendrix-profile" ab --help >"$work/ab-help" &&
      "$prefix/bin/quendrix-profile" history --help >"$work/history-help" || fail "--help failed"
    help_options "$work/help" | tr '\n' ' ' >"$work/profile-options"
    help_options "$work/compare-help" | tr '\n' ' ' >"$work/compare-options"
    help_options "$work/ab-help" | tr '\n' ' ' >"$work/ab-options"
    help_options "$work/history-help" | tr '\n' ' ' >"$work/history-options"
    cpus=$(getconf _NPROCESSORS_ONLN)
    mkdir "$work/results" "$work/results/older" "$work/-odd"
    touch "$work/results/base.json" "$work/results/new.json" "$work/results/notes.txt" "$work/-odd/x.json"
    # A name that holds a line feed is offered whole (shown below as \n).
    touch "$work/results/two"$'\n'"lines.json"
    # Each case: the words of the command line up to the cursor (the last
    # is the word being completed, '' for none), then what is offered,
    # sorted. bash splits "--format=j" into "--format", "=" and "j".
    cat >"$work/cases" <<CASES
quendrix-profile --rep|--repetitions
quendrix-profile --vers|--version
quendrix-profile --verb|--verbose
quendrix-profile ''|ab compare history
quendrix-profile h|history
quendrix-profile co|compare
quendrix-profile a|ab
quendrix-profile -|$(cat "$work/profile-options")
quendrix-profile compare -|$(cat "$work/compare-options")
quendrix-profile compare --f|--fail-above --fail-if-unstable --format
quendrix-profile compare --ver|
quendrix-profile --format ''|csv json markdown text
quendrix-profile compare --format ''|json markdown text
quendrix-profile --format = j|json
quendrix-profile --format =|csv json markdown text
quendrix-profile --period 250|250d 250h 250m 250ms 250ns 250s 250us
quendrix-profile --deadline 1.5m|1.5m 1.5ms
quendrix-profile --duration ''|
quendrix-profile --iterations ''|
quendrix-profile --cpu ''|$(seq 0 $((cpus - 1)) | LC_ALL=C sort | tr '\n' ' ')
quendrix-profile --json results/|results/base.json results/new.json results/notes.txt results/older results/two\nlines.json
quendrix-profile --svg = results/n|results/new.json results/notes.txt
quendrix-profile compare results/|results/base.json results/new.json results/older results/two\nlines.json
quendrix-profile compare results/t|results/two\nlines.json
quendrix-profile compare results/base.json ''|-odd results
quendrix-profile compare -- -|-odd
quendrix-profile ab -|$(cat "$work/ab-options")
quendrix-profile ab --time-limit 2|2d 2h 2m 2ms 2ns 2s 2us
quendrix-profile ab --duet ''|$(seq 0 $((cpus - 1)) | LC_ALL=C sort | tr '\n' ' ')
quendrix-profile ab results/|results/base.json results/new.json results/notes.txt results/older results/two\nlines.json
quendrix-profile --break-on ''|response wakeup
quendrix-profile --break-on w|wakeup
quendrix-profile --break-on = r|response
quendrix-profile ab --launcher quendrix-pro|quendrix-profile
quendrix-profile results/|
quendrix-profile history -|$(cat "$work/history-options")
quendrix-profile history ''|-odd add check list results show
quendrix-profile history add results/|results/base.json results/new.json results/older results/two\nlines.json
quendrix-profile history list --store ''|
CASES
    cd "$work" || fail "cannot enter $work"
    # The installed programs on PATH, for a launcher's completion.
    PATH="$prefix/bin:$PATH" bash --norc --noprofile -c '
      . "$1" || exit 1
      complete -p quendrix-profile
      newline=$(printf "\nx")
      newline=${newline%x}
      while IFS="|" read -r line expected; do
        eval "COMP_WORDS=($line)"
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _quendrix_profile
        got=$(printf "%s\n" "${COMPREPLY[@]//$newline/\\n}" | LC_ALL=C sort | tr "\n" " ")
        got=${got# }
        [ "${got% }" = "${expected% }" ] || echo "MISMATCH: $line: offered [${got% }], expected [${expected% }]"
      done <"$2"' _ "$prefix/share/bash-completion/completions/quendrix-profile" "$work/cases" \
      >"$work/completion.out" 2>&1 </dev/null
    head -n 1 "$work/completion.out" | grep -qx 'complete -F _quendrix_profile quendrix-profile' ||
      fail "the script does not complete quendrix-profile: $(cat "$work/completion.out")"
    ! grep -q . <(tail -n +2 "$work/completion.out") || fail "$(tail -n +2 "$work/completion.out")"
    ;;

  deb)
    command -v dpkg-deb >/dev/null || skip "dpkg-deb (Debian: dpkg) is not installed"
    command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (Debian: dpkg-dev) is not installed"
    "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$top/package" >"$work/cpack.log" 2>&1 ||
      fail "cpack failed: $(cat "$work/cpack.log")"
    packages=("$top"/package/*.deb)
    [ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || fail "not one package: ${packages[*]}"
    deb=${packages[0]}
    [ "${deb##*/}" = "quendrix_${version}_$(dpkg --print-architecture).deb" ] || fail "the package's name: ${deb##*/}"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = quendrix ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project's is $version"
    field Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "Maintainer: $(field Maintainer)"
    field Description | head -n 1 | grep -q . || fail "no description"
    [ "$(field Description | wc -l)" -gt 2 ] || fail "no long description: $(field Description)"
    for library in libc6 libstdc++6; do
      field Depends | grep -q "$library" || fail "Depends has no $library: $(field Depends)"
    done
    # Its files: those of an installation under /usr, and nothing else.
    expected_files | sed 's|^|usr/|' >"$work/expected"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort >"$work/contents"
    diff "$work/expected" "$work/contents" >"$work/diff" ||
      fail "the package's files differ from the expected ones (< expected, > package): $(cat "$work/diff")"
    root=$top/root
    dpkg -x "$deb" "$root" || fail "dpkg -x failed"
    # The version of the program, of the package and of its changelog agree.
    check_programs "$root/usr/bin"
    [ "$(head -n 1 "$work/version")" = "quendrix-profile $(field Version)" ] || fail "the program's version differs from the package's"
    zcat "$root/usr/share/doc/quendrix/changelog.gz" | head -n 1 | grep -q "^quendrix ($version) " ||
      fail "the changelog's last entry is not of $version: $(zcat "$root/usr/share/doc/quendrix/changelog.gz" | head -n 1)"
    # Stripped: no symbol table left.
    for program in quendrix-bench quendrix-profile; do
      if command -v readelf >/dev/null; then
        ! readelf -S "$root/usr/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
      fi
    done
    ;;

  *)
    fail "unknown case"
    ;;
esac
