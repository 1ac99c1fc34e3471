// The demo's random generator: one sequence for every draw of the demo, the
// same as that of srand/rand in the GNU C library for every seed, whatever C
// library the program runs on. Owns the generator's state.
//
// The sequence is an additive lagged Fibonacci one: words r[i] = r[i-31] +
// r[i-3] modulo 2^32, each draw the next word shifted right by one (0 to
// 2^31 - 1). Words are made 31 at a time, in blocks: entry j of a new block
// adds entry j of the old one (31 words back) and the word three back, which
// for j >= 3 is entry j - 3 of the new block itself.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t random_block = 31; // words per block: the longer lag

extern std::array<uint32_t, random_block> random_words; // the latest block of words
extern int32_t random_taken;                            // words of it already drawn

// Starts the sequence that srand(seed) starts in the GNU C library; 0 acts as 1.
void random_seed(uint32_t seed);

// Replaces the block by the next 31 words and starts drawing from its first.
void random_next_block();

// The next value of the sequence, 0 to 2^31 - 1.
inline int32_t random_next()
{
    if (random_taken == random_block)
        random_next_block();
    return static_cast<int32_t>(random_words[random_taken++] >> 1);
}

// The words of the next n draws into words (each draw is its word >> 1): the
// same sequence as n calls of random_next, for loops that draw many values
// at once and keep the generator's state out of their inner loop. The words
// beyond the current block are made in words itself, each from the words 3
// and 31 back, instead of block by block and copied; the block is left
// holding the last 31 words made, all drawn.
void random_next_words(uint32_t* words, int32_t n);
