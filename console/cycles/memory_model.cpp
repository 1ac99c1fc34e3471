// The caches, the write buffer and the memory, and their timings.

#include "memory_model.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "cycles_report.h"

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

// ---- the state of the main thread ----

cache icache;
cache dcache;
std::vector<std::pair<uint64_t, uint64_t>> uncached;  // [first, last] ranges
uint64_t uncached_pending = 0;                        // first byte of a range being marked
bool uncached_half = false;

// The last store that opened or extended a write-buffer entry.
uint64_t last_store_serial = ~uint64_t{0};
uint32_t last_store_index = 0;
uint64_t last_store_end = 0;   // address after the last store merged into an entry
uint32_t last_store_words = 0;
bool last_store_uncached = false;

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

// Cycles the core waits for memory under timing set set; the nominal set's
// are counted at key.
void add_stall(size_t set, uint64_t cycles, uint32_t key)
{
    memory[set].block_stall += cycles;
    if (set == 0)
        count_stall(key, cycles);
}

// A line fill into a cache for the access of the instruction starting at
// core cycle offset of the block, whose stalls are counted at key.
void fill(cache& c, uint32_t line_address, uint32_t offset, bool data_side, bool will_dirty,
          uint32_t half, uint32_t key)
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
        add_stall(s, memory_read(m, time_of(m, offset), timing_sets[s].line_fill), key);
        if (evicted_dirty == 3)
            write_back(m, timing_sets[s], 8);
        else if (evicted_dirty != 0)
            write_back(m, timing_sets[s], 4);
    }
    if (counting && evicted_dirty != 0)
        counts.bytes_out += evicted_dirty == 3 ? 32 : 16;
}

} // namespace

void make_caches(uint32_t ways)
{
    make_cache(icache, ways);
    make_cache(dcache, ways);
}

void advance_clocks(uint64_t cycles)
{
    for (memory_state& m : memory) {
        m.clock += cycles + m.block_stall;
        m.block_stall = 0;
    }
}

void mark_part_start()
{
    for (memory_state& m : memory)
        m.part_start = time_of(m, 0);
}

std::array<uint64_t, 2> part_cycles()
{
    std::array<uint64_t, 2> cycles{};
    for (size_t s = 0; s < memory.size(); ++s) {
        const memory_state& m = memory[s];
        // The part's work includes the writes still queued at its end.
        cycles[s] = std::max(time_of(m, 0), m.memory_free) - m.part_start;
    }
    return cycles;
}

void fetch_lines(uint32_t first_line, uint32_t last_line, uint32_t key)
{
    for (uint32_t l = first_line; l <= last_line; ++l)
        if (find_line(icache, l) < 0)
            fill(icache, l, 0, false, false, 0, key);
}

void mark_uncached(uint64_t address)
{
    if (!uncached_half) {
        uncached_pending = address;
        uncached_half = true;
    } else {
        uncached.emplace_back(uncached_pending, address);
        uncached_half = false;
    }
}

void access_memory(uint64_t vaddr, uint32_t bytes, bool store, uint32_t start, uint64_t serial,
                   uint32_t index, uint32_t key)
{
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
                add_stall(s, memory_read(m, time_of(m, start), timing_sets[s].uncached_read), key);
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
                fill(dcache, line_address, start, true, false, 0, key);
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
    const bool same_instruction = last_store_serial == serial && last_store_index == index;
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
                add_stall(s, p.write_next, key);
                continue;
            }
            uint64_t now = time_of(m, start);
            while (m.buffered_words + 1 > buffer_words && m.buffer.size() > 1) {
                now = m.buffer.front().first;
                retire(m, now);
            }
            add_stall(s, now - time_of(m, start), key);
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
        const uint64_t t = time_of(m, start);
        if (uncached_store && !p.uncached_buffered)
            add_stall(s, unbuffered_write(m, p, t, 1), key);
        else
            add_stall(s, buffered_write(m, p, t, 1), key);
    }
    last_store_serial = serial;
    last_store_index = index;
    last_store_end = address + bytes;
    last_store_words = 1;
    last_store_uncached = uncached_store;
}
