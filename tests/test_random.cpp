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

// A loop that makes words from random_history, started after any number of
// single draws (inside a block, at its end, right after seeding), continues
// the same sequence as single draws, for runs shorter and longer than a
// block; random_resume then hands the sequence back to single draws.
TEST(random, words_made_from_the_history_continue_the_sequence)
{
    constexpr std::array<int32_t, 7> before{0, 1, 3, 17, 30, 31, 62};
    constexpr std::array<int32_t, 5> runs{1, 3, 30, 31, 240};
    for (const uint32_t seed : {1u, 12345u, 4294967295u}) {
        random_seed(seed);
        std::vector<int32_t> single(400);
        for (int32_t& v : single)
            v = random_next();
        for (const int32_t skipped : before)
            for (const int32_t n : runs) {
                random_seed(seed);
                for (int32_t i = 0; i < skipped; ++i)
                    static_cast<void>(random_next());
                std::vector<uint32_t> words(static_cast<size_t>(random_block + n));
                random_history(words.data());
                for (int32_t i = 0; i < n; ++i) {
                    const size_t at = static_cast<size_t>(i);
                    words[at + random_block] = words[at] + words[at + random_block - 3];
                    ASSERT_EQ(static_cast<int32_t>(words[at + random_block] >> 1), single[at + static_cast<size_t>(skipped)])
                        << "seed " << seed << ", after " << skipped << " draws, word " << i;
                }
                random_resume(words.data() + n);
                for (size_t i = 0; i < 40; ++i)
                    ASSERT_EQ(random_next(), single[static_cast<size_t>(skipped + n) + i])
                        << "seed " << seed << ", after " << skipped << " draws and " << n << " words, draw " << i;
            }
    }
}

} // namespace
