// The demo's random generator: the seeding and the making of the blocks of
// words; the draw itself is inline in the header.
#include "shell/random.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

namespace {

// Makes count words at out, word i adding back[i] (31 words back) and the
// word three back. a, b and c hold the three words before out[0], oldest
// first, and are left holding the last three made. Six words a step: one
// load, one add and one store each.
[[gnu::always_inline]] inline void make_words(uint32_t* out, const uint32_t* back, int32_t count,
                                              uint32_t& a, uint32_t& b, uint32_t& c)
{
    uint32_t x = a;
    uint32_t y = b;
    uint32_t z = c;
    uint32_t* const steps_end = out + count / 6 * 6;
    uint32_t* const end = out + count;
    for (; out != steps_end; out += 6, back += 6) {
        x += back[0];
        y += back[1];
        z += back[2];
        out[0] = x;
        out[1] = y;
        out[2] = z;
        x += back[3];
        y += back[4];
        z += back[5];
        out[3] = x;
        out[4] = y;
        out[5] = z;
    }
    for (; out != end; ++out, ++back) {
        const uint32_t next = x + *back;
        *out = next;
        x = y;
        y = z;
        z = next;
    }
    a = x;
    b = y;
    c = z;
}

} // namespace

void random_next_words(uint32_t* words, int32_t n)
{
    // The words of the current block not drawn yet come first.
    const int32_t left = std::min(n, random_block - random_taken);
    if (left > 0) {
        std::memcpy(words, random_words.data() + random_taken, static_cast<size_t>(left) * sizeof(uint32_t));
        words += left;
        n -= left;
        random_taken += left;
    }
    if (n == 0)
        return;
    // The block holds the 31 words before words[0]: words[0..30] add the
    // block's, the rest the words 31 back in words itself.
    uint32_t a = random_words[block - 3];
    uint32_t b = random_words[block - 2];
    uint32_t c = random_words[block - 1];
    make_words(words, random_words.data(), std::min(n, random_block), a, b, c);
    if (n > random_block)
        make_words(words + random_block, words, n - random_block, a, b, c);
    // The block: the last 31 words made (those of the old block that are
    // still among the last 31 first, if fewer than 31 were made).
    if (n >= random_block) {
        std::memcpy(random_words.data(), words + n - random_block, block * sizeof(uint32_t));
    } else {
        std::memmove(random_words.data(), random_words.data() + n,
                     static_cast<size_t>(random_block - n) * sizeof(uint32_t));
        std::memcpy(random_words.data() + (random_block - n), words, static_cast<size_t>(n) * sizeof(uint32_t));
    }
    random_taken = random_block;
}
