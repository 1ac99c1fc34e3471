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

// The 31 words before the next draw's word, oldest first, into words[0..30]:
// with them a loop makes the next words itself, word i of its own from the
// words 31 and 3 back (words[i] + words[i + 28], stored at words[i + 31]),
// and keeps the generator's state out of its inner loop. Words of the current
// block not drawn yet are simply made again; the words before the block are
// found by running the sum backwards (r[i] = r[i+31] - r[i+28]).
void random_history(uint32_t* words);

// Goes on after such a loop: words[0..30] are the last 31 words it made (each
// drawn), so the next draw is the word that follows them.
void random_resume(const uint32_t* words);
