#!/bin/sh
# Frame-budget report: instructions of one frame in every window of the
# timeline (clear, scene, blits and present), and of start-up, counted by
# callgrind, against the console's budget of 3.3 million instructions per
# frame (200 MHz, 60 frames a second); then the start-up's wall time.
# With --arm, the same frames counted in ARM instructions: the armel build
# runs under qemu-arm on an ARM926EJ-S, whose log of executed code is counted
# between the program's marker calls around each frame (a few minutes), and
# the music's decoding per frame is added to each of them. Then the same parts
# in cycles, from the console's cache, write-buffer and memory model
# (console/cycles) with the core's own instruction timings and its nominal and
# pessimistic memory timings.
# Usage: console/cycles/frame-budget.sh [BUILD_DIR] [--arm ARM_BUILD_DIR] [--no-wall]
#        (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build
arm_build=""
wall=yes
while [ $# -gt 0 ]; do
    case $1 in
    --no-wall) wall=no ;;
    --arm)
        arm_build=$(cd "$2" && pwd)
        shift
        ;;
    *) build=$1 ;;
    esac
    shift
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
printf 'start-up: %d instructions, %d in the tunnel table builders, %d the rest\n\n' \
    "$startup_total" "$builders" "$((startup_total - builders))"

printf '%-16s %14s %9s  %s\n' "window" "instructions" "budget" "heaviest function (own instructions)"
for dump in $dumps; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    case $name in start-up | rand-floor) continue ;; esac
    t=$(total "$dump")
    eval "total_$(echo "$name" | tr -c 'a-z\n' '_')=$t"
    echo "$name $t" >>"$out/x86.totals"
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

if [ -n "$arm_build" ]; then
    cmake --build "$arm_build" --target frame_budget cycles_plugin >/dev/null
    dev=${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}
    data=$(sed -n 's/^VORELUND_HOST_DATA_DIR:PATH=//p' "$arm_build/CMakeCache.txt")
    marker() {
        arm-linux-gnueabi-nm "$arm_build/frame_budget" | awk -v m="$1" '$3 ~ m { print $3; exit }'
    }
    # qemu writes its log into a pipe that the counter reads: nothing of
    # the start-up's hundreds of millions of instructions lands on disk.
    mkfifo "$out/qemu.log"
    awk -v begin="$(marker measure_begins)" -v end="$(marker measure_ends)" \
        -f "$top/console/cycles/frame-budget-arm.awk" "$out/qemu.log" >"$out/arm.counts" &
    counter=$!
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy qemu-arm -cpu arm926 -L "$dev" \
        -d in_asm,exec,nochain -D "$out/qemu.log" "$arm_build/frame_budget" "$data" >"$out/arm.out" 2>/dev/null
    wait $counter
    # The builders alone: the cold build of --tables-ms, between its markers.
    mkfifo "$out/qemu-tables.log"
    awk -v begin="$(marker measure_begins)" -v end="$(marker measure_ends)" \
        -f "$top/console/cycles/frame-budget-arm.awk" "$out/qemu-tables.log" >"$out/arm-tables.counts" &
    counter=$!
    qemu-arm -cpu arm926 -L "$dev" -d in_asm,exec,nochain -D "$out/qemu-tables.log" \
        "$arm_build/frame_budget" --tables-ms >/dev/null 2>&1
    wait $counter
    arm_tables=$(awk '$1 == "part" && $2 == 1 { print $3 }' "$out/arm-tables.counts")

    # Names for code in the shared libraries: their dynamic symbols, placed
    # where the program found each library loaded.
    sed -n 's/^object //p' "$out/arm.out" | while read -r path base; do
        case $path in
        -) file=$arm_build/frame_budget nm_all="" ;;
        "$dev"/*) file=$path nm_all=-D ;;
        *) file=$dev$path nm_all=-D ;;
        esac
        lib=$(basename "$file" | sed 's/\.so.*//')
        # shellcheck disable=SC2086  # no option for the program: all its symbols
        arm-linux-gnueabi-nm $nm_all -S --defined-only "$file" 2>/dev/null |
            awk -v base="$base" -v lib="$lib" 'function hex(s, i, v) { v = 0; s = tolower(s); sub(/^0x/, "", s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
                { sub(/@.*/, "", $NF) }
                NF == 4 { printf "%d %d %s %s\n", hex(base) + hex($1), hex($2), $4, lib }
                NF == 3 && $2 ~ /^[TtWi]$/ { printf "%d 0 %s %s\n", hex(base) + hex($1), $3, lib }'
        printf '%d 0 %s: %s\n' "$(($base))" "$lib" "$lib"
    done | sort -n >"$out/arm.symbols"

    # One line per part: name, instructions, soft-float share, heaviest function.
    sed -n 's/^measured \([^:]*\).*/\1/p' "$out/arm.out" >"$out/arm.names"
    awk '
        function hex(s, i, v) { v = 0; s = tolower(s); sub(/^0x/, "", s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
        FILENAME == ARGV[1] { n++; sa[n] = $1; ss[n] = $2; sn[n] = $3; if ($4 == "libm") in_libm[$3]; next }
        FILENAME == ARGV[2] { parts++; name[parts] = $1; next }
        $1 == "part" { total[$2] = $3; next }
        $1 == "own" {
            k = $3
            if (k ~ /^pc:/) {
                pc = hex(substr(k, 4)); k = "?"
                for (i = n; i >= 1; i--) if (sa[i] <= pc) {
                    if (sn[i] ~ /:$/) { k = sn[i] "?"; break }
                    # (no size: hand-written code, taken to run up to the next symbol)
                    if (ss[i] == 0 || pc < sa[i] + ss[i]) { k = sn[i]; break }
                    # inside a library between named functions: keep looking
                    # down for the library itself
                    for (; i >= 1 && sn[i] !~ /:$/; i--) ;
                    if (i >= 1) k = sn[i] "?"
                    break
                }
            }
            own[$2, k] += $4
            keys[$2] = keys[$2] SUBSEP k
            # The soft-float arithmetic: the helpers of libgcc, and libm.
            if (k ~ /^__aeabi_(c?[df]r?(add|sub|rsub|mul|div|neg|cmp[a-z]*)|u?[dfil]2u?[dfil][a-z]*)$/ ||
                k ~ /^__(add|sub|mul|div|neg|fix|fixuns|float|floatun|extend|trunc|eq|ne|lt|le|gt|ge|un|cmp)[a-z]*[sdt]f[0-9]?$/ ||
                k ~ /^libm:/ || (k in in_libm))
                soft[$2] += $4
        }
        END {
            for (p = 1; p <= parts; p++) {
                best = 0; bname = ""
                m = split(keys[p], ks, SUBSEP)
                for (j = 2; j <= m; j++) if (own[p, ks[j]] > best) { best = own[p, ks[j]]; bname = ks[j] }
                printf "%s %d %d %s %.0f\n", name[p], total[p], soft[p], bname, 100 * best / total[p]
            }
        }' "$out/arm.symbols" "$out/arm.names" "$out/arm.counts" >"$out/arm.table"

    arm_part() { awk -v n="$1" '$1 == n { print $2 }' "$out/arm.table"; }
    # The audio thread decodes the music on the same processor: its
    # instructions per 1/60 s of music (builds with the integer decoder).
    audio_seconds=$(sed -n 's/^measured audio: \([0-9.]*\) seconds.*/\1/p' "$out/arm.out")
    audio=0
    [ -z "$audio_seconds" ] || audio=$(calc "int($(arm_part audio) / ($audio_seconds * 60) + 0.5)")
    echo
    echo "ARM (armel build under qemu-arm -cpu arm926); main: the program's thread, audio: the"
    echo "music's decoding per frame, whole: both, against the console's 3.3 M instructions a frame:"
    arm_startup=$(arm_part start-up)
    printf 'start-up: %d ARM instructions, %d in the tunnel table builders, %d the rest\n\n' \
        "$arm_startup" "$arm_tables" "$((arm_startup - arm_tables))"
    printf '%-16s %10s %9s %10s %8s %12s %11s  %s\n' "window" "main" "audio" "whole" "budget" "x86-64" \
        "soft float" "heaviest function of main (own instructions)"
    while read -r name t soft heavy share; do
        case $name in start-up | draw_tunnel | draw_roaming_tunnel | rand-floor | audio) continue ;; esac
        x86=$(awk -v n="$name" '$1 == n { print $2 }' "$out/x86.totals")
        whole=$((t + audio))
        flag=""
        [ "$whole" -le 1650000 ] || flag="  OVER 1.65 M"
        printf '%-16s %10d %9d %10d %7.1f%% %12d %10.1f%%  %s (%s%%)%s\n' "$name" "$t" "$audio" "$whole" \
            "$(calc "100 * $whole / 3300000")" "$x86" "$(calc "100 * $soft / $t")" \
            "$(echo "$heavy" | c++filt | sed 's/(anonymous namespace):://g; s/(.*//')" "$share" "$flag"
    done <"$out/arm.table"
    echo
    if [ -n "$audio_seconds" ]; then
        printf 'audio: %d ARM instructions for %s s of music: %d per 1/60 s (%.1f%% of the frame), %.1f M per second\n' \
            "$(arm_part audio)" "$audio_seconds" "$audio" "$(calc "100 * $audio / 3300000")" \
            "$(calc "$(arm_part audio) / $audio_seconds / 1e6")"
    else
        echo "audio: not measured (the ARM build plays its music through SDL_mixer)"
    fi
    printf 'draw_tunnel:         %8d ARM instructions, %.2f per pixel\n' "$(arm_part draw_tunnel)" "$(calc "$(arm_part draw_tunnel) / 76800")"
    printf 'draw_roaming_tunnel: %8d ARM instructions, %.2f per pixel\n' "$(arm_part draw_roaming_tunnel)" "$(calc "$(arm_part draw_roaming_tunnel) / 76800")"
    printf 'melt frame: %.2f x the 76,800 bare calls of rand (%d ARM instructions)\n' \
        "$(calc "$(arm_part melt) / $(arm_part rand-floor)")" "$(arm_part rand-floor)"

    # Cycles: the same run under the cycle plugin, which models the caches,
    # the write buffer and the memory and counts the same parts.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy qemu-arm -cpu arm926 -L "$dev" \
        -plugin "$arm_build/libcycles.so,out=$out/cycles.counts" \
        "$arm_build/frame_budget" "$data" >"$out/cycles.out" 2>/dev/null
    echo
    echo "Cycles on the console's model (docs/performance.md): the ARM926EJ-S core's own timings"
    echo "(instr.: one cycle each; core+: the cycles beyond, multi-cycle instructions, taken branches"
    echo "and interlocks) plus the memory's stalls (16 KB 4-way caches, the write buffer, the memory;"
    echo "memory: nominal timings), nominal and pessimistic; misses and bytes moved per frame; audio"
    echo "per 1/60 s of music; against 3.3 M a frame:"
    grep '^part ' "$out/cycles.counts" | paste -d ' ' "$out/arm.names" - >"$out/cycles.table"
    awk -v seconds="${audio_seconds:-0}" -f "$top/console/cycles/frame-budget-cycles.awk" "$out/cycles.table"
    # Where each window's cycles go: the functions with the most cycles
    # beyond one an instruction, and the most memory stalls (nominal).
    echo
    echo "Per window, the functions with the most core cycles beyond one an instruction (core+) and"
    echo "the most memory stalls, nominal (memory):"
    awk 'FILENAME == ARGV[1] { name[++n] = $1; next }
        ($1 == "core" || $1 == "stall") && seen[$1, $2]++ < 3 {
            w = name[$2]
            if (w == "start-up" || w == "rand-floor" || w ~ /^draw_/) next
            line[$2] = line[$2] sprintf("  %s %s %d", $1 == "core" ? "core+" : "memory", $3, $4)
        }
        END { for (i = 1; i <= n; i++) if (i in line) printf "%-16s%s\n", name[i], line[i] }' \
        "$out/arm.names" "$out/cycles.counts" | c++filt | sed 's/(anonymous namespace):://g; s/([^()]*)//g'
    # The program and its libraries are ARM code: the core's timings are those
    # of ARM instructions, and the plugin counts any Thumb instruction it meets.
    # Nor has ARMv5 unaligned loads and stores: on the console each is a trap.
    count_of() { awk -v k="$1" '$1 == "part" { for (i = 2; i < NF; i++) if ($i == k) t += $(i + 1) } END { print t + 0 }' "$out/cycles.counts"; }
    thumb=$(count_of thumb)
    unaligned=$(count_of unaligned)
    echo
    if [ "$thumb" -ne 0 ]; then
        echo "Thumb instructions executed: $thumb; the timings are the ARM ones" >&2
        exit 1
    fi
    echo "Thumb instructions executed in all the parts: 0 (ARM code only)"
    if [ "$unaligned" -ne 0 ]; then
        echo "unaligned word and halfword accesses in the parts: $unaligned (alignment traps on the console)" >&2
        exit 1
    fi
    echo "unaligned word and halfword accesses in all the parts: 0"
fi

if [ $wall = yes ]; then
    cmake --build "$build" --target vorelund2x startup_time first_frame >/dev/null
    runs=9
    median=$("$build/console/cycles/startup_time/startup_time" "$build/vorelund2x" \
        "$build/console/cycles/startup_time/libfirst_frame.so" "$build/data" $runs | sed -n 's/^median[^:]*: //p')
    tables=$(for i in $(seq $runs); do "$build/frame_budget" --tables-ms; done | sort -n | sed -n "$(((runs + 1) / 2))p")
    echo
    echo "start-up wall time, process start to first presented frame: $median (median)"
    echo "cold build of the tunnel tables alone: $tables ms (median of $runs runs)"
fi
