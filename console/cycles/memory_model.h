// The memory side of the console's processor: 16 KB instruction and data
// caches (32-byte lines, round-robin replacement, write-back without
// allocation on a write miss), a write buffer of 4 entries and 16 words, and
// SDRAM, each under two sets of timings (nominal and pessimistic). Its clocks
// follow the core's cycles; its stalls come on top. docs/performance.md gives
// where the figures come from.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t cache_bytes = 16 * 1024;
constexpr uint32_t line_bytes = 32;
constexpr uint32_t line_shift = 5;

// Empties both caches and gives them ways ways (a power of two up to
// cache_bytes / line_bytes).
void make_caches(uint32_t ways);

// The end of a block on the main thread: the clocks move by its core cycles
// and the memory's stalls in it.
void advance_clocks(uint64_t cycles);

// A part starts now; part_cycles() answers its cycles under each timing set
// (nominal, pessimistic), the writes still queued included.
void mark_part_start();
std::array<uint64_t, 2> part_cycles();

// The instruction fetches of a block that spans the cache lines first_line
// to last_line; its stalls are counted at key.
void fetch_lines(uint32_t first_line, uint32_t last_line, uint32_t key);

// measure_uncached's loads: the first names the first byte of a range of
// uncached memory, the second its last.
void mark_uncached(uint64_t address);

// A load or store of bytes bytes at vaddr by the instruction index of the
// block execution serial, which starts at core cycle start of its block; its
// stalls are counted at key.
void access_memory(uint64_t vaddr, uint32_t bytes, bool store, uint32_t start, uint64_t serial,
                   uint32_t index, uint32_t key);
