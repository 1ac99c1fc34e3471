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
// Output, one line per part, in the order of the parts:
//   part N instructions I cycles NOMINAL PESSIMISTIC read-misses R
//        write-misses W instruction-misses F bytes-in B bytes-out O
//        uncached-reads U uncached-writes V core C thumb T unaligned A
// C being the core's cycles without the memory's stalls, T the Thumb
// instructions executed (the program is ARM code: T must be 0; they are
// counted one cycle each) and A the word and halfword loads and stores at
// addresses that are not a multiple of their size (ARMv5 has no unaligned
// accesses: on the console each is an alignment trap, or a rotated word;
// they are counted, their cycles are not). Then per part the code that stalled most on
// memory (nominal), and the code whose instructions took the most cycles
// beyond one each (multi-cycle instructions, taken branches, interlocks), as
//   stall N KEY CYCLES
//   core N KEY CYCLES
// KEY being the function's name where qemu knows it, else pc:ADDRESS.
//
// The few functions and types of qemu's plugin API used here are declared
// below from the API's documentation (docs/devel/tcg-plugins.rst and the
// header's comments, qemu 7.2): Debian ships qemu without the header.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {

// ---- qemu's plugin API, version 1 (qemu 7.2) ----
typedef uint64_t qemu_plugin_id_t;
typedef uint32_t qemu_plugin_meminfo_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
struct qemu_info_t;

enum qemu_plugin_cb_flags {
    QEMU_PLUGIN_CB_NO_REGS,
    QEMU_PLUGIN_CB_R_REGS,
    QEMU_PLUGIN_CB_RW_REGS,
};

enum qemu_plugin_mem_rw {
    QEMU_PLUGIN_MEM_R = 1,
    QEMU_PLUGIN_MEM_W,
    QEMU_PLUGIN_MEM_RW,
};

typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info,
                                          uint64_t vaddr, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw,
                                      void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);
const void* qemu_plugin_insn_data(const struct qemu_plugin_insn* insn);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv);
}

const int qemu_plugin_version = 1;

namespace {

// ---- the model's parameters ----

// Memory timings in core cycles (200 MHz core). See docs/performance.md.
struct timings {
    const char* name;
    uint32_t line_fill;       // a 32-byte line read into a cache
    uint32_t write_first;     // the first word of a write-buffer entry drained to memory
    uint32_t write_next;      // each further word of the same entry (a burst)
    uint32_t uncached_read;   // one word read from uncached memory
    bool uncached_buffered;   // uncached writes go through the write buffer
};

constexpr std::array<timings, 2> timing_sets{{
    {"nominal", 24, 6, 2, 10, true},
    {"pessimistic", 34, 18, 2, 20, false},
}};

constexpr uint32_t cache_bytes = 16 * 1024;
constexpr uint32_t line_bytes = 32;
constexpr uint32_t line_shift = 5;
constexpr size_t buffer_addresses = 4;  // write buffer: 4 addresses ...
constexpr uint32_t buffer_words = 16;   // ... and 16 data words

// ---- the caches ----

struct cache {
    uint32_t ways = 4;
    uint32_t sets = 0;
    std::vector<uint32_t> line;     // line address (address >> 5) + 1, 0 = empty; set-major
    std::vector<uint8_t> dirty;     // per line: bit 0 the first half, bit 1 the second
    std::vector<uint32_t> victim;   // per set: the next way to replace (round robin)
};

void make_cache(cache& c, uint32_t ways)
{
    c.ways = ways;
    c.sets = cache_bytes / line_bytes / ways;
    c.line.assign(static_cast<size_t>(c.sets) * ways, 0);
    c.dirty.assign(c.line.size(), 0);
    c.victim.assign(c.sets, 0);
}

// Looks a line up; answers its slot, or -1.
int64_t find_line(const cache& c, uint32_t line_address)
{
    const uint32_t set = line_address & (c.sets - 1);
    const size_t base = static_cast<size_t>(set) * c.ways;
    for (uint32_t w = 0; w < c.ways; ++w)
        if (c.line[base + w] == line_address + 1)
            return static_cast<int64_t>(base + w);
    return -1;
}

// Allocates a line (after a read miss) in the set's round-robin victim way;
// answers the slot and the dirty halves of the line it replaced.
size_t allocate_line(cache& c, uint32_t line_address, uint8_t& evicted_dirty, uint32_t& evicted_line)
{
    const uint32_t set = line_address & (c.sets - 1);
    const size_t slot = static_cast<size_t>(set) * c.ways + c.victim[set];
    c.victim[set] = (c.victim[set] + 1) % c.ways;
    evicted_dirty = c.line[slot] != 0 ? c.dirty[slot] : 0;
    evicted_line = c.line[slot] - 1;
    c.line[slot] = line_address + 1;
    c.dirty[slot] = 0;
    return slot;
}

// ---- memory and write buffer, one per timing set ----

struct memory_state {
    uint64_t clock = 0;        // core cycle at the start of the current block
    uint64_t block_stall = 0;  // stall cycles so far in the current block
    uint64_t memory_free = 0;  // when the memory finishes everything queued so far
    std::deque<std::pair<uint64_t, uint32_t>> buffer;  // write buffer: (done at, words)
    uint32_t buffered_words = 0;
    uint64_t part_start = 0;
};

std::array<memory_state, 2> memory{};

// Removes the write-buffer entries drained by time t.
void retire(memory_state& m, uint64_t t)
{
    while (!m.buffer.empty() && m.buffer.front().first <= t) {
        m.buffered_words -= m.buffer.front().second;
        m.buffer.pop_front();
    }
}

// A read from memory of cost cycles at time t (a line fill or an uncached
// read): it waits for the writes queued before it, then the core waits for
// it. Answers the stall.
uint64_t memory_read(memory_state& m, uint64_t t, uint32_t cost)
{
    const uint64_t done = std::max(t, m.memory_free) + cost;
    m.memory_free = done;
    retire(m, done);
    return done - t;
}

// A write of words words at time t into the write buffer; answers the stall
// while the buffer has no room.
uint64_t buffered_write(memory_state& m, const timings& p, uint64_t t, uint32_t words)
{
    uint64_t now = t;
    retire(m, now);
    while (m.buffer.size() >= buffer_addresses || m.buffered_words + words > buffer_words) {
        now = m.buffer.front().first;
        retire(m, now);
    }
    const uint64_t done = std::max(now, m.memory_free) + p.write_first + p.write_next * (words - 1);
    m.memory_free = done;
    m.buffer.emplace_back(done, words);
    m.buffered_words += words;
    return now - t;
}

// A write that bypasses the buffer: the core waits for the queued writes and
// for this one.
uint64_t unbuffered_write(memory_state& m, const timings& p, uint64_t t, uint32_t words)
{
    const uint64_t done = std::max(t, m.memory_free) + p.write_first + p.write_next * (words - 1);
    m.memory_free = done;
    retire(m, done);
    return done - t;
}

// A dirty line (or half line) written back after a fill: it takes its turn
// at the memory without stalling the core (the write-back buffer).
void write_back(memory_state& m, const timings& p, uint32_t words)
{
    m.memory_free += p.write_first + p.write_next * (words - 1);
}

// ---- the core's own timings ----
//
// ARM9EJ-S Technical Reference Manual (ARM DDI 0222B, r1p2), chapter 8
// "Instruction Cycle Times", the integer core of the ARM926EJ-S: Table 8.2
// (ARM instruction cycle counts; each row an instruction, its cycles and a
// comment naming the case) and the interlock rules of the chapter, which
// are the ARM9E-S manual's (ARM DDI 0165B, chapter 8: the load-use and
// load-multiple interlock examples). An instruction issues for a number of
// cycles; the registers it writes are ready for the instructions after it a
// fixed time after it starts, and an instruction that reads a register
// before it is ready waits (an interlock). Each rule below names its row of
// Table 8.2 as [Instruction, cycles: comment], and classify() repeats the
// row at the code that applies it:
// - [DP1] [Data Op, 1: "Normal case, PC not destination"]; [CLZ, 1];
// - [DP2] [Data Op, 2: "With register controlled shift, PC not destination"];
// - [DP3] [Data Op, 3: "PC destination register, arithmetic data output
//   (ADD, SUB, RSB, ADC, SBC)"], of an immediate or an unshifted register;
// - [DP4] [Data Op, 4: "PC destination register, logical data output (RSC,
//   ORR, EOR, MOV, BIC)"]: every other opcode writing the PC;
// - [DP4S] [Data Op, 4: "With operand shift, PC destination register"]: a
//   shift by an immediate or by a register, arithmetic or logical (the table
//   has no row of 5 for a register-controlled shift into the PC);
// - [LDR1] [LDR, 1: "Normal case, not loading PC"]; [STR, 1: "Normal case"];
// - [LDR2] [LDR, 2: "Not loading PC and following instruction uses loaded
//   word (1 cycle load-use interlock)"]: a loaded word is ready one cycle
//   after the next instruction would start;
// - [LDRS] [LDR, 2: "Not loading PC and shifted offset"], [LDR, 3: "... and
//   following instruction uses loaded word"], [STR, 2: "Scaled offset"]: a
//   shifted register offset takes a cycle more, and its word is ready one
//   cycle later still;
// - [LDR3] [LDR, 3: "Loaded byte, halfword, or unaligned word used by
//   following instruction (2-cycle load-use interlock)"]: a byte, halfword
//   or signed load is ready two cycles late (the next one waits 2, the one
//   after it 1; ARM DDI 0165B's LDRB examples);
// - [LDRPC] [LDR, 5: "PC is destination register"], [LDR, 6: "PC is
//   destination register, scaled register offset"];
// - [LDRD] [LDRD, 2: "Normal case"], [LDRD, 3: "Last loaded word used by
//   following instruction"], [STRD, 2: "All cases"];
// - [LDM] [LDM, 2: "Loading 1 register, not the PC"], [LDM, n: "Loading n
//   registers, n > 1, not loading the PC"], [LDM, n + 1: the last loaded
//   register used by the next instruction]; with the PC in the list n + 4;
//   STM n cycles, 2 for one;
// - [BR] B, BL, BX, BLX 3 cycles when taken; a conditional instruction that
//   fails its condition 1 cycle;
// - [MUL] MUL, MLA 2 cycles, result one cycle late; MULS, MLAS 4; SMULL,
//   UMULL, SMLAL, UMLAL 3, results one cycle late; their S forms 5; SMULxy,
//   SMLAxy, SMULWy, SMLAWy 1, SMLALxy 2, results one cycle late; a
//   multiply's result used as the accumulator of the next
//   multiply-accumulate does not wait;
// - [SWP] SWP, SWPB 2 cycles, the loaded value late as for LDR, LDRB;
// - [CP] MRC 2 cycles, result one cycle late; MCR, LDC, STC 2; CDP 1;
//   [SWI] 3; [PSR] MRS, MSR of the flags 1, MSR of the control field 3;
//   [QADD] QADD and kin 1, result one cycle late.
// GCC's scheduling description of this core (arm926ejs.md) takes branches
// as free; that is a simplification for its scheduler, not the core's timing.

// One instruction as the core sees it, classed from its encoding.
struct insn_class {
    uint8_t cycles = 1;         // issue cycles when it executes
    uint16_t reads = 0;         // registers read when it starts
    uint16_t late_reads = 0;    // registers read in its second cycle (STM's data)
    uint16_t accumulates = 0;   // a multiply-accumulate's accumulator
    std::array<uint8_t, 16> ready{};  // per register written: ready this long after the start
    bool multiply = false;      // its results forward to a following accumulator
    bool writes_pc = false;
    bool conditional = false;
    bool memory = false;        // loads or stores (qemu reports it only if it executes)
};

constexpr uint32_t field(uint32_t word, int low, int bits)
{
    return (word >> low) & ((1u << bits) - 1);
}

void writes(insn_class& c, uint32_t reg, uint32_t after)
{
    if (reg == 15) {
        c.writes_pc = true;
        return;
    }
    c.ready[reg] = static_cast<uint8_t>(std::max<uint32_t>(c.ready[reg], after));
}

// Classes one ARM instruction.
insn_class classify(uint32_t word)
{
    insn_class c;
    const uint32_t cond = field(word, 28, 4);
    c.conditional = cond != 14 && cond != 15;
    const uint32_t rn = field(word, 16, 4);
    const uint32_t rd = field(word, 12, 4);
    const uint32_t rs = field(word, 8, 4);
    const uint32_t rm = field(word, 0, 4);
    auto bit = [word](int b) { return ((word >> b) & 1) != 0; };
    if (cond == 15) {
        // BLX to a label (a switch to Thumb), PLD and the like.
        if (field(word, 25, 3) == 5) {
            c.cycles = 3;
            c.writes_pc = true;
        }
        return c;
    }
    switch (field(word, 25, 3)) {
    case 0:
    case 1: {
        const bool immediate = field(word, 25, 3) == 1;
        if (!immediate && bit(7) && bit(4)) {
            const uint32_t sh = field(word, 5, 2);
            if (sh == 0) {
                if (field(word, 23, 5) == 0) {
                    // MUL, MLA: Rd = bits 16-19, accumulator bits 12-15 [MUL]
                    const bool s = bit(20);
                    c.multiply = true;
                    c.reads = static_cast<uint16_t>((1u << rm) | (1u << rs));
                    if (bit(21))
                        c.accumulates = static_cast<uint16_t>(1u << rd);
                    c.cycles = s ? 4 : 2;
                    writes(c, rn, s ? 4 : 3);
                } else if (field(word, 23, 5) == 1) {
                    // SMULL, UMULL, SMLAL, UMLAL: RdHi bits 16-19, RdLo 12-15 [MUL]
                    const bool s = bit(20);
                    c.multiply = true;
                    c.reads = static_cast<uint16_t>((1u << rm) | (1u << rs));
                    if (bit(21))
                        c.accumulates = static_cast<uint16_t>((1u << rd) | (1u << rn));
                    c.cycles = s ? 5 : 3;
                    writes(c, rn, s ? 5 : 4);
                    writes(c, rd, s ? 5 : 4);
                } else if (field(word, 23, 5) == 2 && field(word, 20, 2) == 0) {
                    // SWP, SWPB [SWP]
                    c.memory = true;
                    c.reads = static_cast<uint16_t>((1u << rn) | (1u << rm));
                    c.cycles = 2;
                    writes(c, rd, bit(22) ? 4 : 3);
                }
                return c;
            }
            // LDRH, STRH, LDRSB, LDRSH [LDR1] [LDR3], LDRD, STRD [LDRD]
            c.memory = true;
            const bool load = bit(20);
            const bool register_offset = !bit(22);
            c.reads = static_cast<uint16_t>(1u << rn);
            if (register_offset)
                c.reads |= static_cast<uint16_t>(1u << rm);
            const bool writeback = !bit(24) || bit(21);
            if (load) {
                c.cycles = 1;
                writes(c, rd, 3);
            } else if (sh == 1) {
                c.reads |= static_cast<uint16_t>(1u << rd);
            } else if (sh == 2) {
                // LDRD
                c.cycles = 2;
                writes(c, rd, 2);
                writes(c, rd + 1, 3);
            } else {
                // STRD
                c.cycles = 2;
                c.reads |= static_cast<uint16_t>((1u << rd) | (1u << (rd + 1)));
            }
            if (writeback)
                writes(c, rn, 1);
            if (c.writes_pc)
                c.cycles = 5;  // [LDRPC]
            return c;
        }
        const uint32_t opcode = field(word, 21, 4);
        if (!bit(20) && opcode >= 8 && opcode <= 11) {
            // The miscellaneous space: MRS, MSR, BX, BLX, CLZ, QADD and
            // kin, the halfword multiplies.
            if (!immediate && field(word, 4, 4) == 1 && opcode == 9) {
                c.reads = static_cast<uint16_t>(1u << rm);  // BX [BR]
                c.cycles = 3;
                c.writes_pc = true;
            } else if (!immediate && field(word, 4, 4) == 3 && opcode == 9) {
                c.reads = static_cast<uint16_t>(1u << rm);  // BLX [BR]
                c.cycles = 3;
                c.writes_pc = true;
                writes(c, 14, 1);
            } else if (!immediate && field(word, 4, 4) == 1 && opcode == 11) {
                c.reads = static_cast<uint16_t>(1u << rm);  // CLZ [DP1]
                writes(c, rd, 1);
            } else if (!immediate && field(word, 4, 4) == 5) {
                c.reads = static_cast<uint16_t>((1u << rm) | (1u << rn));  // QADD and kin [QADD]
                writes(c, rd, 2);
            } else if (!immediate && bit(7) && !bit(4)) {
                // SMLAxy, SMLAWy, SMULWy, SMLALxy, SMULxy: Rd bits 16-19 [MUL]
                c.multiply = true;
                c.reads = static_cast<uint16_t>((1u << rm) | (1u << rs));
                if (opcode == 10) {
                    c.accumulates = static_cast<uint16_t>((1u << rd) | (1u << rn));
                    c.cycles = 2;
                    writes(c, rn, 3);
                    writes(c, rd, 3);
                } else {
                    if (opcode == 8 || (opcode == 9 && !bit(5)))
                        c.accumulates = static_cast<uint16_t>(1u << rd);
                    writes(c, rn, 2);
                }
            } else if (opcode == 8 || opcode == 10) {
                writes(c, rd, 1);  // MRS [PSR]
            } else {
                // MSR: 1 cycle for the flags alone, 3 with the control field [PSR]
                if (!immediate)
                    c.reads = static_cast<uint16_t>(1u << rm);
                c.cycles = bit(16) ? 3 : 1;
            }
            return c;
        }
        // Data processing [DP1] [DP2].
        const bool register_shift = !immediate && bit(4);
        const bool shifted = register_shift || (!immediate && field(word, 4, 8) != 0);
        if (opcode != 13 && opcode != 15)
            c.reads = static_cast<uint16_t>(1u << rn);
        if (!immediate)
            c.reads |= static_cast<uint16_t>(1u << rm);
        if (register_shift)
            c.reads |= static_cast<uint16_t>(1u << rs);
        c.cycles = register_shift ? 2 : 1;
        if (opcode < 8 || opcode > 11)
            writes(c, rd, c.cycles);
        if (c.writes_pc) {
            // SUB, RSB, ADD, ADC, SBC of an unshifted operand [DP3]; the
            // others [DP4]; any shifted operand, by an immediate or by a
            // register [DP4S].
            const bool arithmetic = opcode >= 2 && opcode <= 6;
            c.cycles = arithmetic && !shifted ? 3 : 4;
        }
        return c;
    }
    case 2:
    case 3: {
        if (field(word, 25, 3) == 3 && bit(4))
            return c;  // undefined on this core
        // LDR, STR, LDRB, STRB [LDR1] [LDR2] [LDR3] [LDRS] [LDRPC]
        c.memory = true;
        const bool load = bit(20);
        const bool byte = bit(22);
        const bool register_offset = field(word, 25, 3) == 3;
        const bool scaled = register_offset && field(word, 5, 7) != 0;
        c.reads = static_cast<uint16_t>(1u << rn);
        if (register_offset)
            c.reads |= static_cast<uint16_t>(1u << rm);
        c.cycles = scaled ? 2 : 1;
        if (!bit(24) || bit(21))
            writes(c, rn, 1);
        if (load)
            writes(c, rd, c.cycles + (byte ? 2u : 1u));
        else
            c.reads |= static_cast<uint16_t>(1u << rd);
        if (c.writes_pc)
            c.cycles = scaled ? 6 : 5;  // [LDRPC]
        return c;
    }
    case 4: {
        // LDM, STM [LDM]
        c.memory = true;
        const uint32_t list = field(word, 0, 16);
        const int n = __builtin_popcount(list);
        c.reads = static_cast<uint16_t>(1u << rn);
        c.cycles = static_cast<uint8_t>(n <= 1 ? 2 : n);
        if (bit(21))
            writes(c, rn, 1);
        if (bit(20)) {
            int k = 0;
            for (uint32_t r = 0; r < 16; ++r)
                if ((list >> r) & 1)
                    writes(c, r, n <= 1 ? 2 : static_cast<uint32_t>(k++) + 2);
            if (c.writes_pc)
                c.cycles = static_cast<uint8_t>(n + 4);
        } else {
            c.late_reads = static_cast<uint16_t>(list);
        }
        return c;
    }
    case 5:
        // B, BL [BR]
        c.cycles = 3;
        c.writes_pc = true;
        if (bit(24))
            writes(c, 14, 1);
        return c;
    case 6:
        // LDC, STC [CP]
        c.memory = true;
        c.reads = static_cast<uint16_t>(1u << rn);
        c.cycles = 2;
        return c;
    default:
        if (bit(24)) {
            c.cycles = 3;  // SWI [SWI]
        } else if (bit(4) && bit(20)) {
            c.cycles = 2;  // MRC (to r15: the flags) [CP]
            if (rd != 15)
                writes(c, rd, 3);
        } else if (bit(4)) {
            c.cycles = 2;  // MCR [CP]
            c.reads = static_cast<uint16_t>(1u << rd);
        }
        return c;
    }
}

// ---- what the plugin keeps per translated block and instruction ----

// A conditional load or store inside a block, and the cycles the block takes
// less when it fails its condition (qemu then reports no access for it).
struct conditional_access {
    uint32_t index;
    uint32_t saving;
};

struct block_info {
    uint64_t start;        // address of its first instruction
    uint64_t fall_through; // address after its last one
    uint32_t instructions;
    uint32_t core_cycles;  // the core's cycles, every instruction executed and a
                           // conditional PC write at its end not taken
    uint32_t taken_extra;  // more when that conditional PC write is taken
    uint32_t thumb;        // Thumb instructions in it
    uint32_t first_line;   // instruction-cache lines the block spans
    uint32_t last_line;
    uint32_t key;          // index into keys: where its stalls are counted
    uint8_t marker;        // 1: measure_begins, 2: measure_ends, 3: measure_uncached
    std::vector<conditional_access> conditional;
};

struct insn_info {
    uint32_t index;        // position in its block
    uint32_t start;        // core cycle of its block at which it starts
    uint8_t marker;
};

std::vector<std::string> keys;
std::unordered_map<std::string, uint32_t> key_index;

// Blocks are translated on whichever thread meets them first.
std::mutex keys_lock;

uint32_t key_of(const std::string& name)
{
    const std::lock_guard<std::mutex> hold(keys_lock);
    auto found = key_index.find(name);
    if (found != key_index.end())
        return found->second;
    const auto k = static_cast<uint32_t>(keys.size());
    keys.push_back(name);
    key_index.emplace(name, k);
    return k;
}

// ---- the state of the main thread ----

cache icache;
cache dcache;
std::vector<std::pair<uint64_t, uint64_t>> uncached;  // [first, last] ranges
uint64_t uncached_pending = 0;                        // first byte of a range being marked
bool uncached_half = false;

const block_info* current_block = nullptr;
uint64_t block_serial = 0;     // counts executed blocks: tells instructions apart
// Per instruction index of the current block: the block_serial of the
// block execution in which it last loaded or stored (blocks of any length).
std::vector<uint64_t> accessed_in;
uint64_t last_store_serial = ~uint64_t{0};
uint32_t last_store_index = 0;
uint64_t last_store_end = 0;   // address after the last store merged into an entry
uint32_t last_store_words = 0;
bool last_store_uncached = false;

bool counting = false;
uint64_t part_instructions = 0;
uint64_t part_core = 0;        // the core's cycles in this part
uint64_t part_thumb = 0;
struct part_counts {
    uint64_t read_misses, write_misses, instruction_misses, bytes_in, bytes_out, uncached_reads,
        uncached_writes, unaligned;
};
part_counts counts{};
std::unordered_map<uint32_t, uint64_t> stalls;  // key -> nominal stall cycles in this part
std::unordered_map<uint32_t, uint64_t> core_extra;  // key -> core cycles beyond one an instruction
int part_number = 0;
FILE* out = stderr;

// The time at which the instruction starting at core cycle offset of the
// current block runs, stalls so far included.
uint64_t time_of(const memory_state& m, uint32_t offset)
{
    return m.clock + offset + m.block_stall;
}

bool is_uncached(uint64_t address)
{
    for (const auto& r : uncached)
        if (address >= r.first && address <= r.second)
            return true;
    return false;
}

void add_stall(size_t set, uint64_t cycles)
{
    memory[set].block_stall += cycles;
    if (set == 0 && counting && current_block != nullptr && cycles != 0)
        stalls[current_block->key] += cycles;
}

void begin_part()
{
    counting = true;
    part_instructions = 0;
    part_core = 0;
    part_thumb = 0;
    counts = part_counts{};
    stalls.clear();
    core_extra.clear();
    for (memory_state& m : memory)
        m.part_start = time_of(m, 0);
}

void end_part()
{
    counting = false;
    ++part_number;
    std::array<uint64_t, 2> cycles{};
    for (size_t s = 0; s < memory.size(); ++s) {
        const memory_state& m = memory[s];
        // The part's work includes the writes still queued at its end.
        cycles[s] = std::max(time_of(m, 0), m.memory_free) - m.part_start;
    }
    std::fprintf(out,
                 "part %d instructions %llu cycles %llu %llu read-misses %llu write-misses %llu "
                 "instruction-misses %llu bytes-in %llu bytes-out %llu uncached-reads %llu "
                 "uncached-writes %llu core %llu thumb %llu unaligned %llu\n",
                 part_number, static_cast<unsigned long long>(part_instructions),
                 static_cast<unsigned long long>(cycles[0]), static_cast<unsigned long long>(cycles[1]),
                 static_cast<unsigned long long>(counts.read_misses),
                 static_cast<unsigned long long>(counts.write_misses),
                 static_cast<unsigned long long>(counts.instruction_misses),
                 static_cast<unsigned long long>(counts.bytes_in),
                 static_cast<unsigned long long>(counts.bytes_out),
                 static_cast<unsigned long long>(counts.uncached_reads),
                 static_cast<unsigned long long>(counts.uncached_writes),
                 static_cast<unsigned long long>(part_core), static_cast<unsigned long long>(part_thumb),
                 static_cast<unsigned long long>(counts.unaligned));
    const std::lock_guard<std::mutex> hold(keys_lock);
    const std::array<std::pair<const char*, const std::unordered_map<uint32_t, uint64_t>*>, 2> lists{
        {{"stall", &stalls}, {"core", &core_extra}}};
    for (const auto& [label, costs] : lists) {
        std::vector<std::pair<uint64_t, uint32_t>> by_cost;
        for (const auto& [k, c] : *costs)
            by_cost.emplace_back(c, k);
        std::sort(by_cost.rbegin(), by_cost.rend());
        for (size_t i = 0; i < by_cost.size() && i < 8; ++i)
            std::fprintf(out, "%s %d %s %llu\n", label, part_number, keys[by_cost[i].second].c_str(),
                         static_cast<unsigned long long>(by_cost[i].first));
    }
    std::fflush(out);
}

// A line fill into a cache for the access of the instruction starting at
// core cycle offset of the block.
void fill(cache& c, uint32_t line_address, uint32_t offset, bool data_side, bool will_dirty,
          uint32_t half)
{
    uint8_t evicted_dirty = 0;
    uint32_t evicted_line = 0;
    const size_t slot = allocate_line(c, line_address, evicted_dirty, evicted_line);
    if (will_dirty)
        c.dirty[slot] |= static_cast<uint8_t>(1u << half);
    if (counting) {
        if (data_side)
            ++counts.read_misses;
        else
            ++counts.instruction_misses;
        counts.bytes_in += line_bytes;
    }
    for (size_t s = 0; s < memory.size(); ++s) {
        memory_state& m = memory[s];
        add_stall(s, memory_read(m, time_of(m, offset), timing_sets[s].line_fill));
        if (evicted_dirty == 3)
            write_back(m, timing_sets[s], 8);
        else if (evicted_dirty != 0)
            write_back(m, timing_sets[s], 4);
    }
    if (counting && evicted_dirty != 0)
        counts.bytes_out += evicted_dirty == 3 ? 32 : 16;
}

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
        uint64_t cycles = current_block->core_cycles;
        if (current_block->taken_extra != 0 && block->start != current_block->fall_through)
            cycles += current_block->taken_extra;
        for (const conditional_access& a : current_block->conditional)
            if (a.index >= accessed_in.size() || accessed_in[a.index] != block_serial)
                cycles -= a.saving;
        for (memory_state& m : memory) {
            m.clock += cycles + m.block_stall;
            m.block_stall = 0;
        }
        if (counting) {
            part_instructions += current_block->instructions;
            part_core += cycles;
            part_thumb += current_block->thumb;
            if (cycles > current_block->instructions)
                core_extra[current_block->key] += cycles - current_block->instructions;
        }
    }
    ++block_serial;
    if (block->marker == 1) {
        current_block = nullptr;
        for (memory_state& m : memory)
            m.clock += block->core_cycles;
        begin_part();
        return;
    }
    if (block->marker == 2) {
        if (counting)
            end_part();
        current_block = nullptr;
        for (memory_state& m : memory)
            m.clock += block->core_cycles;
        return;
    }
    current_block = block;
    // Instruction fetches: every line the block spans.
    for (uint32_t l = block->first_line; l <= block->last_line; ++l)
        if (find_line(icache, l) < 0)
            fill(icache, l, 0, false, false, 0);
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
        if (!store) {
            if (!uncached_half) {
                uncached_pending = vaddr;
                uncached_half = true;
            } else {
                uncached.emplace_back(uncached_pending, vaddr);
                uncached_half = false;
            }
        }
        return;
    }
    const auto address = static_cast<uint32_t>(vaddr);
    if (counting && (bytes == 2 || bytes == 4) && (address & (bytes - 1)) != 0)
        ++counts.unaligned;
    const uint32_t line_address = address >> line_shift;
    const uint32_t half = (address >> 4) & 1;
    if (is_uncached(vaddr)) {
        if (!store) {
            if (counting) {
                ++counts.uncached_reads;
                counts.bytes_in += bytes;
            }
            for (size_t s = 0; s < memory.size(); ++s) {
                memory_state& m = memory[s];
                add_stall(s, memory_read(m, time_of(m, insn->start), timing_sets[s].uncached_read));
            }
            return;
        }
        if (counting) {
            ++counts.uncached_writes;
            counts.bytes_out += bytes;
        }
    } else {
        const int64_t slot = find_line(dcache, line_address);
        if (!store) {
            if (slot < 0)
                fill(dcache, line_address, insn->start, true, false, 0);
            return;
        }
        if (slot >= 0) {
            dcache.dirty[static_cast<size_t>(slot)] |= static_cast<uint8_t>(1u << half);
            return;
        }
        // A store miss: no allocation, the store goes to the write buffer.
        if (counting) {
            ++counts.write_misses;
            counts.bytes_out += bytes;
        }
    }
    // The words of one store-multiple instruction that follow each other
    // within one line form one write-buffer entry (one burst).
    const bool same_instruction = last_store_serial == block_serial && last_store_index == insn->index;
    if (same_instruction && address == last_store_end && bytes == 4 && last_store_words < 8
        && (address & (line_bytes - 1)) != 0) {
        // Extend the entry: the extra word takes its place in the buffer
        // (waiting for older entries to drain if the 16 words are taken) and
        // its drain time; an unbuffered write keeps the core waiting for it.
        for (size_t s = 0; s < memory.size(); ++s) {
            memory_state& m = memory[s];
            const timings& p = timing_sets[s];
            m.memory_free += p.write_next;
            if (last_store_uncached && !p.uncached_buffered) {
                add_stall(s, p.write_next);
                continue;
            }
            uint64_t now = time_of(m, insn->start);
            while (m.buffered_words + 1 > buffer_words && m.buffer.size() > 1) {
                now = m.buffer.front().first;
                retire(m, now);
            }
            add_stall(s, now - time_of(m, insn->start));
            if (!m.buffer.empty()) {
                m.buffer.back().first += p.write_next;
                m.buffer.back().second += 1;
                m.buffered_words += 1;
            }
        }
        last_store_end += 4;
        ++last_store_words;
        return;
    }
    const bool uncached_store = is_uncached(vaddr);
    for (size_t s = 0; s < memory.size(); ++s) {
        memory_state& m = memory[s];
        const timings& p = timing_sets[s];
        const uint64_t t = time_of(m, insn->start);
        if (uncached_store && !p.uncached_buffered)
            add_stall(s, unbuffered_write(m, p, t, 1));
        else
            add_stall(s, buffered_write(m, p, t, 1));
    }
    last_store_serial = block_serial;
    last_store_index = insn->index;
    last_store_end = address + bytes;
    last_store_words = 1;
    last_store_uncached = uncached_store;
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

// The kernel's helpers for user code, at the top of the address space
// (__kuser_get_tls and the others; the C library calls them for the thread
// pointer and atomic operations): qemu runs them itself, as blocks of one
// pseudo-instruction. Their cycles are those of the kernel's code for a
// uniprocessor ARMv5 (arch/arm/kernel/entry-armv.S): get_tls a load and a
// return (1 + 3), cmpxchg a load, a compare that waits for it, a
// conditional store, a subtraction and a return (1 + 2 + 1 + 1 + 3),
// memory_barrier a return (3), cmpxchg64 about a dozen.
uint32_t kernel_helper_cycles(uint64_t address)
{
    switch (address) {
    case 0xffff0fe0:
        return 4;
    case 0xffff0fc0:
        return 8;
    case 0xffff0fa0:
        return 3;
    default:
        return 12;
    }
}

// Lays out a block's instructions on the core's cycles: each starts when the
// one before it has issued and the registers it reads are ready. Fills in
// the block's cycles and each instruction's start.
void schedule(qemu_plugin_tb* tb, block_info& block, std::vector<uint32_t>& starts)
{
    const size_t n = block.instructions;
    if (block.start >= 0xffff0000) {
        block.core_cycles = kernel_helper_cycles(block.start);
        return;
    }
    std::array<uint32_t, 16> ready{};          // when each register is ready
    std::array<uint32_t, 16> accumulator_ready{};  // ... for a multiply's accumulator
    std::array<int64_t, 16> producer{};        // which instruction wrote it last
    producer.fill(-1);
    std::vector<uint32_t> caused(n, 0);        // interlock cycles each one caused
    std::vector<insn_class> classes(n);
    uint32_t t = 0;
    for (size_t i = 0; i < n; ++i) {
        const struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        insn_class c;
        if (qemu_plugin_insn_size(insn) != 4) {
            ++block.thumb;
        } else {
            uint32_t word = 0;
            std::memcpy(&word, qemu_plugin_insn_data(insn), 4);
            c = classify(word);
        }
        if (c.writes_pc && c.conditional && i + 1 == n) {
            block.taken_extra = c.cycles - 1u;
            c.cycles = 1;
        }
        uint32_t start = t;
        int64_t waited_for = -1;
        for (uint32_t r = 0; r < 15; ++r) {
            uint32_t need = 0;
            if ((c.accumulates >> r) & 1)
                need = accumulator_ready[r];
            else if ((c.reads >> r) & 1)
                need = ready[r];
            else if ((c.late_reads >> r) & 1)
                need = ready[r] > 0 ? ready[r] - 1 : 0;
            if (need > start) {
                start = need;
                waited_for = producer[r];
            }
        }
        if (waited_for >= 0)
            caused[static_cast<size_t>(waited_for)] += start - t;
        starts[i] = start;
        t = start + c.cycles;
        for (uint32_t r = 0; r < 15; ++r)
            if (c.ready[r] != 0) {
                ready[r] = start + c.ready[r];
                // A multiply's result reaches the next multiply-accumulate's
                // accumulator without the wait.
                accumulator_ready[r] = c.multiply ? start + c.cycles : ready[r];
                producer[r] = static_cast<int64_t>(i);
            }
        classes[i] = c;
    }
    block.core_cycles = t;
    for (size_t i = 0; i < n; ++i)
        if (classes[i].conditional && classes[i].memory && !(classes[i].writes_pc && i + 1 == n))
            block.conditional.push_back(
                {static_cast<uint32_t>(i), classes[i].cycles - 1u + caused[i]});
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
    schedule(tb, *block, starts);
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
    if (out != stderr)
        std::fclose(out);
}

} // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t*, int argc, char** argv)
{
    uint32_t ways = 4;
    for (int i = 0; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strncmp(option, "out=", 4) == 0) {
            out = std::fopen(option + 4, "w");
            if (out == nullptr) {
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
    make_cache(icache, ways);
    make_cache(dcache, ways);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, on_exit, nullptr);
    return 0;
}
