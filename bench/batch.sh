#!/bin/sh
# Whole-batch timing: the photographs of a folder (12-24 megapixels) reduced to Full HD by
# quillmere-cli and by the tools a user would pick instead, in one interleaved run over the same
# inputs, first JPEG in and out (quality 90), then PNG in and out (level 6). Prints the median
# seconds, images and megapixels per second and the peak memory of each; tools that are not
# installed are left out with a note. Run from the top of a checkout, with a Release build:
#   bench/batch.sh [build folder] [photo folder] [rounds]
set -eu
build=${1:-build}
photos=${2:-../shared/bench-photos}
rounds=${3:-3}
cli="$build/cli/quillmere-cli"
# The program ships as a Release build; other build types leave the pixel loops unvectorised
# and measure something nobody runs.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] ||
    echo "note: $build is a '${build_type:-unknown}' build; figures are only meaningful for Release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }

mkdir "$work/jpg" "$work/png"
cp "$photos"/*.jpg "$work/jpg/"
count=$(ls "$work/jpg" | wc -l)
megapixels=$(identify -format '%w %h\n' "$work"/jpg/*.jpg |
    awk '{ sum += $1 * $2 } END { printf "%.1f", sum / 1e6 }')
for f in "$work"/jpg/*.jpg; do
    convert "$f" -define png:compression-level=6 "$work/png/$(basename "${f%.jpg}").png"
done

# vips resize takes a scale, not a box: the factor that fits each photo into 1920 x 1080.
cat > "$work/vips_resize.sh" <<'SCRIPT'
ext=$1; out=$2; options=$3; shift 3
for f in "$@"; do
    scale=$(vipsheader -f width "$f" | awk -v h="$(vipsheader -f height "$f")" \
        '{ s = 1920 / $1; t = 1080 / h; printf "%.6f", (s < t ? s : t) }')
    vips resize "$f" "$out/$(basename "${f%.*}").$ext$options" "$scale" --kernel lanczos3
done
SCRIPT

# One command line per tool; $IN is the input folder, $OUT a fresh output folder.
tools_for() {
    ext=$1
    if [ "$ext" = jpg ]; then
        q="--quality 90"; im="-quality 90"; vq="[Q=90]"
    else
        q="--png-compression 6"; im="-define png:compression-level=6"; vq="[compression=6]"
    fi
    qm="$cli run -q --overwrite all -o \$OUT -f $ext $q --resize fullhd --portrait fit"
    echo "quillmere|$qm \$IN/*.$ext"
    echo "quillmere-jobs1|$qm --jobs 1 \$IN/*.$ext"
    if "$cli" --help | grep -q -- '--fast '; then
        echo "quillmere-fast|$qm --fast \$IN/*.$ext"
    fi
    have mogrify && echo "imagemagick|mogrify -path \$OUT -filter Lanczos -resize 1920x1080 $im \$IN/*.$ext"
    # gm puts the whole input path below the output folder: give it bare names.
    have gm && echo "graphicsmagick|cd \$IN && gm mogrify -output-directory \$OUT -filter Lanczos -resize 1920x1080 $im *.$ext"
    have vips && echo "vips-resize|sh $work/vips_resize.sh $ext \$OUT '$vq' \$IN/*.$ext"
    have vipsthumbnail && echo "vipsthumbnail|vipsthumbnail --size 1920x1080 -o \$OUT/%s.$ext$vq \$IN/*.$ext"
    if [ "$ext" = jpg ] && have djpeg && have cjpeg; then
        echo "floor-djpeg|for f in \$IN/*.jpg; do djpeg -outfile /dev/null \$f; done"
        echo "floor-djpeg-cjpeg|for f in \$IN/*.jpg; do djpeg \$f | cjpeg -quality 90 > \$OUT/\$(basename \$f); done"
    fi
}

run_suite() {
    ext=$1
    tools_for "$ext" > "$work/tools"
    : > "$work/times"
    for round in $(seq 1 "$rounds"); do
        # Rotate the starting tool every round so that no tool always runs on a warm cache.
        lines=$(wc -l < "$work/tools")
        shift_by=$(( (round - 1) % lines ))
        { tail -n +$((shift_by + 1)) "$work/tools"; head -n "$shift_by" "$work/tools"; } |
        while IFS='|' read -r name command; do
            rm -rf "$work/out"; mkdir "$work/out"
            IN="$work/$ext" OUT="$work/out"
            export IN OUT
            /usr/bin/time -f "%e %M" -o "$work/one" sh -c "$command" \
                >/dev/null 2>&1 || echo "$name failed" >&2
            echo "$name $(cat "$work/one")" >> "$work/times"
        done
    done
    # The goals are ratios: JPEG against vipsthumbnail, PNG against vips resize.
    if [ "$ext" = jpg ]; then reference=vipsthumbnail; else reference=vips-resize; fi
    echo "== $ext in and out: $count photos, $megapixels megapixels, median of $rounds rounds," \
        "load average $(cut -d' ' -f1 /proc/loadavg) at the end"
    cut -d'|' -f1 "$work/tools" | while read -r name; do
        grep "^$name " "$work/times" | sort -k2,2n | awk -v n="$name" '
            { t[NR] = $2; m = ($3 > m ? $3 : m) }
            END { printf "%s %.2f %.0f\n", n, t[int((NR + 1) / 2)], m / 1024 }'
    done > "$work/medians"
    awk -v c="$count" -v mp="$megapixels" -v ref="$reference" '
        { name[NR] = $1; sec[NR] = $2; mib[NR] = $3; if ($1 == ref) r = $2 }
        END {
            printf "%-20s %8s %8s %8s %10s %8s\n", "tool", "seconds", "img/s", "MP/s", "peak-MiB",
                "x " ref
            for (i = 1; i <= NR; ++i) {
                ratio = r > 0 ? sprintf("%.2f", sec[i] / r) : "-"
                printf "%-20s %8.2f %8.2f %8.1f %10.0f %8s\n", name[i], sec[i], c / sec[i],
                    mp / sec[i], mib[i], ratio
            }
        }' "$work/medians"
}

have gm || echo "note: GraphicsMagick (gm) is not installed; left out"
have vips || echo "note: libvips (vips, vipsthumbnail) is not installed; left out"
run_suite jpg
run_suite png
