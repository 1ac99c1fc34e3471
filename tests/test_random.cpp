// The demo's random generator against the C library's srand/rand (this is
// glibc): the same values for every seed, the edge seeds and the time-like
// ones the demo really gets.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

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

} // namespace
