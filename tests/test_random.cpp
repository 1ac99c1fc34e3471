// The demo's random generator against the C library's srand/rand (this is
// glibc): the same values for every seed, the edge seeds and the time-like
// ones the demo really gets.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

TEST(random, same_sequence_as_srand_and_rand)
{
    constexpr std::array<uint32_t, 8> seeds{
        0u,          // acts as 1
        1u,
        2147483647u, // 2^31 - 1: the largest seed that stays positive as a word
        2147483648u, // 2^31: the most negative word
        4294967295u, // 2^32 - 1: the word -1
        1700000000u, // time-like seeds: 2023, 2026, and 2100 (past 2^31)
        1781234567u,
        4102444800u,
    };
    constexpr int32_t draws = 1'000'000;
    for (const uint32_t seed : seeds) {
        std::srand(seed);
        random_seed(seed);
        for (int32_t i = 0; i < draws; ++i) {
            const int expected = std::rand();
            const int32_t got = random_next();
            if (got != expected) {
                ADD_FAILURE() << "seed " << seed << ", draw " << i << ": " << got << " instead of " << expected;
                break;
            }
        }
    }
}

// Draws taken in runs of any length, across block boundaries and mixed with
// single draws, continue the same sequence as single draws.
TEST(random, runs_of_words_continue_the_sequence)
{
    constexpr std::array<int32_t, 6> runs{1, 30, 31, 32, 240, 7};
    random_seed(12345);
    std::vector<int32_t> single(400);
    for (int32_t& v : single)
        v = random_next();

    random_seed(12345);
    std::vector<uint32_t> words(240);
    size_t at = 0;
    for (const int32_t n : runs) {
        random_next_words(words.data(), n);
        for (int32_t i = 0; i < n; ++i, ++at)
            ASSERT_EQ(static_cast<int32_t>(words[static_cast<size_t>(i)] >> 1), single[at]) << "draw " << at;
        // A single draw between runs: the next run starts inside a block.
        ASSERT_EQ(random_next(), single[at]) << "draw " << at;
        ++at;
    }
    EXPECT_EQ(random_next(), single[at]);
}

} // namespace
