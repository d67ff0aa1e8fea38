#!/usr/bin/env bash
# Every output of a set of fixed documents, written into a folder, so that
# two builds' outputs can be compared byte for byte (diff -r): the writers
# of fixed profiles (tests/output_snapshots.cpp), compare of their result
# files in every format and with every verdict option, and compare of fixed
# rounds files (ab's JSON) in every format.
#
#   tools/output_snapshots.sh BUILD INPUTS OUT
#
# BUILD is a build folder with the tests built (build/release after `make
# test`); INPUTS a folder of rounds files, made by ab on stand-ins the first
# time it is empty and reused after, since a round's latencies are measured;
# OUT the folder the outputs go to (emptied first). Each command's standard
# output, standard error and status are written, the files it wrote beside
# them.
set -u
[ $# -eq 3 ] || { echo "usage: $0 BUILD INPUTS OUT" >&2; exit 2; }
mkdir -p "$2" "$3"
build=$(cd "$1" && pwd) inputs=$(cd "$2" && pwd) out=$(cd "$3" && pwd)
profile=$build/profile/quendrix-profile
bench=$build/bench/quendrix-bench
fake=$build/tests/quendrix_fake_build
snapshots=$build/tests/quendrix_output_snapshots
for tool in "$profile" "$bench" "$fake" "$snapshots"; do
  [ -x "$tool" ] || { echo "$0: $tool is not built (make test builds it)" >&2; exit 2; }
done
mkdir -p "$inputs" "$out"
rm -rf "${out:?}"/*
mkdir -p "$out/profiles" "$out/compare" "$out/rounds"
"$snapshots" "$out/profiles" || exit 1

# A stand-in named $1 in the inputs' folder, set by the lines after it.
stand_in() {
  local name=$1
  shift
  cp "$fake" "$inputs/$name"
  printf '%s\n' "$@" >"$inputs/$name.conf"
}

# The rounds files, once.
if [ ! -e "$inputs/bench-profile.json" ]; then
  stand_in base 'kind=bench' 'latency_ns=1000' 'noise=0.005' 'seed=1'
  stand_in slower 'kind=bench' 'latency_ns=1500' 'noise=0.005' 'seed=2'
  stand_in other 'kind=bench' 'latency_ns=1000' 'checksum=12.5000'
  stand_in profile 'kind=profile' 'latency_ns=1010' 'noise=0.005' 'seed=3'
  "$profile" ab "$inputs/base" "$inputs/slower" --rounds 12 --seed 3 --json "$inputs/slower.json" >/dev/null
  "$profile" ab "$inputs/base" "$inputs/other" "$inputs/slower" --rounds 9 --rotate \
    --json "$inputs/three.json" >/dev/null
  "$profile" ab "$inputs/base" "$inputs/profile" --rounds 10 --seed 4 --threshold 2 \
    --json "$inputs/profile.json" >/dev/null
  "$profile" ab "$bench" "$profile" --rounds 4 --iterations 2000 --cpu 0 --seed 5 \
    --json "$inputs/bench-profile.json" >/dev/null
fi

# compare NAME ARGUMENTS...: its outputs as NAME.out, NAME.err, NAME.status,
# run in the folder of the documents so that their names are the same.
run() {
  local folder=$1 name=$2
  shift 2
  (cd "$folder" && "$profile" compare "$@" >"$out/$name.out" 2>"$out/$name.err"
   echo $? >"$out/$name.status")
}

profiles=$out/profiles
pairs=(
  "plain mismatch"
  "plain pinned"
  "plain periodic"
  "periodic periodic-broke"
  "periodic periodic-timed"
  "plain per-cpu stopped"
)
for pair in "${pairs[@]}"; do
  read -r -a names <<<"$pair"
  files=()
  for name in "${names[@]}"; do files+=("$name.result.json"); done
  base=compare/${pair// /-}
  for format in text json markdown; do
    run "$profiles" "$base.$format" --format "$format" "${files[@]}"
  done
  run "$profiles" "$base.gate" --threshold 5 --fail-above 5 --fail-if-unstable --svg "$out/$base.svg" "${files[@]}"
done
run "$profiles" compare/vs.text plain.result.json pinned.result.json --vs mismatch.result.json stopped.result.json
run "$profiles" compare/vs.json --format json plain.result.json pinned.result.json --vs mismatch.result.json \
  stopped.result.json

for rounds in "$inputs"/*.json; do
  name=rounds/$(basename "$rounds" .json)
  for format in text json markdown; do
    run "$inputs" "$name.$format" --format "$format" "$(basename "$rounds")"
  done
  run "$inputs" "$name.gate" --threshold 5 --fail-above 5 --fail-if-unstable --svg "$out/$name.svg" \
    "$(basename "$rounds")"
done
