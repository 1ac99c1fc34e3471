// A qemu TCG plugin (qemu-user 7.2, plugin API version 1) that counts the
// cycles of the console's processor class: an ARM926EJ-S core with 16 KB
// instruction and data caches and a write buffer in front of SDRAM. It sees
// every executed block (instruction fetches) and every load and store of the
// program's main thread. Each instruction is classed when its block is
// translated and costs the core's own cycles (its issue cycles and the
// interlocks on the results of the instructions before it in the block); the
// loads and stores then go through a model of the caches, the write buffer
// and the memory, whose stalls come on top. For each part between a call of
// measure_begins and one of measure_ends it prints the instructions, the
// core's cycles, the cycles under two sets of memory timings (nominal and
// pessimistic), the misses and the bytes moved to and from memory.
// docs/performance.md describes the model and where its figures come from.
//
// Options (qemu-arm -plugin libcycles.so,OPTION=VALUE,...):
//   out=FILE   where the counts go (default: standard error)
//   ways=N     associativity of both caches: 4 (ARM926EJ-S, the default) or
//              any power of two up to 512, e.g. 64 as on the ARM920T
//
// A call of measure_uncached(first, last), which loads the bytes at first
// and at last, marks [first, last] as uncached memory: the display's frame
// buffer, which the kernel maps uncached (nominal: bufferable writes through
// the write buffer; pessimistic: unbuffered, each write stalls the core).
//
// This file is the plugin's entry: qemu's registration and its callbacks at
// translation and execution. core_timing.cpp holds the core's timings,
// memory_model.cpp the caches, the write buffer and the memory,
// cycles_report.h the output.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_timing.h"
#include "cycles_report.h"
#include "memory_model.h"
#include "qemu_plugin_api.h"

const int qemu_plugin_version = 1;

namespace {

// ---- what the plugin keeps per translated block and instruction ----

struct block_info {
    uint64_t start;        // address of its first instruction
    uint64_t fall_through; // address after its last one
    uint32_t instructions;
    block_timing timing;   // its cycles on the core
    uint32_t first_line;   // instruction-cache lines the block spans
    uint32_t last_line;
    uint32_t key;          // index into the report's keys: where its counts go
    uint8_t marker;        // 1: measure_begins, 2: measure_ends, 3: measure_uncached
};

struct insn_info {
    uint32_t index;        // position in its block
    uint32_t start;        // core cycle of its block at which it starts
    uint8_t marker;
};

// ---- the state of the main thread ----

const block_info* current_block = nullptr;
uint64_t block_serial = 0;     // counts executed blocks: tells instructions apart
// Per instruction index of the current block: the block_serial of the
// block execution in which it last loaded or stored (blocks of any length).
std::vector<uint64_t> accessed_in;

void on_block(unsigned int vcpu, void* userdata)
{
    if (vcpu != 0)
        return;
    const auto* block = static_cast<const block_info*>(userdata);
    // The previous block is over: its core cycles and stalls move the clocks.
    // Its conditional PC write at the end was taken if this block is not the
    // one after it; its conditional loads and stores that reported no access
    // failed their condition.
    if (current_block != nullptr) {
        const block_timing& timing = current_block->timing;
        uint64_t cycles = timing.core_cycles;
        if (timing.taken_extra != 0 && block->start != current_block->fall_through)
            cycles += timing.taken_extra;
        for (const conditional_access& a : timing.conditional)
            if (a.index >= accessed_in.size() || accessed_in[a.index] != block_serial)
                cycles -= a.saving;
        advance_clocks(cycles);
        count_block(current_block->instructions, cycles, timing.thumb, current_block->key);
    }
    ++block_serial;
    if (block->marker == 1) {
        current_block = nullptr;
        advance_clocks(block->timing.core_cycles);
        begin_part();
        mark_part_start();
        return;
    }
    if (block->marker == 2) {
        if (counting)
            end_part(part_cycles());
        current_block = nullptr;
        advance_clocks(block->timing.core_cycles);
        return;
    }
    current_block = block;
    // Instruction fetches: every line the block spans.
    fetch_lines(block->first_line, block->last_line, block->key);
}

void on_memory(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata)
{
    if (vcpu != 0 || current_block == nullptr)
        return;
    const auto* insn = static_cast<const insn_info*>(userdata);
    if (insn->index >= accessed_in.size())
        accessed_in.resize(insn->index + 1, 0);
    accessed_in[insn->index] = block_serial;
    const bool store = qemu_plugin_mem_is_store(info);
    const uint32_t bytes = 1u << qemu_plugin_mem_size_shift(info);
    if (insn->marker == 3) {
        // measure_uncached: its first load names the range's first byte, its
        // second the last.
        if (!store)
            mark_uncached(vaddr);
        return;
    }
    access_memory(vaddr, bytes, store, insn->start, block_serial, insn->index, current_block->key);
}

uint8_t marker_of(const char* symbol)
{
    if (symbol == nullptr)
        return 0;
    if (std::strstr(symbol, "measure_begins") != nullptr)
        return 1;
    if (std::strstr(symbol, "measure_ends") != nullptr)
        return 2;
    if (std::strstr(symbol, "measure_uncached") != nullptr)
        return 3;
    return 0;
}

void on_translation(qemu_plugin_id_t, struct qemu_plugin_tb* tb)
{
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0)
        return;
    // Kept for the whole run: qemu may run a translated block at any time.
    auto* block = new block_info{};
    block->instructions = static_cast<uint32_t>(n);
    const uint64_t start = qemu_plugin_tb_vaddr(tb);
    const struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    const uint64_t end = qemu_plugin_insn_vaddr(last) + qemu_plugin_insn_size(last);
    block->start = start;
    block->fall_through = end;
    block->first_line = static_cast<uint32_t>(start >> line_shift);
    block->last_line = static_cast<uint32_t>((end - 1) >> line_shift);
    const char* symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    block->marker = marker_of(symbol);
    char name[32];
    std::snprintf(name, sizeof name, "pc:%08llx", static_cast<unsigned long long>(start));
    block->key = key_of(symbol != nullptr ? symbol : name);
    std::vector<uint32_t> starts(n, 0);
    schedule(tb, start, block->timing, starts);
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block, QEMU_PLUGIN_CB_NO_REGS, block);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        auto* info = new insn_info{static_cast<uint32_t>(i), starts[i], block->marker};
        qemu_plugin_register_vcpu_mem_cb(insn, on_memory, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW,
                                         info);
    }
}

void on_exit(qemu_plugin_id_t, void*)
{
    close_report();
}

} // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t*, int argc, char** argv)
{
    uint32_t ways = 4;
    for (int i = 0; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strncmp(option, "out=", 4) == 0) {
            if (!open_report(option + 4)) {
                std::fprintf(stderr, "cycles plugin: cannot write %s\n", option + 4);
                return -1;
            }
        } else if (std::strncmp(option, "ways=", 5) == 0) {
            ways = static_cast<uint32_t>(std::strtoul(option + 5, nullptr, 10));
            if (ways == 0 || (ways & (ways - 1)) != 0 || ways > cache_bytes / line_bytes) {
                std::fprintf(stderr, "cycles plugin: ways must be a power of two up to 512\n");
                return -1;
            }
        } else {
            std::fprintf(stderr, "cycles plugin: unknown option %s\n", option);
            return -1;
        }
    }
    make_caches(ways);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, on_exit, nullptr);
    return 0;
}
