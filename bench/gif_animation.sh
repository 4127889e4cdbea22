#!/bin/sh
# Times the reduction of an animated GIF to half its size, every frame kept, against
# ImageMagick's `convert anim.gif -coalesce -resize 50% -layers optimize`, in one interleaved
# run, and prints both median times and both file sizes. Run it on a quiet machine: the load
# average is printed before and after.
#
# Usage: bench/gif_animation.sh [BUILD_DIR] [GIF] [ROUNDS]
#   BUILD_DIR  a Release build (default: build)
#   GIF        an animation (default: the 31 frames of ../shared/corpus/gif/chi.gif)
#   CONVERT    environment: the convert command to time (default: convert)
set -eu
cd "$(dirname "$0")/.."

build=${1:-build}
gif=${2:-../shared/corpus/gif/chi.gif}
rounds=${3:-9}
convert=${CONVERT:-convert}
cli="$build/cli/quillmere-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp "$gif" "$work/anim.gif"
size=$(identify -format '%W %H\n' "$work/anim.gif" | head -n 1)
half="$(echo "$size" | awk '{ printf "%dx%d", $1 / 2, $2 / 2 }')"

now() { date +%s%N; }

# Milliseconds of one run of the command.
time_ms() {
    start=$(now)
    "$@" >/dev/null 2>&1
    echo $((($(now) - start) / 1000000))
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ours"
: >"$work/im"
i=0
while [ "$i" -lt "$rounds" ]; do
    rm -rf "$work/out"
    time_ms "$cli" run -q -o "$work/out" -f gif --resize "$half" --overwrite all \
        "$work/anim.gif" >>"$work/ours"
    time_ms "$convert" "$work/anim.gif" -coalesce -resize 50% -layers optimize \
        "$work/im.gif" >>"$work/im"
    i=$((i + 1))
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
frames() { identify "$1" | wc -l; }
bytes() { wc -c <"$1"; }
source_frames=$(frames "$work/anim.gif")
echo "source: $(basename "$gif"), $size, $source_frames frames, $(bytes "$work/anim.gif") bytes"
echo "Quillmere   $(median "$work/ours") ms  $(bytes "$work/out/anim.gif") bytes  $(frames "$work/out/anim.gif") frames"
echo "ImageMagick $(median "$work/im") ms  $(bytes "$work/im.gif") bytes  $(frames "$work/im.gif") frames"
