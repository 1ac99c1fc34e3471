// The starfield and the bars inside the real timeline, on the virtual clock:
// the stars advance through both of their windows without being reset, and
// the bars are long in odd seconds and short in even ones.
#include "effects/equalizer.h"
#include "effects/pixel.h"
#include "effects/starfield.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "shell/random.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr uint64_t second_us = 1000000;

class TimelineStarsBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(test_data_dir() + "/tex.bmp"))
            << "the generated data is missing from " << test_data_dir();
        test_start_demo();
        quit_flag = 0;
    }
};

// Every slot either moved on by its own speed or was respawned in its slot.
// Returns how many moved on.
int32_t expect_advanced(const std::array<star, 512>& before)
{
    int32_t moved = 0;
    for (size_t i = 0; i < stars.size(); ++i) {
        const star& b = before[i];
        const star& a = stars[i];
        if (a.depth == b.depth - b.speed && a.x == b.x && a.y == b.y && a.speed == b.speed) {
            ++moved;
            continue;
        }
        EXPECT_EQ(a.depth, static_cast<int32_t>(i) + 1) << "slot " << i << " neither moved nor respawned";
    }
    return moved;
}

// Non-black pixels left of column limit.
int32_t lit_pixels_left_of(int32_t limit)
{
    int32_t count = 0;
    for (int32_t x = 0; x < limit; ++x)
        for (int32_t y = 0; y < 240; ++y)
            if (get_pixel(screen, x, y) != 0)
                ++count;
    return count;
}

TEST_F(TimelineStarsBars, StarsMoveInBothWindowsAndKeepTheirState)
{
    // First frame of the starfield window, a 1 ms pause.
    virtual_time_us = 61 * second_us + 100000;
    std::array<star, 512> before = stars;
    run_frame();
    ASSERT_EQ(scene_clock, 61);
    EXPECT_GT(expect_advanced(before), 250);
    EXPECT_EQ(virtual_last_delay_ms, 1u);
    EXPECT_GT(lit_pixels_left_of(320), 50) << "stars on screen";

    // Every third second pauses 15 ms per frame; the stars still move by one
    // step per frame.
    virtual_time_us = 62 * second_us;
    before = stars;
    run_frame();
    ASSERT_EQ(scene_clock, 62);
    EXPECT_GT(expect_advanced(before), 250);
    EXPECT_EQ(virtual_last_delay_ms, 15u);

    // Across the boundary into the slide-in window, frame after frame, the
    // table carries on where it was.
    virtual_time_us = 96 * second_us + 900000;
    int32_t slide_frames = 0;
    while (virtual_time_us < 98 * second_us) {
        before = stars;
        run_frame();
        ASSERT_TRUE(scene_clock == 96 || scene_clock == 97 || scene_clock == 98);
        EXPECT_GT(expect_advanced(before), 250) << "second " << scene_clock;
        if (scene_clock == 97 && slide_frames++ == 0) {
            EXPECT_EQ(tunnel_slide_x, 237);
            EXPECT_GT(lit_pixels_left_of(237), 50) << "stars left of the sliding tunnel";
        }
    }
    EXPECT_GT(slide_frames, 30);

    // Outside both windows the table rests.
    virtual_time_us = 120 * second_us;
    before = stars;
    run_frame();
    EXPECT_EQ(std::memcmp(before.data(), stars.data(), sizeof stars), 0);
}

// Rows that a bar of height h shows for length L: rows above the screen are
// cut and the ramp's faint entries (below 4) look black.
int32_t visible_rows(int32_t length, int32_t h)
{
    const int32_t last_j = std::min({length - 1, 239 + h, 251 - h});
    return std::max(0, last_j - h + 1);
}

// The height of the bar whose first column is x0, in lit pixels.
int32_t lit_rows(int32_t x0)
{
    int32_t count = 0;
    for (int32_t y = 0; y < 240; ++y)
        if (get_pixel(screen, x0, y) != 0)
            ++count;
    return count;
}

TEST_F(TimelineStarsBars, BarsAreLongInOddSecondsAndShortInEvenSeconds)
{
    for (const int32_t second : {147, 148, 159, 160}) {
        SCOPED_TRACE(second);
        // The length is drawn first, then the 320 column heights.
        constexpr unsigned seed = 123;
        random_seed(seed);
        const int32_t r = random_next();
        const int32_t length = second % 2 != 0 ? r % 55 + 200 : r % 55 + 75;
        std::array<int32_t, 320> h{};
        for (int32_t& v : h)
            v = random_next() % 25 + 5;

        virtual_time_us = static_cast<uint64_t>(second) * second_us + 500000;
        random_seed(seed);
        run_frame();
        ASSERT_EQ(scene_clock, second);
        for (size_t i = 0; i < h.size(); ++i)
            ASSERT_EQ(bar_heights[i], h[i]) << i;
        for (int32_t x0 = 0; x0 < 320; x0 += 4)
            EXPECT_EQ(lit_rows(x0), visible_rows(length, h[static_cast<size_t>(x0)])) << "bar at " << x0;
    }

    // Unseeded frames across a second boundary switch from long to short.
    virtual_time_us = 151 * second_us + 800000;
    int32_t long_frames = 0;
    int32_t short_frames = 0;
    while (virtual_time_us < 153 * second_us) {
        run_frame();
        int32_t tallest = 0;
        for (int32_t x0 = 0; x0 < 320; x0 += 4)
            tallest = std::max(tallest, lit_rows(x0));
        if (scene_clock % 2 != 0) {
            EXPECT_GE(tallest, 171) << "second " << scene_clock;
            ++long_frames;
        } else {
            EXPECT_LE(tallest, 124) << "second " << scene_clock;
            ++short_frames;
        }
    }
    EXPECT_GT(long_frames, 8);
    EXPECT_GT(short_frames, 50);
}

} // namespace
