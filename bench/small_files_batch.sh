#!/bin/sh
# The cost of writing through the temporary file: COUNT small bitmaps (64 x 48) converted to PNG
# into a new folder, then the same run again replacing every result (--overwrite all), timed for
# each quillmere-cli given, interleaved over ROUNDS rounds; prints the median seconds of each
# run. Give two builds to compare them, say the one before a change and the one after:
#   bench/small_files_batch.sh "CLI [CLI...]" [count] [rounds]
# Quote the load average with the figures: run it only on a quiet machine.
set -eu
clis=$1
count=${2:-2000}
rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
convert -size 64x48 gradient:red-blue -depth 8 -type TrueColor "BMP3:$work/one.bmp"
i=1
while [ "$i" -le "$count" ]; do
    cp "$work/one.bmp" "$work/src/img$i.bmp"
    i=$((i + 1))
done

seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk "BEGIN { printf \"%.3f\n\", $end - $start }"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

round=1
while [ "$round" -le "$rounds" ]; do
    n=0
    for cli in $clis; do
        n=$((n + 1))
        rm -rf "$work/out"
        seconds "$cli" run -q -o "$work/out" -f png "$work"/src/*.bmp >>"$work/new$n"
        seconds "$cli" run -q -o "$work/out" -f png --overwrite all "$work"/src/*.bmp >>"$work/replace$n"
    done
    round=$((round + 1))
done
n=0
for cli in $clis; do
    n=$((n + 1))
    echo "$cli: $count new files $(median <"$work/new$n") s, $count replaced $(median <"$work/replace$n") s (median of $rounds)"
done
