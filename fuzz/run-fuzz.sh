#!/bin/sh
# Builds every fuzz target in BUILD_DIR (configured with VORELUND_FUZZ=ON) and
# runs it, starting from the generated data in DATA_DIR and the target's seeds
# in fuzz/seeds/<target>/.
#
# Usage: fuzz/run-fuzz.sh BUILD_DIR DATA_DIR
#   The repeatable run of the test command: each target first runs the inputs
#   in fuzz/regressions/<target>/, then a fixed number of executions
#   (FUZZ_RUNS, default 100000; fuzz_music a quarter of it: each of its inputs
#   is decoded and mixed through the instrumented decoder, and 100000 took
#   10 minutes, the other targets 35 s to 2 minutes) from a fresh corpus with a fixed seed
#   (FUZZ_SEED, default 1), so the same sources always run the same inputs,
#   on any machine, however fast: a target that stops short of its count
#   fails the stage. FUZZ_SECONDS (default 3600) only guards against a hang:
#   no target comes near it on a machine that meets the README. The run reads no
#   comparison operands (they hold heap addresses, which differ from run to
#   run) and does not reload its corpus on a timer, so nothing but the seed
#   steers it.
# Usage: fuzz/run-fuzz.sh --campaign BUILD_DIR DATA_DIR [SECONDS]
#   A long search: every target at once for SECONDS each (default 1800) with
#   a random seed, keeping its corpus in BUILD_DIR/campaign/<target>/.
#   Findings land in BUILD_DIR/campaign/ as crash-*, leak-*, timeout-* or
#   oom-* files; add each one, once fixed, to fuzz/regressions/<target>/.
set -eu
campaign=0
if [ "${1:-}" = "--campaign" ]; then
    campaign=1
    shift
fi
build=$1
data=$2
seconds=${3:-1800}
runs=${FUZZ_RUNS:-100000}
cap=${FUZZ_SECONDS:-3600}
seed=${FUZZ_SEED:-1}
top=$(cd "$(dirname "$0")/.." && pwd)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0
options="-max_len=65536 -rss_limit_mb=4096 -timeout=25 -print_final_stats=1"

# Puts the generated data and the target's seeds into corpus folder $2.
fill_corpus() {
    mkdir -p "$2"
    cp "$data"/*.bmp "$2"/
    if [ -d "$top/fuzz/seeds/$1" ]; then
        cp "$top/fuzz/seeds/$1"/* "$2"/
    fi
}

# Shows the figures of a finished run from log $1.
show_stats() {
    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added|Running:|Executed)" "$1" \
        || tail -n 5 "$1"
}

names=""
for source in "$top"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "$name"
    names="$names $name"
done

if [ "$campaign" -eq 1 ]; then
    mkdir -p "$build/campaign"
    for name in $names; do
        fill_corpus "$name" "$build/campaign/$name"
        echo "campaign: $name for $seconds s, log $build/campaign/$name.log"
        "$build/$name" -max_total_time="$seconds" $options -artifact_prefix="$build/campaign/" \
            "$build/campaign/$name" > "$build/campaign/$name.log" 2>&1 &
    done
    status=0
    wait || status=$?
    for name in $names; do
        echo "== $name"
        show_stats "$build/campaign/$name.log"
    done
    ls "$build/campaign" | grep -E "^(crash|leak|timeout|oom)-" && status=1
    exit "$status"
fi

for name in $names; do
    target_runs=$runs
    [ "$name" = fuzz_music ] && target_runs=$((runs / 4))
    log="$build/$name.log"
    regressions="$top/fuzz/regressions/$name"
    if [ -d "$regressions" ]; then
        echo "$name: regression inputs"
        status=0
        "$build/$name" $options "$regressions"/* > "$log" 2>&1 || status=$?
        if [ "$status" -ne 0 ]; then
            cat "$log"
            echo "$name fails on a regression input (status $status)" >&2
            exit 1
        fi
    fi
    corpus="$build/corpus/$name"
    rm -rf "$corpus"
    fill_corpus "$name" "$corpus"
    echo "$name: $target_runs executions with seed $seed"
    status=0
    "$build/$name" -seed="$seed" -runs="$target_runs" -max_total_time="$cap" -use_cmp=0 -reload=0 $options \
        -artifact_prefix="$build/" "$corpus" \
        > "$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$log"
        echo "$name found a fault (status $status)" >&2
        exit 1
    fi
    show_stats "$log"
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: ${executed:-no} executions run of $target_runs"
    if [ "${executed:-0}" -lt "$target_runs" ]; then
        echo "$name stopped after ${executed:-no} of its $target_runs executions (FUZZ_SECONDS=$cap)" >&2
        exit 1
    fi
done
