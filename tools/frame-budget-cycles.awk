# Prints the cycle report of frame-budget.sh from lines "NAME part N
# instructions I cycles NOMINAL PESSIMISTIC read-misses R write-misses W
# instruction-misses F bytes-in B bytes-out O uncached-reads U
# uncached-writes V" (the cycle plugin's counts, each prefixed with the
# part's name). Read misses are the data reads that went to memory (line
# fills and uncached reads), write misses the stores that did (misses and
# uncached writes); the bytes include the instruction-cache fills. The audio
# part (seconds of music decoded: -v seconds=S) is shared out per 1/60 s and
# added to every window as its audio line.
{ name = $1; n[name] = $5; c1[name] = $7; c2[name] = $8; rm[name] = $10 + $20; wm[name] = $12 + $22
  bin[name] = $16; bout[name] = $18; order[++count] = name }
function row(label, part, i, a, b, r, w, bi, bo) {
    printf "%-16s %-6s %9d %10d %8.1f%% %12d %8.1f%% %8d %8d %9.1f %9.1f%s\n", label, part, i, a,
        100 * a / 3300000, b, 100 * b / 3300000, r, w, bi / 1024, bo / 1024, flag
}
END {
    share = seconds > 0 ? 1 / (seconds * 60) : 0
    ai = n["audio"] * share; a1 = c1["audio"] * share; a2 = c2["audio"] * share
    ar = rm["audio"] * share; aw = wm["audio"] * share; abi = bin["audio"] * share; abo = bout["audio"] * share
    printf "start-up: %d instructions, %d cycles nominal, %d pessimistic; %d read misses, %d write misses,\n",
        n["start-up"], c1["start-up"], c2["start-up"], rm["start-up"], wm["start-up"]
    printf "          %.0f KB in, %.0f KB out\n\n", bin["start-up"] / 1024, bout["start-up"] / 1024
    printf "%-16s %-6s %9s %10s %9s %12s %9s %8s %8s %9s %9s\n", "window", "part", "instr.", "nominal",
        "budget", "pessimistic", "budget", "r.miss", "w.miss", "KB in", "KB out"
    for (k = 1; k <= count; k++) {
        p = order[k]
        if (p == "start-up" || p == "audio" || p == "rand-floor" || p ~ /^draw_/) continue
        flag = ""
        row(p, "main", n[p], c1[p], c2[p], rm[p], wm[p], bin[p], bout[p])
        if (share > 0) row("", "audio", ai, a1, a2, ar, aw, abi, abo)
        w1 = c1[p] + a1; w2 = c2[p] + a2
        flag = (w1 > 1650000 ? "  OVER 1.65 M nominal" : "") (w2 > 3300000 ? "  OVER 3.3 M pessimistic" : "")
        row("", "whole", n[p] + ai, w1, w2, rm[p] + ar, wm[p] + aw, bin[p] + abi, bout[p] + abo)
    }
    print ""
    for (k = 1; k <= count; k++) {
        p = order[k]
        if (p !~ /^draw_/) continue
        printf "%-20s %8d instructions (%.2f per pixel), %8d cycles nominal (%.2f per pixel), %8d pessimistic\n",
            p ":", n[p], n[p] / 76800, c1[p], c1[p] / 76800, c2[p]
    }
}
