// The demo's random generator: the seeding and the making of the blocks of
// words; the draw itself is inline in the header.
#include "shell/random.h"

#include <algorithm>
#include <cstddef>

std::array<uint32_t, random_block> random_words{};
int32_t random_taken = random_block;

namespace {

constexpr size_t short_lag = 3;               // the other term: the word three back
constexpr size_t block = random_block;        // the same as an index
constexpr int32_t dropped_blocks = 10;        // blocks made before the first draw
constexpr int64_t seed_modulus = 2147483647;  // 2^31 - 1
constexpr int64_t seed_multiplier = 16807;

} // namespace

void random_seed(uint32_t seed)
{
    // Words r[0..30]: the seed, taken as a signed 32-bit value, then each
    // the one before times 16807 modulo 2^31 - 1 (a negative remainder of a
    // negative seed is brought up by one modulus).
    std::array<int32_t, block> r{};
    r[0] = static_cast<int32_t>(seed == 0 ? 1 : seed);
    for (size_t i = 1; i < block; ++i) {
        int64_t word = seed_multiplier * r[i - 1] % seed_modulus;
        if (word < 0)
            word += seed_modulus;
        r[i] = static_cast<int32_t>(word);
    }

    // Words r[31..33] repeat r[0..2], and the first sum is r[34] = r[3] +
    // r[31]: the block before the first one made holds r[3..33] in order.
    for (size_t j = 0; j < block; ++j)
        random_words[j] = static_cast<uint32_t>(r[(j + short_lag) % block]);

    // The first 310 words (r[34..343]) are never drawn.
    for (int32_t b = 0; b < dropped_blocks; ++b)
        random_next_block();
    random_taken = random_block;
}

void random_next_block()
{
    // Unrolled whole, each sum is one load, one add and one store: the word
    // three back is still in a register.
#pragma GCC unroll 3
    for (size_t j = 0; j < short_lag; ++j)
        random_words[j] += random_words[j + block - short_lag];
#pragma GCC unroll 28
    for (size_t j = short_lag; j < block; ++j)
        random_words[j] += random_words[j - short_lag];
    random_taken = 0;
}

void random_history(uint32_t* words)
{
    // back holds r[j-62..j-32] then the block, r[j-31..j-1]. The block's
    // first word is at least r[313] (the seeding drops ten blocks), so every
    // word running backwards reaches is a sum of the two words after it.
    std::array<uint32_t, 2 * block> back{};
    std::copy(random_words.begin(), random_words.end(), back.begin() + block);
    for (size_t i = block; i-- > 0;)
        back[i] = back[i + block] - back[i + block - short_lag];
    // The next draw is the block's word random_taken: the 31 words before it.
    std::copy_n(back.begin() + random_taken, block, words);
}

void random_resume(const uint32_t* words)
{
    std::copy_n(words, block, random_words.begin());
    random_taken = random_block;
}
