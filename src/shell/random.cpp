// The demo's random generator: the seeding and the making of the blocks of
// words; the draw itself is inline in the header.
#include "shell/random.h"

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
    for (size_t j = 0; j < short_lag; ++j)
        random_words[j] += random_words[j + block - short_lag];
    for (size_t j = short_lag; j < block; ++j)
        random_words[j] += random_words[j - short_lag];
    random_taken = 0;
}
