// The real start-up sequence on the virtual platform: what it leaves behind
// shows the order of its steps.
#include "effects/equalizer.h"
#include "effects/scroller.h"
#include "effects/starfield.h"
#include "effects/tunnel_tables.h"
#include "font/SFonttr.h"
#include "shell/assets.h"
#include "shell/colour_ramps.h"
#include "shell/demo.h"
#include "shell/random.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(startupDeathTest, a_refused_video_mode_ends_start_up_with_its_message_and_status_2)
{
    EXPECT_EXIT(
        {
            virtual_video_mode_refused = true;
            demo_startup();
        },
        ::testing::ExitedWithCode(2), "Couldn't set video mode: the display refuses 320x240 at 16 bits\n$");
}

TEST(startup, sets_up_the_screen_and_every_asset)
{
    virtual_seed = 4242;
    test_start_demo();

    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    for (SDL_Surface* s : {logo_image, logo_overlay, tunnel_canvas, melt_image, scroller_background,
                           tunnel_texture, credits_logo}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->format->BitsPerPixel, 16);
    }
    EXPECT_NE(melt_image, scroller_background);
    EXPECT_NE(melt_image->pixels, scroller_background->pixels);
    EXPECT_NE(scroll_font, nullptr);
    EXPECT_NE(credits_font, nullptr);
    EXPECT_NE(music, nullptr);

    // Keyed overlay, and both faded pictures start invisible.
    EXPECT_TRUE(logo_overlay->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(logo_overlay->format->colorkey, 0u);
    EXPECT_TRUE(logo_overlay->flags & SDL_SRCALPHA);
    EXPECT_EQ(logo_overlay->format->alpha, 0);
    EXPECT_TRUE(scroller_background->flags & SDL_SRCALPHA);
    EXPECT_EQ(scroller_background->format->alpha, 0);
    EXPECT_EQ(scroll_x, 240);
    EXPECT_EQ(scroll_y, 125);
    EXPECT_EQ(quit_flag, 0);
}

TEST(startup, random_draws_follow_the_two_seedings_in_order)
{
    test_start_demo();
    EXPECT_EQ(virtual_seed_count, 2u);
    // Nothing has drawn since start-up in this process: the next value is the
    // first one after the second seeding.
    const int next_after_startup = random_next();
    // The C library's generator was seeded with the same value, and the demo
    // never draws from it.
    EXPECT_EQ(std::rand(), next_after_startup);

    // First seeding: 320 bar heights, then 3 draws for each of the 512 stars.
    random_seed(virtual_seed);
    for (int i = 0; i < 320; ++i)
        ASSERT_EQ(bar_heights[i], random_next() % 25 + 5) << "column " << i;
    random_seed(virtual_seed);
    for (int i = 0; i < 320; ++i)
        random_next();
    star expected{};
    for (int slot = 0; slot < 512; ++slot)
        spawn_star(&expected, slot + 1);
    EXPECT_EQ(stars[511].x, expected.x);
    EXPECT_EQ(stars[511].y, expected.y);
    EXPECT_EQ(stars[511].speed, expected.speed);

    // The second seeding came after every start-up draw.
    random_seed(virtual_seed);
    EXPECT_EQ(next_after_startup, random_next());
}

TEST(startup, tables_and_ramps_are_built)
{
    test_start_demo();
    EXPECT_EQ(tunnel_distance[160 * 240 + 120], 127);
    EXPECT_EQ(wide_tunnel_distance[320 * 480 + 240], 127);
    EXPECT_EQ(ramp_a[245].r, 255);
    EXPECT_EQ(ramp_b[0].r, 255);
}

} // namespace
