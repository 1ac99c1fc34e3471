// The logo intro on the virtual clock: step pacing, the five phases, the
// stamp of the overlay, and what each frame draws on the screen.
#include "effects/logo_intro.h"
#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

namespace {

constexpr int logo_h = 150;               // like the real logo: hidden at y = -150
constexpr uint32_t under_overlay = 0x07E0; // logo colour right of x = 245 (green)
constexpr uint32_t overlay_colour = 0x001F; // the overlay's visible pixels (blue)
constexpr int overlay_w = 40;
constexpr int overlay_h = 30;
constexpr int not_drawn = INT_MIN;

// A logo whose left part tells its own row: row r holds the raw value r + 1,
// so the screen shows where the logo was drawn. Right of x = 245, where the
// overlay goes, it is plain green.
SDL_Surface* make_logo()
{
    SDL_Surface* s = test_make_surface(320, logo_h, 16);
    for (int y = 0; y < logo_h; ++y)
        for (int x = 0; x < 320; ++x)
            put_pixel(s, x, y, x < 245 ? static_cast<uint32_t>(y + 1) : under_overlay);
    return s;
}

// A blue overlay with a black (keyed) first column, at alpha 0 as loaded.
SDL_Surface* make_overlay()
{
    SDL_Surface* s = test_make_surface(overlay_w, overlay_h, 16);
    for (int y = 0; y < overlay_h; ++y)
        for (int x = 1; x < overlay_w; ++x)
            put_pixel(s, x, y, overlay_colour);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, 0);
    SDL_SetAlpha(s, SDL_SRCALPHA, 0);
    return s;
}

// The logo's y as drawn on the screen, read from column 0; not_drawn when no
// part of it is on the screen.
int drawn_logo_y()
{
    for (int y = 0; y < 240; ++y) {
        const uint32_t v = get_pixel(screen, 0, y);
        if (v != 0)
            return y - static_cast<int>(v - 1);
    }
    return not_drawn;
}

// One frame of the intro at ms on the clock, on a freshly cleared screen.
void frame_at(uint64_t ms)
{
    virtual_time_us = ms * 1000;
    clear_surface(screen, 0, 0, 0);
    logo_intro_frame();
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b)
{
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (get_pixel(a, x, y) != get_pixel(b, x, y))
                return false;
    return true;
}

// The logo with the overlay blitted onto it at (245, 60) at the given level.
SDL_Surface* stamped_logo(uint8_t level)
{
    SDL_Surface* logo = make_logo();
    SDL_Surface* overlay = make_overlay();
    SDL_SetAlpha(overlay, SDL_SRCALPHA, level);
    blit_to_surface(overlay, logo, 245, 60);
    SDL_FreeSurface(overlay);
    return logo;
}

struct logo_intro : testing::Test {
    void SetUp() override
    {
        test_open_screen();
        virtual_reset();
        logo_image = make_logo();
        logo_overlay = make_overlay();
        logo_y = -150;
        overlay_alpha = 0;
        last_step_ms = 0;
    }
    void TearDown() override
    {
        SDL_FreeSurface(logo_image);
        SDL_FreeSurface(logo_overlay);
        logo_image = nullptr;
        logo_overlay = nullptr;
    }
};

TEST_F(logo_intro, first_frame_in_the_window_takes_a_step)
{
    frame_at(1000);
    EXPECT_EQ(drawn_logo_y(), not_drawn); // drawn at -150, wholly above the screen
    EXPECT_EQ(logo_y, -149);
    EXPECT_EQ(last_step_ms, 1000u);
    frame_at(1001);
    EXPECT_EQ(drawn_logo_y(), -149); // only the logo's last row shows
}

TEST_F(logo_intro, steps_at_most_once_per_frame_and_only_after_more_than_50_ms)
{
    struct frame_case {
        uint64_t ms;
        int drawn_y; // where this frame draws the logo
        int y_after; // logo_y after the frame
    };
    const std::array<frame_case, 10> frames{{
        {1000, 10, 11}, // first frame: steps
        {1010, 11, 11}, // fast frames draw the same position
        {1030, 11, 11},
        {1050, 11, 11}, // exactly 50 ms: no step yet
        {1051, 11, 12},
        {1052, 12, 12},
        {1101, 12, 12},
        {1102, 12, 13},
        {6000, 13, 14}, // a slow frame still takes one step only
        {6001, 14, 14},
    }};
    logo_y = 10;
    for (const frame_case& f : frames) {
        frame_at(f.ms);
        EXPECT_EQ(drawn_logo_y(), f.drawn_y) << "at " << f.ms << " ms";
        EXPECT_EQ(logo_y, f.y_after) << "at " << f.ms << " ms";
    }
}

TEST_F(logo_intro, elapsed_time_is_a_signed_difference_of_tick_counts)
{
    struct tick_case {
        uint32_t last;
        uint64_t now_ms; // virtual clock; the tick count is its low 32 bits
        bool steps;
    };
    constexpr uint64_t wrap = uint64_t{1} << 32;
    const std::array<tick_case, 4> cases{{
        {2000, 1000, false},            // a clock behind the last step is no time passed
        {0xFFFFFFF0u, wrap + 0x30, true}, // 64 ms across the wrap of the tick count
        {0xFFFFFFF0u, wrap + 0x20, false}, // 48 ms across the wrap
        {0xFFFFFFF0u, 0xFFFFFFF0u + 51, true},
    }};
    for (const tick_case& c : cases) {
        logo_y = 0;
        last_step_ms = c.last;
        frame_at(c.now_ms);
        EXPECT_EQ(logo_y, c.steps ? 1 : 0) << c.last << " -> " << c.now_ms;
    }
}

TEST_F(logo_intro, first_fade_step_after_arriving_applies_level_0)
{
    const int sx = 245 + 20; // a blue pixel of the overlay on the screen
    const int sy = 105 + 15;
    logo_y = 44;
    frame_at(1000);
    EXPECT_EQ(logo_y, 45);
    EXPECT_EQ(overlay_alpha, 0);

    frame_at(1051); // first fade step
    EXPECT_EQ(logo_y, 45);
    EXPECT_EQ(logo_overlay->format->alpha, 0);
    EXPECT_EQ(overlay_alpha, 3);
    frame_at(1052);
    EXPECT_EQ(get_pixel(screen, sx, sy), under_overlay); // level 0 shows nothing

    frame_at(1102); // second fade step
    EXPECT_EQ(logo_overlay->format->alpha, 3);
    EXPECT_EQ(overlay_alpha, 6);
}

// The whole intro at one frame every 51 ms: every frame steps, and every
// frame draws the logo where the previous frame's step left it.
TEST_F(logo_intro, runs_through_its_phases_in_555_steps)
{
    SDL_Surface* at_252 = stamped_logo(252);
    SDL_Surface* at_255 = stamped_logo(255);
    ASSERT_FALSE(same_pixels(at_252, at_255)) << "the colours cannot tell 252 from 255";

    std::vector<int> levels;   // fade levels applied, in order
    int steps = 0;             // steps taken
    int arrived = 0;           // step after which logo_y first was 45
    int faded = 0;             // step after which overlay_alpha first was 255
    int stamped = 0;           // step that made logo_y 46
    int done = 0;              // step after which logo_y first was 320
    uint64_t ms = 1000;
    for (int frame = 0; frame < 600; ++frame, ms += 51) {
        const int y_before = logo_y;
        const int alpha_before = overlay_alpha;
        const uint32_t last_before = last_step_ms;
        frame_at(ms);
        const int expected_drawn = (y_before <= -logo_h || y_before >= 240) ? not_drawn : y_before;
        ASSERT_EQ(drawn_logo_y(), expected_drawn) << "frame " << frame;
        // The overlay is drawn while its level is below 255 (seen once the
        // applied level is high enough to show in 16 bits), then no more.
        if (y_before == 45 && alpha_before >= 255) {
            ASSERT_EQ(get_pixel(screen, 265, 120), under_overlay) << "frame " << frame;
        }
        if (y_before == 45 && alpha_before >= 3 + 16 && alpha_before < 255) {
            ASSERT_NE(get_pixel(screen, 265, 120), under_overlay) << "frame " << frame;
        }

        if (last_step_ms == last_before)
            continue;
        ++steps;
        if (overlay_alpha != alpha_before)
            levels.push_back(logo_overlay->format->alpha);
        if (logo_y == 45 && arrived == 0)
            arrived = steps;
        if (overlay_alpha == 255 && faded == 0)
            faded = steps;
        if (y_before == 45 && logo_y == 46) {
            stamped = steps;
            EXPECT_TRUE(same_pixels(logo_image, at_252)) << "stamp at level 252 onto (245, 60)";
        }
        if (y_before != 320 && logo_y == 320)
            done = steps;
        if (y_before == 320) {
            ASSERT_EQ(logo_y, 320);
        }
    }
    EXPECT_EQ(arrived, 195);
    EXPECT_EQ(faded, 280);
    EXPECT_EQ(stamped, 281);
    EXPECT_EQ(done, 555);
    ASSERT_EQ(levels.size(), 85u);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i], 3 * i) << "fade step " << i;

    // The stamped logo is what the slide-out shows: the first frame after the
    // stamp draws it at y = 46 with the blended overlay at (245, 106).
    logo_y = 46;
    overlay_alpha = 255;
    frame_at(ms);
    EXPECT_EQ(get_pixel(screen, 265, 121), get_pixel(at_252, 265, 75));
    EXPECT_NE(get_pixel(screen, 265, 121), under_overlay);
    SDL_FreeSurface(at_252);
    SDL_FreeSurface(at_255);
}

// Start-up took 50 s, so the window 1-60 has 11 s left at 60 frames a second:
// the main loop's frames end the window with the logo still sliding in.
TEST_F(logo_intro, cut_short_by_the_end_of_the_window_it_stays_unfinished)
{
    SDL_Surface* unstamped = make_logo();
    virtual_time_us = 50'000'000;
    int steps = 0;
    while (platform_ticks() < 61'000) {
        const uint32_t last_before = last_step_ms;
        run_frame();
        if (last_step_ms != last_before)
            ++steps;
    }
    EXPECT_GT(steps, 100);
    EXPECT_LT(steps, 195);
    EXPECT_EQ(logo_y, -150 + steps);
    EXPECT_EQ(overlay_alpha, 0);
    EXPECT_TRUE(same_pixels(logo_image, unstamped));
    SDL_FreeSurface(unstamped);
}

} // namespace
