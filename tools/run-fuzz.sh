#!/bin/sh
# Builds every fuzz target in BUILD_DIR (configured with VORELUND_FUZZ=ON)
# and runs each for SECONDS, seeded with the generated data in DATA_DIR.
# Usage: run-fuzz.sh BUILD_DIR DATA_DIR SECONDS
set -eu
build=$1
data=$2
seconds=$3
top=$(cd "$(dirname "$0")/.." && pwd)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

for source in "$top"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    cmake --build "$build" -j"$(nproc)" --target "$name"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    cp "$data"/*.bmp "$corpus"/
    echo "fuzzing $name for $seconds s"
    status=0
    ASAN_OPTIONS=detect_leaks=0 "$build/$name" -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/" "$corpus" \
        > "$build/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$build/$name.log"
        echo "$name found a fault (status $status)" >&2
        exit 1
    fi
    grep -E "^(Done|stat::)" "$build/$name.log" || tail -n 5 "$build/$name.log"
done
