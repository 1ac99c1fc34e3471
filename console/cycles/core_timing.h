// The ARM926EJ-S core's own timings (its ARM9EJ-S integer core): each
// instruction of a translated block classed from its encoding and laid out
// on the core's cycles, interlocks included. core_timing.cpp lists the rules,
// each with its row of Table 8.2 of the ARM9EJ-S TRM.
#pragma once

#include <cstdint>
#include <vector>

#include "qemu_plugin_api.h"

// A conditional load or store inside a block, and the cycles the block takes
// less when it fails its condition (qemu then reports no access for it).
struct conditional_access {
    uint32_t index;
    uint32_t saving;
};

// A translated block's cycles on the core.
struct block_timing {
    uint32_t core_cycles;  // the core's cycles, every instruction executed and a
                           // conditional PC write at its end not taken
    uint32_t taken_extra;  // more when that conditional PC write is taken
    uint32_t thumb;        // Thumb instructions in it
    std::vector<conditional_access> conditional;
};

// Lays out the instructions of the block tb, at start_address, on the core's
// cycles: each starts when the one before it has issued and the registers it
// reads are ready. Fills in the block's cycles and each instruction's start
// (starts has one entry per instruction).
void schedule(qemu_plugin_tb* tb, uint64_t start_address, block_timing& block,
              std::vector<uint32_t>& starts);
