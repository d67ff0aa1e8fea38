#!/usr/bin/env bash
# The zip of the Windows build as a user gets it: CPack makes it from the
# build tree, its files are the programs, the README and the docs, the
# programs need no DLL beyond Windows' own, and both run from the folder it
# unpacks to (under RUNNER: Wine when cross-compiling).
# Usage: windows_zip_test.sh BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK OBJDUMP REFERENCE_CHECKSUM_PROGRAM [RUNNER...]
set -u
build=$1 source=$2 version=$3 cmake=$4 cpack=$5 objdump=$6 reference=$7
shift 7
runner=("$@")
top=$(mktemp -d)
readonly top
trap 'rm -rf "$top"' EXIT
work=$top/work
mkdir "$work"

fail() { echo "FAIL (windows zip): $*" >&2; exit 1; }

# The DLLs a program may import: Windows' own (the Clang build's runtime
# takes CharUpperBuffA from USER32). The C and C++ runtimes of MinGW-w64
# (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) are linked
# in; the Universal C Runtime, whose sin the programs call, is loaded at run
# time (ucrtbase.dll, part of Windows 10 and 11).
SYSTEM_DLLS=" kernel32.dll msvcrt.dll advapi32.dll winmm.dll user32.dll "

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$top/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
name=quendrix-$version-windows-x86_64
zip=$top/package/$name.zip
[ -f "$zip" ] || fail "no $name.zip: $(ls "$top/package")"

# Its files, and nothing else.
{
  printf '%s\n' quendrix-bench.exe quendrix-profile.exe README.txt doc/README.md doc/CONTRIBUTING.md doc/copyright.txt
  for doc in "$source"/docs/*.md "$source"/docs/*.svg; do
    echo "doc/docs/${doc##*/}"
  done
} | sed "s|^|$name/|" | LC_ALL=C sort >"$work/expected"
"$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/contents" || fail "cannot list $zip"
diff "$work/expected" "$work/contents" >"$work/diff" ||
  fail "the zip's files differ from the expected ones (< expected, > zip): $(cat "$work/diff")"

(cd "$top" && "$cmake" -E tar xf "$zip") || fail "cannot unpack $zip"
folder=$top/$name
grep -q "quendrix $version for 64-bit Windows" "$folder/README.txt" && grep -q 'quendrix-bench.exe' "$folder/README.txt" ||
  fail "the README does not say how to run the programs: $(cat "$folder/README.txt")"
[ "$(head -n 1 "$folder/README.txt" | tail -c 2 | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
  fail "the README's lines do not end as Windows' do (CR LF)"

for program in quendrix-bench quendrix-profile; do
  "$objdump" -p "$folder/$program.exe" >"$work/$program.headers" || fail "$objdump cannot read $program.exe"
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/$program.headers" | tr 'A-Z' 'a-z')
  [ -n "$dlls" ] || fail "no DLL imports read from $program.exe"
  for dll in $dlls; do
    [[ $SYSTEM_DLLS == *" $dll "* ]] || fail "$program.exe needs $dll, which Windows does not have: ship it or link it in"
  done
done

# Both programs from the unpacked folder.
expected=$("${runner[@]}" "$reference" | tr -d '\r') || fail "the reference evaluation failed"
cd "$work" || fail "cannot enter $work"
"${runner[@]}" "$folder/quendrix-bench.exe" >bench.out 2>bench.err || fail "quendrix-bench.exe failed: $(cat bench.err)"
[ "$(wc -l <bench.out)" -eq 5 ] && [ "$(sed -n 3p bench.out)" = "$expected" ] ||
  fail "the report of the unpacked quendrix-bench.exe: $(cat bench.out) (line 3 expected: $expected)"
"${runner[@]}" "$folder/quendrix-profile.exe" --version >version 2>&1 || fail "--version failed: $(cat version)"
[ "$(head -n 1 version)" = "quendrix-profile $version" ] || fail "--version printed: $(cat version)"
"${runner[@]}" "$folder/quendrix-profile.exe" --iterations 2000 --repetitions 2 --warmup 100 >profile.out 2>profile.err ||
  fail "the short profile failed: $(cat profile.err)"
head -n 1 profile.out | grep -qx "quendrix-profile $version: 2 runs of 100 warm-up and 2000 timed steps" ||
  fail "not the profile: $(head -c 300 profile.out)"
