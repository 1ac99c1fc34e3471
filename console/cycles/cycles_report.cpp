// The report: the counts of each part and the code they are counted at.

#include "cycles_report.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// Gathers the figures of one measured part at a time and prints them when it ends. The plugin
// turns names into small indices through key_of as blocks are translated; at execution,
// count_block and count_stall add to totals and per-key maps under those indices. These additions
// take effect only between begin_part, which clears everything, and end_part, which prints the
// totals and the costliest keys. The memory model adds to counts directly, testing counting
// itself.
bool counting = false;
part_counts counts{};

namespace {

uint64_t part_instructions = 0;
uint64_t part_core = 0;        // the core's cycles in this part
uint64_t part_thumb = 0;
std::unordered_map<uint32_t, uint64_t> stalls;  // key -> nominal stall cycles in this part
std::unordered_map<uint32_t, uint64_t> core_extra;  // key -> core cycles beyond one an instruction
int part_number = 0;
FILE* out = stderr;

// A key is its name's position here, and key_index maps back. Names are never removed, so keys
// held by translated blocks stay valid across parts.
std::vector<std::string> keys;
std::unordered_map<std::string, uint32_t> key_index;

// Blocks are translated on whichever thread meets them first.
std::mutex keys_lock;

} // namespace

bool open_report(const char* path)
{
    out = std::fopen(path, "w");
    return out != nullptr;
}

void close_report()
{
    if (out != stderr)
        std::fclose(out);
}

uint32_t key_of(const std::string& name)
{
    // Held over both lookup and insertion, so two threads cannot give one name two keys.
    const std::lock_guard<std::mutex> hold(keys_lock);
    auto found = key_index.find(name);
    if (found != key_index.end())
        return found->second;
    const auto k = static_cast<uint32_t>(keys.size());
    keys.push_back(name);
    key_index.emplace(name, k);
    return k;
}

void count_block(uint32_t instructions, uint64_t cycles, uint32_t thumb, uint32_t key)
{
    if (counting) {
        part_instructions += instructions;
        part_core += cycles;
        part_thumb += thumb;
        // Five instructions in 9 cycles add 4. The test also keeps the unsigned subtraction from
        // wrapping when cycles are fewer.
        if (cycles > instructions)
            core_extra[key] += cycles - instructions;
    }
}

void count_stall(uint32_t key, uint64_t cycles)
{
    // Skipping zero keeps keys that never stalled out of the map, and so out of the printed list.
    if (counting && cycles != 0)
        stalls[key] += cycles;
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
}

void end_part(const std::array<uint64_t, 2>& cycles)
{
    // Only stops the counting; the figures stay until the next begin_part, so they can still be
    // printed below.
    counting = false;
    ++part_number;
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
    // A translation on another thread may grow keys and move its strings while they are printed.
    const std::lock_guard<std::mutex> hold(keys_lock);
    const std::array<std::pair<const char*, const std::unordered_map<uint32_t, uint64_t>*>, 2> lists{
        {{"stall", &stalls}, {"core", &core_extra}}};
    for (const auto& [label, costs] : lists) {
        std::vector<std::pair<uint64_t, uint32_t>> by_cost;
        for (const auto& [k, c] : *costs)
            by_cost.emplace_back(c, k);
        // Sorting through reverse iterators puts the largest cost first; equal costs list the
        // higher key first.
        std::sort(by_cost.rbegin(), by_cost.rend());
        for (size_t i = 0; i < by_cost.size() && i < 8; ++i)
            std::fprintf(out, "%s %d %s %llu\n", label, part_number, keys[by_cost[i].second].c_str(),
                         static_cast<unsigned long long>(by_cost[i].first));
    }
    std::fflush(out);
}
