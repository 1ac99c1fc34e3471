// Tests of the equalizer bars: column heights from rand, the colour of every
// row against a reference drawn here from the same random values, the
// channel rule, and long bars cut at the top edge of the screen.
#include "effects/equalizer.h"

#include "effects/pixel.h"
#include "shell/colour_ramps.h"
#include "shell/demo.h"
#include "shell/random.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using heights = std::array<int32_t, 320>;

// The column heights that the next roll after srand(seed) gives.
heights predicted_heights(unsigned seed)
{
    random_seed(seed);
    heights h{};
    for (int32_t& v : h)
        v = random_next() % 25 + 5;
    return h;
}

// The pixel value a bar shows for ramp A entry k; faint channels are dropped
// and entries below the ramp are black.
uint32_t bar_colour(int32_t k)
{
    if (k < 0)
        return SDL_MapRGB(screen->format, 0, 0, 0);
    const SDL_Color& e = ramp_a[static_cast<size_t>(k)];
    const auto faint = [](uint8_t v) { return static_cast<uint8_t>(v < 10 ? 0 : v); };
    return SDL_MapRGB(screen->format, faint(e.r), faint(e.g), faint(e.b));
}

// The whole screen as the bars of one frame should leave it: the bar over
// column x with height h covers rows 240 - length + h ... 239 (cut at row 0),
// and its row y shows entry y + 16 - 2h.
std::vector<uint32_t> reference_frame(const heights& h, int32_t length)
{
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    std::vector<uint32_t> frame(320 * 240, black);
    for (int32_t x = 0; x < 320; ++x) {
        const int32_t bar_h = h[static_cast<size_t>(x / 4 * 4)];
        if (length <= bar_h)
            continue;
        for (int32_t y = std::max(0, 240 - length + bar_h); y < 240; ++y)
            frame[static_cast<size_t>(y * 320 + x)] = bar_colour(y + 16 - 2 * bar_h);
    }
    return frame;
}


// The first seed (from 1) whose roll has bars of every one of the wanted
// heights, with the start column of each.
unsigned seed_with_bars(const std::vector<int32_t>& wanted, std::vector<int32_t>& columns)
{
    for (unsigned seed = 1;; ++seed) {
        const heights h = predicted_heights(seed);
        columns.assign(wanted.size(), -1);
        for (size_t w = 0; w < wanted.size(); ++w)
            for (int32_t x0 = 0; x0 < 320 && columns[w] < 0; x0 += 4)
                if (h[static_cast<size_t>(x0)] == wanted[w])
                    columns[w] = x0;
        if (std::find(columns.begin(), columns.end(), -1) == columns.end())
            return seed;
    }
}

class Equalizer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test_open_screen();
        build_colour_ramps();
        if (bar_heights == nullptr)
            bar_heights = static_cast<int32_t*>(std::malloc(320 * sizeof(int32_t)));
    }

    // Draws one frame with the given seed and length and checks it against
    // the reference.
    static heights draw_checked(unsigned seed, int32_t length)
    {
        const heights h = predicted_heights(seed);
        // Leftovers of an earlier frame must not survive.
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 200, 100, 50));
        random_seed(seed);
        draw_equalizer(length);
        EXPECT_EQ(screen_differences(reference_frame(h, length)), 0) << "length " << length;
        return h;
    }
};

TEST_F(Equalizer, RollTakes320ValuesInOrder)
{
    const heights expected = predicted_heights(77);
    const int32_t next = random_next();
    random_seed(77);
    roll_bar_heights();
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(bar_heights[i], expected[i]) << i;
    EXPECT_EQ(random_next(), next);
}

TEST_F(Equalizer, TwoFramesTake640ValuesAndChangeEveryColumn)
{
    random_seed(5);
    heights second{};
    for (int i = 0; i < 320; ++i)
        random_next();
    for (int32_t& v : second)
        v = random_next() % 25 + 5;
    const int32_t next = random_next();

    random_seed(5);
    draw_equalizer(100);
    draw_equalizer(100);
    for (size_t i = 0; i < second.size(); ++i)
        ASSERT_EQ(bar_heights[i], second[i]) << i;
    EXPECT_EQ(random_next(), next);
}

// Every pixel, on and off the bars, across short, long and overlong lengths,
// including lengths at which some bars are empty or a single row.
TEST_F(Equalizer, FramesMatchTheReference)
{
    for (const int32_t length : {5, 6, 17, 18, 29, 30, 75, 100, 129, 200, 228, 240, 246, 254})
        draw_checked(3, length);
}

TEST_F(Equalizer, ShortBarsOfHeightsFiveAndTwentyNine)
{
    std::vector<int32_t> col;
    const unsigned seed = seed_with_bars({5, 29}, col);
    draw_checked(seed, 75);
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    for (int32_t x = col[0]; x < col[0] + 4; ++x) {
        EXPECT_EQ(get_pixel(screen, x, 239), SDL_MapRGB(screen->format, 255, 255, 255));
        EXPECT_EQ(get_pixel(screen, x, 170), SDL_MapRGB(screen->format, 255, 255, 48));
        EXPECT_EQ(get_pixel(screen, x, 169), black);
    }
    for (int32_t x = col[1]; x < col[1] + 4; ++x) {
        EXPECT_EQ(get_pixel(screen, x, 239), SDL_MapRGB(screen->format, 255, 255, 111));
        EXPECT_EQ(get_pixel(screen, x, 194), SDL_MapRGB(screen->format, 255, 216, 0));
        EXPECT_EQ(get_pixel(screen, x, 193), black);
    }
}

TEST_F(Equalizer, LengthEqualToTheHeightDrawsNothingAndOneMoreDrawsTheBottomRow)
{
    std::vector<int32_t> col;
    const unsigned seed = seed_with_bars({12}, col);
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);

    draw_checked(seed, 12);
    for (int32_t y = 0; y < 240; ++y)
        EXPECT_EQ(get_pixel(screen, col[0], y), black) << y;

    draw_checked(seed, 13);
    EXPECT_EQ(get_pixel(screen, col[0], 239), bar_colour(255 - 24));
    EXPECT_NE(get_pixel(screen, col[0], 239), black);
    EXPECT_EQ(get_pixel(screen, col[0], 238), black);
}

// Entries 0-3 are faint reds that the bars show as black: with a long bar of
// height h, row 2h - 14 takes entry 2 and stays black while row 2h - 12
// (entry 4) is red.
TEST_F(Equalizer, FaintRampEntriesAreDrawnBlack)
{
    std::vector<int32_t> col;
    const unsigned seed = seed_with_bars({8, 20}, col);
    draw_checked(seed, 254);
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    for (size_t b = 0; b < col.size(); ++b) {
        const int32_t h = b == 0 ? 8 : 20;
        EXPECT_EQ(get_pixel(screen, col[b], 2 * h - 14), black);
        EXPECT_EQ(get_pixel(screen, col[b], 2 * h - 13), black);
        EXPECT_EQ(get_pixel(screen, col[b], 2 * h - 12), bar_colour(4));
        EXPECT_NE(bar_colour(4), black);
    }
}

// A bar of height 5 and length 254 would reach 9 rows above the screen: it
// is cut at row 0, and nothing outside the surface is written. The screen
// is swapped for one inside a guarded buffer so that stray rows show.
TEST_F(Equalizer, LongBarIsCutAtTheTopEdge)
{
    std::vector<int32_t> col;
    const unsigned seed = seed_with_bars({5}, col);

    constexpr int32_t guard_rows = 16;
    constexpr uint16_t canary = 0xA5A5;
    std::vector<uint16_t> buffer(static_cast<size_t>(320 * (240 + 2 * guard_rows)), canary);
    SDL_Surface* guarded = SDL_CreateRGBSurfaceFrom(buffer.data() + 320 * guard_rows, 320, 240, 16, 640,
                                                    screen->format->Rmask, screen->format->Gmask,
                                                    screen->format->Bmask, 0);
    ASSERT_NE(guarded, nullptr);
    SDL_Surface* const real_screen = screen;
    screen = guarded;
    const heights h = predicted_heights(seed);
    random_seed(seed);
    draw_equalizer(254);
    const int32_t diff = screen_differences(reference_frame(h, 254));
    const uint32_t top = get_pixel(screen, col[0], 0);
    screen = real_screen;
    SDL_FreeSurface(guarded);

    EXPECT_EQ(diff, 0);
    // Row 0 of the bar takes entry 6, (18, 0, 0): the bar runs to the edge.
    EXPECT_EQ(top, bar_colour(6));
    for (int32_t i = 0; i < 320 * guard_rows; ++i) {
        ASSERT_EQ(buffer[static_cast<size_t>(i)], canary) << "above the screen, " << i;
        ASSERT_EQ(buffer[buffer.size() - 1 - static_cast<size_t>(i)], canary) << "below the screen, " << i;
    }
}

// Surfaces of other depths get the same bars pixel by pixel.
TEST_F(Equalizer, ThirtyTwoBitSurfaceGetsTheSameBars)
{
    SDL_Surface* deep = test_make_surface(320, 240, 32);
    ASSERT_NE(deep, nullptr);
    SDL_Surface* const real_screen = screen;
    screen = deep;
    for (const int32_t length : {75, 254}) {
        const heights h = predicted_heights(9);
        random_seed(9);
        draw_equalizer(length);
        EXPECT_EQ(screen_differences(reference_frame(h, length)), 0) << "length " << length;
    }
    screen = real_screen;
    SDL_FreeSurface(deep);
}

} // namespace
