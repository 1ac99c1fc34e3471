# Reads qemu's log of translated blocks (in_asm) and executed blocks (exec,
# nochain) and counts, for each part between a call of measure_begins and
# one of measure_ends, the instructions executed: every execution of a block
# weighs its number of instructions. Prints per part "part N TOTAL" and
# "own N KEY COUNT" lines, KEY being the function named in the log or, for
# code without a name there, "pc:" and the block address.
/^IN:/ {
    reading = 1
    name = substr($0, 5)
    n = 0
    next
}
reading && /^0x[0-9a-f]+:/ {
    if (n == 0)
        start = substr($1, 3, 8)
    n++
    next
}
reading {
    if (n > 0) {
        size[start] = n
        key[start] = name != "" ? name : "pc:" start
    }
    reading = 0
}
# Only the program's own thread (cpu 0): SDL's audio thread decodes the
# music at the same time and is no part of the frame.
/^Trace 0:/ {
    split($4, f, "/")
    pc = f[2]
    if (key[pc] == begin) {
        counting = 1
        total = 0
        delete own
        next
    }
    if (key[pc] == end) {
        counting = 0
        parts++
        printf "part %d %d\n", parts, total
        for (k in own)
            printf "own %d %s %d\n", parts, k, own[k]
        next
    }
    if (counting) {
        total += size[pc]
        own[key[pc]] += size[pc]
    }
}
