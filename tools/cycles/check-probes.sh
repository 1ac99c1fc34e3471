#!/bin/sh
# Runs the probes (probes.S) under qemu-arm with the cycle plugin, with 4-way
# caches (ARM926EJ-S) and with 64-way ones (ARM920T), and compares every count
# with the figures below, worked out by hand from the model's parameters.
# Usage: check-probes.sh PLUGIN PROBES [ARMEL_ROOT]
set -eu
plugin=$1
probes=$2
root=${3:-${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Parameters (nominal / pessimistic): line fill F = 24 / 34 cycles; a write
# entry drains in 6 / 18 cycles plus 2 per further word of a burst; uncached
# writes are buffered / unbuffered. Each part's measured code fills one
# instruction-cache line that misses once at its start (F), except part 3,
# which runs the code of part 2 again.
#
# 1. Sequential read of 64 KB: 16,384 x (ldr, subs, bne) + the call of
#    measure_ends = 49,153 instructions; 2,048 lines missed, each a fill with
#    the memory idle: 49,153 + 2,049 F = 98,329 / 118,819.
# 2. Column-wise write of 320x240 halfwords, never read so never cached:
#    320 x (1 + 240 x 3 + 3) + 1 = 231,681 instructions; 76,800 write misses.
#    The stores come every 3 cycles, the buffer drains one in 6 / 18, so the
#    memory is busy from the first store (one cycle after the fill) to the
#    last drain: F + 1 + 76,800 x 6 / 18 = 460,825 / 1,382,435.
# 3. The same into uncached memory, code already cached: nominal as above
#    without the fill, 1 + 460,800 = 460,801; pessimistic, every store waits
#    for its own write, 18 cycles: 320 x (1 + 240 x (3 + 18) + 3) + 1
#    = 1,614,081.
# 4. 16 passes of read, increment and write over 4 KB: 16,384 x 6 + 1
#    = 98,305 instructions; the first pass misses 128 lines, the stores all
#    hit: 98,305 + 129 F = 101,401 / 102,691, nothing written to memory.
# 5. Row-wise write of the surface in bursts of 8 words: 4,800 x 3 + 1
#    = 14,401 instructions; memory busy from the first store (right after
#    the fill) for 4,800 entries of 6 + 7 x 2 = 20 / 18 + 7 x 2 = 32 cycles:
#    F + 96,000 = 96,024 / F + 153,600 = 153,634.
expected="part 1 instructions 49153 cycles 98329 118819 read-misses 2048 write-misses 0 instruction-misses 1 bytes-in 65568 bytes-out 0 uncached-reads 0 uncached-writes 0
part 2 instructions 231681 cycles 460825 1382435 read-misses 0 write-misses 76800 instruction-misses 1 bytes-in 32 bytes-out 153600 uncached-reads 0 uncached-writes 0
part 3 instructions 231681 cycles 460801 1614081 read-misses 0 write-misses 0 instruction-misses 0 bytes-in 0 bytes-out 153600 uncached-reads 0 uncached-writes 76800
part 4 instructions 98305 cycles 101401 102691 read-misses 128 write-misses 0 instruction-misses 1 bytes-in 4128 bytes-out 0 uncached-reads 0 uncached-writes 0
part 5 instructions 14401 cycles 96024 153634 read-misses 0 write-misses 38400 instruction-misses 1 bytes-in 32 bytes-out 153600 uncached-reads 0 uncached-writes 0"

status=0
for ways in 4 64; do
    qemu-arm -cpu arm926 -L "$root" -plugin "$plugin,out=$out/counts,ways=$ways" "$probes"
    got=$(grep '^part ' "$out/counts")
    if [ "$got" = "$expected" ]; then
        echo "probes, $ways-way caches: as worked out by hand"
    else
        echo "probes, $ways-way caches: the plugin counted" >&2
        echo "$got" >&2
        echo "instead of" >&2
        echo "$expected" >&2
        status=1
    fi
done
exit $status
