// The cycle plugin's report: the counts of each part between a call of
// measure_begins and one of measure_ends, and the names of the code they
// are counted at.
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
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Whether a part is being measured, and the part's counts of misses, bytes
// moved and unaligned accesses, which the memory model adds to while it is.
extern bool counting;
struct part_counts {
    uint64_t read_misses, write_misses, instruction_misses, bytes_in, bytes_out, uncached_reads,
        uncached_writes, unaligned;
};
extern part_counts counts;

// Sends the report to the file at path instead of standard error; false if
// it cannot be written.
bool open_report(const char* path);
void close_report();

// The index of a key (a function's name, or pc:ADDRESS) that counts are
// kept at; safe on any thread.
uint32_t key_of(const std::string& name);

// One execution of a block of instructions (thumb of them Thumb ones) that
// took the core cycles, counted at key.
void count_block(uint32_t instructions, uint64_t cycles, uint32_t thumb, uint32_t key);
// Cycles the main thread stalled on memory (nominal timings) at key.
void count_stall(uint32_t key, uint64_t cycles);

// A part starts; at its end the report gets its cycles under each timing set
// (nominal, pessimistic) and writes the part's lines.
void begin_part();
void end_part(const std::array<uint64_t, 2>& cycles);
