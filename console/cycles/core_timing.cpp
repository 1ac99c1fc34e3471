// The core's own timings, from the ARM9EJ-S Technical Reference Manual (ARM
// DDI 0222B, r1p2), chapter 8 "Instruction Cycle Times", the integer core of
// the ARM926EJ-S: Table 8.2 (ARM instruction cycle counts; each row an
// instruction, its cycles and a comment naming the case) and the interlock
// rules of the chapter, which are the ARM9E-S manual's (ARM DDI 0165B,
// chapter 8: the load-use and load-multiple interlock examples). An
// instruction issues for a number of cycles; the registers it writes are
// ready for the instructions after it a fixed time after it starts, and an
// instruction that reads a register before it is ready waits (an interlock).
// Each rule below names its row of Table 8.2 as [Instruction, cycles:
// comment], and classify() repeats the row at the code that applies it:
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

#include "core_timing.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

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

} // namespace

void schedule(qemu_plugin_tb* tb, uint64_t start_address, block_timing& block,
              std::vector<uint32_t>& starts)
{
    const size_t n = starts.size();
    if (start_address >= 0xffff0000) {
        block.core_cycles = kernel_helper_cycles(start_address);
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
