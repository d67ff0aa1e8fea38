#!/usr/bin/env bash
# The labels of the plots, measured in a browser: the sample plots
# (quendrix_plot_samples), a profile's and a periodic profile's of the built
# program, ab's plot of four rounds, the comparison's plot of the docs' saved
# results (the body above the tails), the same under a folder of 200
# characters, and the docs' example plot; no label may overlap another, a
# marked point or the frame, or leave the canvas, wherever the checkout lies.
# Skipped (77) where no Chromium is installed.
# Usage: plot_labels_test.sh SAMPLES_PROGRAM PROFILE_PROGRAM SOURCE_DIR
set -u
samples=$1 program=$2 source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/tools/svg_label_check.py" --help >/dev/null || { echo "python3 missing: skipped"; exit 77; }
"$samples" "$work" || exit 1
cd "$work" || exit 1
"$program" --repetitions 2 --iterations 20000 --warmup 100 --svg profile.svg >/dev/null || exit 1
"$program" --period 200us --iterations 2000 --warmup 100 --svg periodic-run.svg >/dev/null || exit 1
# The names as a user in the folder of the results gives them, so that
# where the checkout lies changes nothing.
cp "$source_dir/tools/docs_examples/base.json" "$source_dir/tools/docs_examples/new.json" . || exit 1
"$program" compare base.json new.json --svg compare.svg --format json >compare.json || exit 1
# Three results (a file counts once: the third is the base's figures from
# another start): two verdicts in the title.
python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
d["provenance"]["start_time_utc"] = "2027-01-01T00:00:00Z"
json.dump(d, open(sys.argv[2], "w"), indent=2)' base.json again.json || exit 1
"$program" compare base.json new.json again.json --svg compare-three.svg --format json >compare-three.json || exit 1
# ab's rounds above the body and the tails of its programs' curves.
ln -s "$program" quendrix-profile || exit 1
"$program" ab ./quendrix-profile ./quendrix-profile --rounds 4 --svg ab.svg --format json >ab.json || exit 1
# Names of 200 characters and more, in every place a plot shows them: each
# is cut in its middle to fit, whole in its tooltip.
long=$work/$(printf 'a%.0s' {1..100})$(printf 'b%.0s' {1..100})
mkdir "$long" && cp base.json new.json again.json "$long/" && ln -s "$program" "$long/quendrix-profile" || exit 1
"$program" compare "$long/base.json" "$long/new.json" --svg compare-long.svg --format json >compare-long.json || exit 1
"$program" compare "$long/base.json" "$long/new.json" "$long/again.json" --svg compare-three-long.svg >/dev/null ||
  exit 1
"$program" ab "$long/quendrix-profile" "$long/quendrix-profile" --rounds 4 --svg ab-long.svg --format json \
  >ab-long.json || exit 1
cp "$source_dir/docs/profile-example.svg" .
# The verdict is the title of each comparison's plot: its sentences, as the
# JSON has them, whole (a line cut in its middle is whole in its tooltip).
titles=()
for plot in compare compare-three compare-long ab ab-long; do
  sentences=$(python3 -c 'import json, sys; print(" ".join(c["sentence"] for c in json.load(open(sys.argv[1]))["comparisons"]))' \
    "$plot.json") || exit 1
  titles+=(--title "$plot.svg=$sentences")
done
python3 "$source_dir/tools/svg_label_check.py" "${titles[@]}" ./*.svg
status=$?
[ "$status" -eq 0 ] || exit "$status"
grep -q '<title>[^<]*bbbbbbbbbb/new.json' compare-long.svg || {
  echo "compare-long.svg: no tooltip with the whole name"
  exit 1
}
