#!/bin/sh
# Frame-budget report: instructions of one frame in every window of the
# timeline, and of start-up, counted by callgrind, against the console's
# budget of 3.3 million instructions per frame (200 MHz, 60 frames a second).
# Usage: tools/frame-budget.sh [BUILD_DIR]   (default: build)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target frame_budget data >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$out/cg.out" "$build/frame_budget" "$build/data" >/dev/null 2>"$out/valgrind.log" ||
    { cat "$out/valgrind.log" >&2; exit 1; }

startup=$(ls -v "$out"/cg.out.* | head -n 1)
callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$startup" 2>/dev/null | awk '
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
    /build_tunnel_tables|build_wide_tunnel_tables/ && !seen[$NF]++ { v = $1; gsub(",", "", v); tables += v }
    END { printf "start-up: %d instructions, %.0f%% of them in the tunnel table builders\n\n", total, 100 * tables / total }'

printf '%-16s %14s %9s  %s\n' "window" "instructions" "budget" "heaviest function (own instructions)"
for dump in $(ls -v "$out"/cg.out.* | tail -n +2); do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    callgrind_annotate --inclusive=no --threshold=100 --auto=no "$dump" 2>/dev/null | awk -v name="$name" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        /^-+$/ { dashes++ }
        dashes >= 6 && heaviest == "" && $1 ~ /^[0-9,]+$/ &&
            !/below main|__libc_start_main|\?\?\?:0x|:main\(|:main / {
            own = $1; gsub(",", "", own)
            fn = $0; sub(/^[ 0-9,]+\([ 0-9.%]+\) +/, "", fn); sub(/^[ 0-9,]+ +/, "", fn)
            sub(/ \[.*$/, "", fn); gsub(/\(anonymous namespace\)::/, "", fn); sub(/\(.*$/, "", fn); sub(/^.*:/, "", fn)
            heaviest = sprintf("%s (%.0f%%)", fn, 100 * own / total)
        }
        END {
            printf "%-16s %14d %8.1f%%  %s\n", name, total, 100 * total / 3300000, heaviest
        }'
done
