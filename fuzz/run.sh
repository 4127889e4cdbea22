#!/bin/sh
# Runs every fuzz target of a fuzz build (cmake -DQM_FUZZ=ON with clang) for SECONDS each,
# seeded from the corpus of ../shared and the regression files of fuzz/regressions. New inputs
# go to WORK (a fresh temporary folder by default), never into the seed folders; a crash, leak,
# input slower than 10 s or run over 2 GB leaves its input as WORK/<family>-crash-... and makes
# the exit status 1.
# QM_FUZZ_FAMILIES names a subset (for example "jpeg png"), so that runs can share the cores;
# QM_FUZZ_FLAGS adds libFuzzer flags (a long run goes on past its findings with
# "-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1").
# Usage: fuzz/run.sh BUILD SECONDS [WORK]
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${QM_SHARED_DIR:-$root/../shared}
work=${3:-$(mktemp -d)}

seed_folders() {
    case $1 in
        bmp_ico) echo "bmp ico" ;;
        metafile) echo "emf wmf" ;;
        decoders) echo "webp raw" ;;
        *) echo "$1" ;;
    esac
}

[ -d "$shared/corpus" ] || echo "fuzz: no corpus at $shared/corpus; starting from the regression files alone"
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt"
status=0
for family in ${QM_FUZZ_FAMILIES:-bmp_ico jpeg png gif tiff pcx psd metafile decoders}; do
    mkdir -p "$work/$family"
    seeds=""
    for folder in $(seed_folders "$family"); do
        [ -d "$shared/corpus/$folder" ] && seeds="$seeds $shared/corpus/$folder"
    done
    [ -d "$root/fuzz/regressions/$family" ] && seeds="$seeds $root/fuzz/regressions/$family"
    echo "fuzz: $family for $seconds s"
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$family" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/$family-" ${QM_FUZZ_FLAGS:-} "$work/$family" $seeds \
        >"$work/$family.log" 2>&1 || { status=1; tail -40 "$work/$family.log"; }
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$family.log" | tail -2 || true
done
exit $status
