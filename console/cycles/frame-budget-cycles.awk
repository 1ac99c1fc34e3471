# Prints the cycle report of frame-budget.sh from lines "NAME part N
# instructions I cycles NOMINAL PESSIMISTIC read-misses R write-misses W
# instruction-misses F bytes-in B bytes-out O uncached-reads U
# uncached-writes V core C thumb T unaligned A" (the cycle plugin's counts,
# each prefixed with the part's name). The cycles split into the instructions
# (one cycle each), the core's extra cycles (C - I: multi-cycle
# instructions, taken branches, interlocks) and the memory's stalls
# (NOMINAL - C, nominal timings). Read misses are the data reads that went
# to memory (line fills and uncached reads), write misses the stores that
# did (misses and uncached writes); the bytes include the instruction-cache
# fills; unal. the word and halfword loads and stores at addresses that are
# not a multiple of their size (each an alignment trap on the console). The
# audio part (seconds of music decoded: -v seconds=S) is shared
# out per 1/60 s and added to every window as its audio line.
{ name = $1; n[name] = $5; c1[name] = $7; c2[name] = $8; rm[name] = $10 + $20; wm[name] = $12 + $22
  bin[name] = $16; bout[name] = $18; core[name] = $24; una[name] = $28; order[++count] = name }
function row(label, part, i, c, a, b, r, w, bi, bo, u) {
    printf "%-16s %-6s %9d %9d %9d %10d %7.1f%% %12d %7.1f%% %7d %7d %7.1f %7.1f %6.1f%s\n", label, part, i, c - i,
        a - c, a, 100 * a / 3300000, b, 100 * b / 3300000, r, w, bi / 1024, bo / 1024, u, flag
}
END {
    share = seconds > 0 ? 1 / (seconds * 60) : 0
    ai = n["audio"] * share; a1 = c1["audio"] * share; a2 = c2["audio"] * share; ac = core["audio"] * share
    ar = rm["audio"] * share; aw = wm["audio"] * share; abi = bin["audio"] * share; abo = bout["audio"] * share
    au = una["audio"] * share
    s = "start-up"
    printf "start-up: %d instructions, %d core cycles (%d beyond one an instruction), %d memory stalls;\n",
        n[s], core[s], core[s] - n[s], c1[s] - core[s]
    printf "          %d cycles nominal (%.3f s at 200 MHz), %d pessimistic (%.3f s);\n", c1[s], c1[s] / 2e8,
        c2[s], c2[s] / 2e8
    printf "          %d read misses, %d write misses, %.0f KB in, %.0f KB out, %d unaligned\n\n", rm[s], wm[s],
        bin[s] / 1024, bout[s] / 1024, una[s]
    printf "%-16s %-6s %9s %9s %9s %10s %8s %12s %8s %7s %7s %7s %7s %6s\n", "window", "part", "instr.", "core+",
        "memory", "nominal", "budget", "pessimistic", "budget", "r.miss", "w.miss", "KB in", "KB out", "unal."
    for (k = 1; k <= count; k++) {
        p = order[k]
        if (p == "start-up" || p == "audio" || p == "rand-floor" || p ~ /^draw_/) continue
        flag = ""
        row(p, "main", n[p], core[p], c1[p], c2[p], rm[p], wm[p], bin[p], bout[p], una[p])
        if (share > 0) row("", "audio", ai, ac, a1, a2, ar, aw, abi, abo, au)
        w1 = c1[p] + a1; w2 = c2[p] + a2
        flag = (w1 > 1650000 ? "  OVER 1.65 M nominal" : "") (w2 > 3300000 ? "  OVER 3.3 M pessimistic" : "") \
            (una[p] + au > 0 ? "  UNALIGNED" : "")
        row("", "whole", n[p] + ai, core[p] + ac, w1, w2, rm[p] + ar, wm[p] + aw, bin[p] + abi, bout[p] + abo, una[p] + au)
    }
    print ""
    if (share > 0)
        printf "audio (the sound thread) per frame: %d instructions, %d core cycles, %d cycles nominal, %d pessimistic\n",
            ai, ac, a1, a2
    for (k = 1; k <= count; k++) {
        p = order[k]
        if (p !~ /^draw_/) continue
        printf "%-20s %8d instructions (%.2f per pixel), %8d core cycles (%.2f), %8d nominal (%.2f), %8d pessimistic\n",
            p ":", n[p], n[p] / 76800, core[p], core[p] / 76800, c1[p], c1[p] / 76800, c2[p]
    }
}
