#!/bin/sh
# Times the conversion of the twelve photographs of ../shared/bench-photos to WebP at quality 80
# and to AVIF at the same settings for every tool, next to the reference encoders a user would
# pick instead (cwebp; heif-enc and avifenc, all three AV1 through libaom), in one interleaved
# run. Prints the median seconds of the rounds and the bytes written by each tool, with the load
# average before and after: run it on a quiet machine (load below 1.5).
#
# Usage: bench/webp_avif.sh [BUILD_DIR] [PHOTO_DIR] [ROUNDS]
#   BUILD_DIR  a Release build (default: build)
#   PHOTO_DIR  the photographs (default: ../shared/bench-photos)
#   ROUNDS     interleaved rounds (default: 3)
#   environment: FORMATS (default "webp avif"), AVIF_QUALITY (default 60), AVIF_SPEED (default 6)
#
# Each tool encodes the files one after the other; the AV1 encoders may use two threads each
# (libheif's default and avifenc -j 2), as the machine has two cores.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
photos=${2:-../shared/bench-photos}
rounds=${3:-3}
formats=${FORMATS:-webp avif}
avif_quality=${AVIF_QUALITY:-60}
avif_speed=${AVIF_SPEED:-6}
cli="$build/cli/quillmere-cli"
# libheif 1.15 gives its AV1 encoder this constant-quality level for a quality; avifenc gets it too.
cq_level=$((((100 - avif_quality) * 63 + 50) / 100))

[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
set -- "$photos"/*.jpg
[ -f "$1" ] || { echo "no photographs in $photos" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s%N; }
have() { command -v "$1" >/dev/null 2>&1; }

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

quillmere_webp() { "$cli" run -q --overwrite all -f webp --quality 80 -o "$1" "$photos"; }
quillmere_avif() {
    "$cli" run -q --overwrite all -f avif --quality "$avif_quality" --avif-speed "$avif_speed" \
        -o "$1" "$photos"
}
cwebp_all() {
    for f in "$photos"/*.jpg; do cwebp -quiet -q 80 "$f" -o "$1/$(basename "$f" .jpg).webp"; done
}
heif_enc_all() {
    for f in "$photos"/*.jpg; do
        heif-enc -A -q "$avif_quality" -p speed="$avif_speed" -p threads=2 \
            -o "$1/$(basename "$f" .jpg).avif" "$f"
    done
}
avifenc_all() {
    for f in "$photos"/*.jpg; do
        avifenc -j 2 -s "$avif_speed" --min 0 --max 63 -a end-usage=q -a cq-level="$cq_level" \
            "$f" "$1/$(basename "$f" .jpg).avif"
    done
}

tools=""
for format in $formats; do
    case $format in
        webp) tools="$tools quillmere_webp" && have cwebp && tools="$tools cwebp_all" ;;
        avif)
            tools="$tools quillmere_avif"
            have heif-enc && tools="$tools heif_enc_all"
            have avifenc && tools="$tools avifenc_all"
            ;;
    esac
done
have cwebp || echo "note: cwebp (package webp) is missing; left out"
have heif-enc || echo "note: heif-enc (package libheif-examples) is missing; left out"
have avifenc || echo "note: avifenc (package libavif-bin) is missing; left out"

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
echo "$# photographs of $photos; WebP quality 80; AVIF quality $avif_quality (cq-level $cq_level), speed $avif_speed"
for tool in $tools; do
    printf '%-16s %8s s  %10s bytes\n' "$tool" "$(median "$work/$tool")" "$(bytes "$work/out-$tool")"
done
