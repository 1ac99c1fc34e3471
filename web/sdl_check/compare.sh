#!/bin/sh
# Runs the SDL check built on the real SDL and on our subset and compares
# their outputs line by line. Usage: compare.sh REAL SUBSET WORK_DIR
set -eu
real=$1 subset=$2 work=$3
"$real" "$work/check-real.bmp" > "$work/check-real.txt"
"$subset" "$work/check-subset.bmp" > "$work/check-subset.txt"
if ! diff "$work/check-real.txt" "$work/check-subset.txt" > "$work/check.diff"; then
    echo "the subset differs from SDL in $(grep -c '^<' "$work/check.diff") of $(wc -l < "$work/check-real.txt") lines:"
    head -n 20 "$work/check.diff"
    exit 1
fi
echo "subset and SDL agree on all $(wc -l < "$work/check-real.txt") lines"
