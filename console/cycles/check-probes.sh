#!/bin/sh
# Runs the probes (probes.S) under qemu-arm with the cycle plugin, with 4-way
# caches (ARM926EJ-S) and with 64-way ones (ARM920T), and compares every count
# with the figures below, worked out by hand from the core's instruction
# timings and the memory model's parameters, and the unaligned word and
# halfword accesses each part made. Parts 12 and 13 differ between the two;
# everything else is the same for both.
# Usage: console/cycles/check-probes.sh PLUGIN PROBES [ARMEL_ROOT]
set -eu
plugin=$1
probes=$2
root=${3:-${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The core (ARM9EJ-S TRM, ARM DDI 0222B, chapter 8; core_timing.cpp lists
# what it uses, each rule with its row of Table 8.2): data processing 1
# cycle, 2 shifted by a register, into the PC 3 (ADD, SUB, RSB, ADC, SBC of
# an unshifted operand) or 4 (MOV and the other logical ones, or any
# shifted operand); LDR, STR 1, 2 with a shifted register offset; a word
# used by the next instruction waits 1, a byte or halfword 2 (1 for the one
# after); LDR into the PC 5; a taken branch 3, one not taken 1; LDM/STM n
# cycles (2 for one register), the last register one late; MUL 2 with its
# result one late, MULS 4, SMULL 3, SMULBB 1 with its result one late, a
# multiply's result forwarded to the next accumulator; SWP 2; a load or
# store that fails its condition 1; BL 3 (each part ends with one).
# Memory (nominal / pessimistic): line fill F = 24 / 34 cycles; a write entry
# drains in 6 / 18 cycles plus 2 per further word of a burst (8 words: 20 /
# 32); an uncached read 10 / 20; uncached writes buffered / unbuffered; a
# write buffer of 4 entries and 16 words; a dirty line written back after the
# fill that replaced it, ahead of the next fill. Each part's code misses the
# instruction cache once per line it spans (F each, memory idle), except
# part 3, which runs the code of part 2 again.
#
# 1. Sequential read of 64 KB: 16,384 x (ldr, subs, bne) + bl = 49,153
#    instructions, core 16,384 x 3 + 16,383 x 2 (taken) + 3 = 81,921;
#    2,048 lines missed with the memory idle: 81,921 + 2,049 F = 131,097 /
#    151,587.
# 2. Column-wise write of 320x240 halfwords, never read so never cached:
#    320 x (1 + 240 x 3 + 3) + 1 = 231,681 instructions; core 320 x (1 +
#    240 x 5 - 2 + 5) - 2 + 3 = 385,281. A store every 5 cycles, drained one
#    in 6 / 18: the memory is busy from the first store (one cycle after the
#    fill) to the last drain: F + 1 + 76,800 x 6 / 18 = 460,825 / 1,382,435.
# 3. The same into uncached memory, code cached: nominal 1 + 460,800 =
#    460,801; pessimistic, every store waits 18 for its own write: 385,281 +
#    76,800 x 18 = 1,767,681.
# 4. 16 passes of read, increment and write over 4 KB: 16,384 x 6 + 1 =
#    98,305 instructions; core per pass ldr 1, add 1 after waiting 1, str,
#    bic, subs 1 each, bne 3 (1 the last): 16,384 x 9 - 2 + 3 = 147,457;
#    the first pass misses 128 lines, the stores hit: 147,457 + 129 F =
#    150,553 / 151,843, nothing written to memory.
# 5. Row-wise write of the surface in bursts of 8 words: 4,800 x 3 + 1 =
#    14,401 instructions, core 4,800 x (8 + 1 + 3) - 2 + 3 = 57,601; the
#    memory busy from the first store (right after the fill) for 4,800
#    entries of 20 / 32 cycles: F + 96,000 = 96,024 / F + 153,600 = 153,634.
# 6. Taken branches, 1,000 x (subs, bne) + bl = 2,001 instructions; core
#    1,000 x 4 - 2 + 3 = 4,001; + F = 4,025 / 4,035.
# 7. Load-use, 100 x 9 + 1 = 901 instructions; per pass ldr 1 + 1 (used
#    next), add 1, ldrb 1 + 2 (used next), add 1, ldrh 1, mov 1, then 1
#    (used by the one after), add 1, subs 1, bne 3: 15; core 100 x 15 - 2 +
#    3 = 1,501; two code lines and the data line: + 3 F = 1,573 / 1,603.
# 8. Writes to the PC, 100 x 6 + 1 = 601 instructions; per pass ldr pc 5,
#    add pc 3, mov pc 4, add pc of a shifted register 4, subs 1, bne 3: 20;
#    core 100 x 20 - 2 + 3 = 2,001; the code line and the word's line: + 2 F
#    = 2,049 / 2,069.
# 9. Multiplies, 100 x 9 + 1 = 901 instructions; per pass mul 2, add 1 + 1
#    (result one late), smull 3, mla 2 after waiting 1 (the accumulator
#    comes forwarded one cycle before the other uses), muls 4, smulbb 1, add
#    1 + 1 (smulbb's result), subs 1, bne 3: 20; core 2,001; two code lines:
#    + 2 F = 2,049 / 2,069.
# 10. Load and store multiples, 100 x 9 + 1 = 901 instructions; per pass
#    ldm of 1, 4 and 8 registers 2 + 4 + 8, add 1 + 1 (the eighth register
#    one late), stm of 1, 4 and 8 registers 2 + 4 + 8, subs 1, bne 3: 34;
#    core 3,401; two code lines and the data line, the stores hit: + 3 F =
#    3,473 / 3,503.
# 11. 100 x 8 + 1 = 801 instructions; per pass add shifted by a register 2,
#    ldr with a shifted offset 2, str of its result with a shifted offset
#    1 + 2 (the word one late), swp 2, cmp 1, ldmeq failing 1, subs 1, bne
#    3: 15; core 1,501; two code lines and the data line: + 3 F = 1,573 /
#    1,603.
# 12. Seven loads X0 X1 X2 X3 X0 X4 X0 of lines 16 KB apart, one set, after
#    the caches were flushed (only clean lines): 8 instructions, core 7 + 3
#    = 10. Four ways, round robin: X0 to X3 miss and fill the four ways, X0
#    hits, X4 replaces X0 (the way after X3's), X0 misses: 6 misses, + 7 F
#    = 178 / 248. Sixty-four ways: X0 to X4 miss, X0 hits twice: 5 misses,
#    + 6 F = 154 / 214. (Direct-mapped, all seven would miss; LRU would keep
#    X0 and replace X1: 5 misses with four ways.)
# 13. A dirty line written back, after a flush: X0 read (miss) and stored to
#    in both halves (hits; the first store waits 1 for the load), X1 to X4
#    of its set read (misses), then Y of another set (miss): 9 instructions,
#    core 12; two code lines and six data lines: 8 F. Four ways: X4 replaces
#    X0, whose 8 dirty words (20 / 32 cycles) go to memory right after X4's
#    fill, and Y's fill, one cycle after X4's, waits for them: + 19 / 31,
#    12 + 8 F + 19 = 223, 12 + 8 F + 31 = 315, 32 bytes out. Sixty-four
#    ways: X0 stays: 12 + 8 F = 204 / 284, nothing out.
# 14. Five single stores to five lines not in the cache, then 32 x (subs,
#    bne): 5 + 64 + 1 = 70 instructions, core 5 + 32 x 4 - 2 + 3 = 134. The
#    buffer takes four entries (drained at 6, 12, 18, 24 / 18, 36, 54, 72
#    cycles after the first store); the fifth store, 4 cycles after the
#    first, waits for the first entry: 2 / 14 cycles. The memory is done
#    long before the loop: F + 134 + 2 = 160, F + 134 + 14 = 182.
# 15. Three stores of 8 registers to three lines not in the cache, then 32 x
#    (subs, bne): 3 + 64 + 1 = 68 instructions, core 3 x 8 + 126 + 3 = 153.
#    The first two fill the buffer's 16 words (drained 20 / 32 and 40 / 64
#    cycles after the first); the third, 16 cycles after the first, waits
#    for the first entry: 4 / 16 cycles. F + 153 + 4 = 181, F + 153 + 16 =
#    203.
# 16. 64 words read one by one from uncached memory: 64 x 3 + 1 = 193
#    instructions, core 64 x 5 - 2 + 3 = 321, each read 10 / 20 with the
#    memory idle: F + 321 + 640 = 985, F + 321 + 1,280 = 1,635.
# 17. One block of 66 no-ops, an LDMEQ of 8 registers that fails (the 67th
#    instruction) and an LDMNE of 4 that executes (the 68th), after a flush:
#    69 instructions, core 66 + 1 + 4 + 3 = 74 (the LDMEQ at full cost would
#    make 81, the LDMNE taken as failed 71); nine code lines and the LDMNE's
#    data line: + 10 F = 314 / 414.
# 18. After a flush, nine loads and stores at one line not in the cache:
#    words at offsets 0, 1, 2, 3, halfwords at 1, 2, a byte at 3, a word
#    stored at 6, a halfword at 5, no result used: 10 instructions, core 9 +
#    3 = 12; two code lines and the data line (the stores hit it): + 3 F =
#    84 / 114. Unaligned: the words at 1, 2, 3, the halfword at 1, the word
#    stored at 6 and the halfword at 5: 6.
common_head="part 1 instructions 49153 cycles 131097 151587 read-misses 2048 write-misses 0 instruction-misses 1 bytes-in 65568 bytes-out 0 uncached-reads 0 uncached-writes 0 core 81921 thumb 0 unaligned 0
part 2 instructions 231681 cycles 460825 1382435 read-misses 0 write-misses 76800 instruction-misses 1 bytes-in 32 bytes-out 153600 uncached-reads 0 uncached-writes 0 core 385281 thumb 0 unaligned 0
part 3 instructions 231681 cycles 460801 1767681 read-misses 0 write-misses 0 instruction-misses 0 bytes-in 0 bytes-out 153600 uncached-reads 0 uncached-writes 76800 core 385281 thumb 0 unaligned 0
part 4 instructions 98305 cycles 150553 151843 read-misses 128 write-misses 0 instruction-misses 1 bytes-in 4128 bytes-out 0 uncached-reads 0 uncached-writes 0 core 147457 thumb 0 unaligned 0
part 5 instructions 14401 cycles 96024 153634 read-misses 0 write-misses 38400 instruction-misses 1 bytes-in 32 bytes-out 153600 uncached-reads 0 uncached-writes 0 core 57601 thumb 0 unaligned 0
part 6 instructions 2001 cycles 4025 4035 read-misses 0 write-misses 0 instruction-misses 1 bytes-in 32 bytes-out 0 uncached-reads 0 uncached-writes 0 core 4001 thumb 0 unaligned 0
part 7 instructions 901 cycles 1573 1603 read-misses 1 write-misses 0 instruction-misses 2 bytes-in 96 bytes-out 0 uncached-reads 0 uncached-writes 0 core 1501 thumb 0 unaligned 0
part 8 instructions 601 cycles 2049 2069 read-misses 1 write-misses 0 instruction-misses 1 bytes-in 64 bytes-out 0 uncached-reads 0 uncached-writes 0 core 2001 thumb 0 unaligned 0
part 9 instructions 901 cycles 2049 2069 read-misses 0 write-misses 0 instruction-misses 2 bytes-in 64 bytes-out 0 uncached-reads 0 uncached-writes 0 core 2001 thumb 0 unaligned 0
part 10 instructions 901 cycles 3473 3503 read-misses 1 write-misses 0 instruction-misses 2 bytes-in 96 bytes-out 0 uncached-reads 0 uncached-writes 0 core 3401 thumb 0 unaligned 0
part 11 instructions 801 cycles 1573 1603 read-misses 1 write-misses 0 instruction-misses 2 bytes-in 96 bytes-out 0 uncached-reads 0 uncached-writes 0 core 1501 thumb 0 unaligned 0"
ways4="part 12 instructions 8 cycles 178 248 read-misses 6 write-misses 0 instruction-misses 1 bytes-in 224 bytes-out 0 uncached-reads 0 uncached-writes 0 core 10 thumb 0 unaligned 0
part 13 instructions 9 cycles 223 315 read-misses 6 write-misses 0 instruction-misses 2 bytes-in 256 bytes-out 32 uncached-reads 0 uncached-writes 0 core 12 thumb 0 unaligned 0"
ways64="part 12 instructions 8 cycles 154 214 read-misses 5 write-misses 0 instruction-misses 1 bytes-in 192 bytes-out 0 uncached-reads 0 uncached-writes 0 core 10 thumb 0 unaligned 0
part 13 instructions 9 cycles 204 284 read-misses 6 write-misses 0 instruction-misses 2 bytes-in 256 bytes-out 0 uncached-reads 0 uncached-writes 0 core 12 thumb 0 unaligned 0"
common_tail="part 14 instructions 70 cycles 160 182 read-misses 0 write-misses 5 instruction-misses 1 bytes-in 32 bytes-out 20 uncached-reads 0 uncached-writes 0 core 134 thumb 0 unaligned 0
part 15 instructions 68 cycles 181 203 read-misses 0 write-misses 24 instruction-misses 1 bytes-in 32 bytes-out 96 uncached-reads 0 uncached-writes 0 core 153 thumb 0 unaligned 0
part 16 instructions 193 cycles 985 1635 read-misses 0 write-misses 0 instruction-misses 1 bytes-in 288 bytes-out 0 uncached-reads 64 uncached-writes 0 core 321 thumb 0 unaligned 0
part 17 instructions 69 cycles 314 414 read-misses 1 write-misses 0 instruction-misses 9 bytes-in 320 bytes-out 0 uncached-reads 0 uncached-writes 0 core 74 thumb 0 unaligned 0
part 18 instructions 10 cycles 84 114 read-misses 1 write-misses 0 instruction-misses 2 bytes-in 96 bytes-out 0 uncached-reads 0 uncached-writes 0 core 12 thumb 0 unaligned 6"

status=0
for ways in 4 64; do
    if [ $ways = 4 ]; then middle=$ways4; else middle=$ways64; fi
    expected="$common_head
$middle
$common_tail"
    qemu-arm -cpu arm926 -L "$root" -plugin "$plugin,out=$out/counts,ways=$ways" "$probes"
    got=$(grep '^part ' "$out/counts")
    if [ "$got" = "$expected" ]; then
        echo "probes, $ways-way caches: as worked out by hand"
    else
        echo "probes, $ways-way caches: the plugin counted (< plugin, > by hand)" >&2
        echo "$got" >"$out/got"
        echo "$expected" >"$out/expected"
        diff "$out/got" "$out/expected" >&2 || true
        status=1
    fi
done
exit $status
