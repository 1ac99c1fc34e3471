#!/bin/sh
# Frame-budget report: instructions of one frame in every window of the
# timeline (clear, scene, blits and present), and of start-up, counted by
# callgrind, against the console's budget of 3.3 million instructions per
# frame (200 MHz, 60 frames a second); then the start-up's wall time.
# Usage: tools/frame-budget.sh [BUILD_DIR] [--no-wall]   (default: build)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
wall=yes
for arg in "$@"; do
    case $arg in
    --no-wall) wall=no ;;
    *) build=$arg ;;
    esac
done
cmake --build "$build" --target frame_budget data >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$out/cg.out" "$build/frame_budget" "$build/data" >/dev/null 2>"$out/valgrind.log" ||
    { cat "$out/valgrind.log" >&2; exit 1; }

# Total instructions of a dump.
total() {
    callgrind_annotate --threshold=100 --auto=no "$1" 2>/dev/null |
        awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }'
}

# Inclusive instructions of the named functions of the program (summed).
inclusive() {
    dump=$1
    shift
    callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$dump" 2>/dev/null |
        awk -v names="$*" '
            BEGIN { n = split(names, want, " ") }
            {
                for (i = 1; i <= n; i++)
                    if ((index($0, ":" want[i] "(") || index($0, ":" want[i] " [")) && index($0, "[") && !seen[want[i]]++) {
                        v = $1; gsub(",", "", v); sum += v
                    }
            }
            END { print sum + 0 }'
}

# The function with the most instructions of its own, summed over the files
# its code came from, and its share of the dump.
heaviest() {
    callgrind_annotate --inclusive=no --threshold=100 --auto=no "$1" 2>/dev/null | awk '
        /PROGRAM TOTALS/ { t = $1; gsub(",", "", t) }
        /^-+$/ { dashes++ }
        dashes >= 6 && $1 ~ /^[0-9,]+$/ {
            own = $1; gsub(",", "", own)
            if (own + 0 >= t + 0) next
            line = $0
            object = line; sub(/^.*\[/, "", object); sub(/\].*$/, "", object); sub(/^.*\//, "", object)
            sub(/^ *[0-9,]+ +\([ 0-9.%]+\) +/, "", line); sub(/ \[.*$/, "", line)
            fn = line; sub(/^[^:]*:/, "", fn)
            gsub(/\(anonymous namespace\)::/, "", fn); sub(/\(.*$/, "", fn)
            if (fn ~ /^0x/) { sub(/^0x0*/, "0x", fn); sub(/\.so.*$/, "", object); fn = object ":" fn }
            sum[fn] += own
        }
        END {
            for (f in sum) if (sum[f] > best) { best = sum[f]; name = f }
            printf "%s (%.0f%%)", name, 100 * best / t
        }'
}

# Arithmetic on the counts.
calc() {
    awk "BEGIN { print $1 }"
}

dumps=$(ls -v "$out"/cg.out.*)
startup=$(echo "$dumps" | head -n 1)
startup_total=$(total "$startup")
# The builders' share: a cold build of both, the start-up's calls, counted alone.
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/tables.out" \
    --toggle-collect='build_tunnel_tables(int, int)' --toggle-collect='build_wide_tunnel_tables(int, int)' \
    "$build/frame_budget" --tables-ms >/dev/null 2>"$out/valgrind.log" ||
    { cat "$out/valgrind.log" >&2; exit 1; }
builders=$(total "$out/tables.out")
printf 'start-up: %d instructions, %d (%.0f%%) of them in the tunnel table builders\n\n' \
    "$startup_total" "$builders" "$(calc "100 * $builders / $startup_total")"

printf '%-16s %14s %9s  %s\n' "window" "instructions" "budget" "heaviest function (own instructions)"
for dump in $dumps; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    case $name in start-up | rand-floor) continue ;; esac
    t=$(total "$dump")
    eval "total_$(echo "$name" | tr -c 'a-z\n' '_')=$t"
    printf '%-16s %14d %8.1f%%  %s\n' "$name" "$t" "$(calc "100 * $t / 3300000")" "$(heaviest "$dump")"
    case $name in
    fixed-tunnel) tunnel=$(inclusive "$dump" draw_tunnel) ;;
    roaming-tunnel) roaming=$(inclusive "$dump" draw_roaming_tunnel) ;;
    esac
done

floor_dump=$(echo "$dumps" | tail -n 1)
floor=$(total "$floor_dump")
rand_alone=$(inclusive "$floor_dump" rand)
echo
printf 'draw_tunnel:         %8d instructions, %.2f per pixel\n' "$tunnel" "$(calc "$tunnel / 76800")"
printf 'draw_roaming_tunnel: %8d instructions, %.2f per pixel\n' "$roaming" "$(calc "$roaming / 76800")"
# shellcheck disable=SC2154  # set by the eval above
printf 'melt frame: %.2f x the 76,800 bare calls of rand (%d instructions; %.2f x rand alone, %d)\n' \
    "$(calc "$total_melt / $floor")" "$floor" "$(calc "$total_melt / $rand_alone")" "$rand_alone"

if [ $wall = yes ]; then
    cmake --build "$build" --target vorelund2x startup_time first_frame >/dev/null
    runs=9
    median=$("$build/tools/startup_time/startup_time" "$build/vorelund2x" \
        "$build/tools/startup_time/libfirst_frame.so" "$build/data" $runs | sed -n 's/^median[^:]*: //p')
    tables=$(for i in $(seq $runs); do "$build/frame_budget" --tables-ms; done | sort -n | sed -n "$(((runs + 1) / 2))p")
    echo
    echo "start-up wall time, process start to first presented frame: $median (median)"
    echo "cold build of the tunnel tables alone: $tables ms (median of $runs runs)"
fi
