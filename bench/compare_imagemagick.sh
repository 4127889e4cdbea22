#!/bin/sh
# Times our Lanczos-3 fit of a 24-megapixel photo into 1920 x 1080 against ImageMagick's, in one
# interleaved run (timings on shared machines drift, so both are measured side by side and the
# medians compared). ImageMagick's figure is its Lanczos resize minus a plain decode/encode of
# the same PPM; ours is the resampling alone.
#
# Usage: bench/compare_imagemagick.sh [BUILD_DIR] [PHOTO] [ROUNDS]
#   BUILD_DIR  a Release build with the benchmarks (default: build)
#   PHOTO      any photo ImageMagick reads (default: the 6000 x 4000 one of ../shared/bench-photos)
#   CONVERT    environment: the convert command to time (default: convert)
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
photo=${2:-../shared/bench-photos/rachel-hisko-rEM3cK8F1pk-unsplash.jpg}
rounds=${3:-5}
convert=${CONVERT:-convert}
bench="$build/bench/quillmere_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$convert" "$photo" "$work/in.ppm"

now() { date +%s%N; }

# Milliseconds of one run of the command.
time_ms() {
    start=$(now)
    "$@" >/dev/null 2>&1
    echo $((($(now) - start) / 1000000))
}

# Median real time in milliseconds of one of our benchmarks.
ours_ms() {
    QM_BENCH_PPM="$work/in.ppm" "$bench" --benchmark_filter="^BM_FitLanczos3/$1/" \
        --benchmark_format=csv --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        2>/dev/null | awk -F, '/_median"/ { printf "%.0f\n", $3 }'
}

: >"$work/im"
: >"$work/one"
: >"$work/threads"
i=0
while [ "$i" -lt "$rounds" ]; do
    resize=$(time_ms "$convert" "$work/in.ppm" -filter Lanczos -resize 1920x1080 "$work/out.ppm")
    plain=$(time_ms "$convert" "$work/in.ppm" "$work/copy.ppm")
    echo $((resize - plain)) >>"$work/im"
    ours_ms 1 >>"$work/one"
    ours_ms 4 >>"$work/threads"
    i=$((i + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
im=$(median "$work/im")
one=$(median "$work/one")
threads=$(median "$work/threads")
echo "ImageMagick Lanczos resize (minus plain convert): $im ms"
echo "Quillmere Lanczos-3, 1 thread:                    $one ms (ratio $(awk "BEGIN { printf \"%.2f\", $one / $im }"))"
echo "Quillmere Lanczos-3, up to 4 threads:             $threads ms (ratio $(awk "BEGIN { printf \"%.2f\", $threads / $im }"))"
