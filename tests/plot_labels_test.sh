#!/usr/bin/env bash
# The labels of the plots, measured in a browser: the sample plots
# (quendrix_plot_samples), a profile's and a periodic profile's of the built
# program, ab's plot of four rounds, the comparison's plot of the docs' saved
# results (the body above the tails), and the docs' example plot; no label
# may overlap another, a marked point or the frame, or leave the canvas.
# Skipped (77) where no Chromium is installed.
# Usage: plot_labels_test.sh SAMPLES_PROGRAM PROFILE_PROGRAM SOURCE_DIR
set -u
samples=$1 program=$2 source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/tools/svg_label_check.py" --help >/dev/null || { echo "python3 missing: skipped"; exit 77; }
"$samples" "$work" || exit 1
"$program" --repetitions 2 --iterations 20000 --warmup 100 --svg "$work/profile.svg" >/dev/null || exit 1
"$program" --period 200us --iterations 2000 --warmup 100 --svg "$work/periodic-run.svg" >/dev/null || exit 1
examples="$source_dir/tools/docs_examples"
"$program" compare "$examples/base.json" "$examples/new.json" --svg "$work/compare.svg" >/dev/null || exit 1
# Three results: sentences too long for a line of the footer.
"$program" compare "$examples/base.json" "$examples/new.json" "$examples/base.json" \
  --svg "$work/compare-three.svg" >/dev/null || exit 1
# ab's rounds above the body and the tails of its programs' curves.
"$program" ab "$program" "$program" --rounds 4 --svg "$work/ab.svg" >/dev/null || exit 1
cp "$source_dir/docs/profile-example.svg" "$work/"
python3 "$source_dir/tools/svg_label_check.py" "$work"/*.svg
