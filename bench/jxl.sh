#!/bin/sh
# Times the conversion of the twelve photographs of ../shared/bench-photos to JPEG XL at the
# encoder's default effort (7), next to libjxl's own cjxl on the same files, in one interleaved
# run: once as the JPEGs recompressed without loss (what both do by default with a JPEG whose
# pixels nothing changes), once with the pixels coded afresh at quality 90 (distance 1).
# Prints the median seconds of the rounds and the bytes written, with the load average before
# and after: run it on a quiet machine (load below 1.5).
#
# Usage: bench/jxl.sh [BUILD_DIR] [PHOTO_DIR] [ROUNDS]
#   BUILD_DIR  a Release build (default: build)
#   PHOTO_DIR  the photographs (default: ../shared/bench-photos)
#   ROUNDS     interleaved rounds (default: 3)
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
photos=${2:-../shared/bench-photos}
rounds=${3:-3}
cli="$build/cli/quillmere-cli"

[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
command -v cjxl >/dev/null 2>&1 || { echo "no cjxl (package libjxl-tools)" >&2; exit 1; }
set -- "$photos"/*.jpg
[ -f "$1" ] || { echo "no photographs in $photos" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s%N; }

# Runs "name command..." with $1 the output folder, appending the milliseconds to $work/name.
timed() {
    name=$1
    shift
    rm -rf "$work/out-$name"
    mkdir -p "$work/out-$name"
    start=$(now)
    "$@" "$work/out-$name" >/dev/null 2>&1
    echo $((($(now) - start) / 1000000)) >>"$work/$name"
}

quillmere_transcode() { "$cli" run -q --overwrite all -f jxl -o "$1" "$photos"; }
quillmere_q90() {
    "$cli" run -q --overwrite all -f jxl --quality 90 --jxl-recode-jpeg -o "$1" "$photos"
}
# cjxl codes one file at a time on both cores; the command line works on as many files at once.
cjxl_transcode() {
    for f in "$photos"/*.jpg; do cjxl --quiet "$f" "$1/$(basename "$f" .jpg).jxl"; done
}
cjxl_q90() {
    for f in "$photos"/*.jpg; do
        cjxl --quiet --lossless_jpeg=0 -q 90 "$f" "$1/$(basename "$f" .jpg).jxl"
    done
}

tools="quillmere_transcode cjxl_transcode quillmere_q90 cjxl_q90"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
i=0
while [ "$i" -lt "$rounds" ]; do
    for tool in $tools; do
        timed "$tool" "$tool"
    done
    i=$((i + 1))
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] / 1000 }'; }
bytes() { cat "$1"/* | wc -c; }
echo "$# photographs of $photos; JPEG XL at effort 7"
for tool in $tools; do
    printf '%-20s %8s s  %10s bytes\n' "$tool" "$(median "$work/$tool")" "$(bytes "$work/out-$tool")"
done
