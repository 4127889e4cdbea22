#!/bin/sh
# Whole-batch timing: N photo-sized 24-bit bitmaps converted into a new folder by quillmere-cli,
# next to ImageMagick's mogrify doing the same. Run from the top of a build checkout:
#   bench/bmp_batch.sh [build folder] [count]
set -eu
build=${1:-build}
count=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 3000x2000 gradient:red-blue -depth 8 -type TrueColor "BMP3:$work/src.bmp"
for i in $(seq 1 "$count"); do cp "$work/src.bmp" "$work/img$i.bmp"; done
rm "$work/src.bmp"

seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk "BEGIN { printf \"%.2f\", $end - $start }"
}

mkdir "$work/q" "$work/m"
echo "quillmere-cli: $(seconds "$build/cli/quillmere-cli" run -q -o "$work/q" -f bmp "$work"/img*.bmp) s for $count files"
echo "mogrify:       $(seconds mogrify -path "$work/m" -format bmp "$work"/img*.bmp) s for $count files"
