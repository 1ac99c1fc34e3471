// The main loop on the virtual clock: which scene each second runs, the
// pauses, the slide-in of the tunnel canvas, the end of the timeline and
// the buttons.
#include "effects/equalizer.h"
#include "effects/logo_intro.h"
#include "effects/melt.h"
#include "effects/pixel.h"
#include "effects/scroller.h"
#include "effects/starfield.h"
#include "effects/tunnel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "shell/random.h"
#include "platform/platform.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_start_demo();
        virtual_reset();
        quit_flag = 0;
    }

    // Runs one frame at the given virtual second (half a second into it).
    static void frame_at(int second)
    {
        virtual_time_us = static_cast<uint64_t>(second) * 1000000u + 500000u;
        run_frame();
    }

    // Draws the fixed tunnel into its canvas as a frame at the given second
    // does (the frame may draw it straight onto the screen instead).
    static void draw_tunnel_as_at(int second)
    {
        virtual_time_us = static_cast<uint64_t>(second) * 1000000u + 500000u;
        draw_tunnel(tunnel_canvas);
    }
};

// True when the top-left w x h pixels of the screen, from screen column sx
// on, equal those of picture from its column px on.
bool screen_shows(SDL_Surface* picture, int sx, int px, int w, int h)
{
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (get_pixel(screen, sx + x, y) != get_pixel(picture, px + x, y))
                return false;
    return true;
}

bool screen_is_black()
{
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y)
            if (get_pixel(screen, x, y) != 0)
                return false;
    return true;
}

TEST(timeline_table, window_boundaries)
{
    struct boundary {
        int second;
        scene_id scene;
    };
    const std::array<boundary, 21> cases{{
        {-1, scene_id::none},
        {0, scene_id::none},
        {1, scene_id::logo_intro},
        {60, scene_id::logo_intro},
        {61, scene_id::starfield},
        {96, scene_id::starfield},
        {97, scene_id::starfield_and_slide_in},
        {106, scene_id::starfield_and_slide_in},
        {107, scene_id::tunnel},
        {146, scene_id::tunnel},
        {147, scene_id::equalizer},
        {160, scene_id::equalizer},
        {161, scene_id::tunnel},
        {176, scene_id::tunnel},
        {177, scene_id::roaming_tunnel},
        {222, scene_id::roaming_tunnel},
        {223, scene_id::scroller},
        {247, scene_id::scroller},
        {248, scene_id::melt},
        {257, scene_id::melt},
        {258, scene_id::credits},
    }};
    for (const boundary& b : cases)
        EXPECT_EQ(timeline_scene(b.second), b.scene) << "second " << b.second;
    EXPECT_EQ(timeline_scene(269), scene_id::credits);
    EXPECT_EQ(timeline_scene(100000), scene_id::credits);
}

TEST_F(timeline, second_zero_presents_only_black)
{
    frame_at(0);
    EXPECT_EQ(scene_clock, 0);
    EXPECT_TRUE(screen_is_black());
    EXPECT_EQ(virtual_present_count, 1u);
    EXPECT_EQ(quit_flag, 0);
}

TEST_F(timeline, the_logo_runs_up_to_second_60_and_stars_pause_from_61)
{
    frame_at(60);
    EXPECT_EQ(last_step_ms, 60500u); // the intro took its step in this frame
    EXPECT_EQ(virtual_delay_total_ms, 0u);

    struct pause_case {
        int second;
        uint32_t pause_ms;
    };
    for (const pause_case c : {pause_case{61, 1}, pause_case{62, 15}, pause_case{63, 1},
                               pause_case{95, 15}, pause_case{96, 1}, pause_case{97, 0},
                               pause_case{106, 0}}) {
        virtual_last_delay_ms = 0;
        frame_at(c.second);
        EXPECT_EQ(virtual_last_delay_ms, c.pause_ms) << "second " << c.second;
    }
}

// The screen's pixel values, row by row.
std::vector<uint32_t> screen_pixels()
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            pixels.push_back(get_pixel(screen, x, y));
    return pixels;
}

// The bytes of a surface's pixels.
std::vector<uint8_t> surface_bytes(SDL_Surface* s)
{
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(s->pitch) * s->h);
}

// Draws the scene of second t by itself on a black screen, as its window
// names it.
void draw_scene_alone(scene_id scene, int t)
{
    clear_surface(screen, 0, 0, 0);
    switch (scene) {
    case scene_id::logo_intro:
        logo_intro_frame();
        break;
    case scene_id::starfield:
        draw_starfield();
        break;
    case scene_id::starfield_and_slide_in:
        draw_starfield();
        tunnel_slide_x -= 3;
        draw_tunnel(tunnel_canvas);
        blit_to_screen(tunnel_canvas, tunnel_slide_x, 0);
        break;
    case scene_id::tunnel:
        draw_tunnel(tunnel_canvas);
        blit_to_screen(tunnel_canvas, 0, 0);
        break;
    case scene_id::equalizer:
        draw_equalizer(t % 2 != 0 ? random_next() % 55 + 200 : random_next() % 55 + 75);
        break;
    case scene_id::roaming_tunnel:
        draw_roaming_tunnel(tunnel_canvas);
        blit_to_screen(tunnel_canvas, 0, 0);
        break;
    case scene_id::scroller:
        draw_scroller_scene();
        break;
    case scene_id::melt:
        melt_picture();
        break;
    case scene_id::credits:
        draw_credits();
        break;
    default:
        FAIL() << "no scene drawn alone for second " << t;
    }
}

TEST_F(timeline, every_window_presents_its_scene_as_drawn_on_its_own)
{
    // For each second: the same virtual time, random seed and scene state,
    // once through the real loop and once with the scene drawn by itself.
    // The presented frame must be that picture, and the frame must have
    // taken the scene's random draws (the melt's 76,800 among them). The
    // loop's screen holds a colour no scene draws before each frame, so a
    // pixel that the frame leaves unpainted (a scene that paints less than
    // the whole screen, its clear skipped) shows.
    struct frame_case {
        int second;
        scene_id scene;
    };
    const std::array<frame_case, 15> cases{{
        {5, scene_id::logo_intro},
        {59, scene_id::logo_intro},
        {75, scene_id::starfield},
        {100, scene_id::starfield_and_slide_in},
        {107, scene_id::tunnel},
        {150, scene_id::equalizer},
        {151, scene_id::equalizer},
        {161, scene_id::tunnel},
        {177, scene_id::roaming_tunnel},
        {222, scene_id::roaming_tunnel},
        {230, scene_id::scroller},
        {248, scene_id::melt},
        {257, scene_id::melt},
        {260, scene_id::credits},
        {268, scene_id::credits},
    }};
    for (const frame_case& c : cases) {
        // The state the scenes carry from frame to frame.
        const std::array<star, 512> stars_before = stars;
        const int slide_x_before = 120;
        const int32_t scroll_x_before = scroll_x;
        const int32_t alpha_before = background_alpha;
        const std::vector<uint8_t> melt_before = surface_bytes(melt_image);
        // The logo part-way down the screen, or part-way out below it.
        const int logo_y_before = c.second < 30 ? 20 : 200;
        auto set_state = [&]() {
            logo_y = logo_y_before;
            overlay_alpha = 0;
            last_step_ms = 0;
            stars = stars_before;
            tunnel_slide_x = slide_x_before;
            scroll_x = scroll_x_before;
            background_alpha = alpha_before;
            std::memcpy(melt_image->pixels, melt_before.data(), melt_before.size());
            virtual_seed = 1000u + static_cast<unsigned>(c.second);
            platform_seed_random();
            virtual_time_us = static_cast<uint64_t>(c.second) * 1000000u + 250000u;
        };

        set_state();
        draw_scene_alone(c.scene, c.second);
        const std::vector<uint32_t> alone = screen_pixels();
        const int32_t next_draw_alone = random_next();

        set_state();
        clear_surface(screen, 255, 0, 255);
        run_frame();
        ASSERT_EQ(scene_clock, c.second);
        EXPECT_EQ(screen_differences(alone), 0) << "second " << c.second;
        EXPECT_EQ(random_next(), next_draw_alone) << "second " << c.second;
        if (c.scene == scene_id::melt) {
            EXPECT_NE(surface_bytes(melt_image), melt_before) << "second " << c.second;
        }
    }
    tunnel_slide_x = 0;
    logo_y = -150;
    quit_flag = 0;
}

TEST_F(timeline, tunnel_canvas_slides_in_from_the_right_then_stands)
{
    tunnel_slide_x = 240;
    frame_at(97);
    EXPECT_EQ(tunnel_slide_x, 237);
    // Left of the canvas the stars stay; from x 237 on the screen shows the
    // canvas.
    draw_tunnel_as_at(97);
    EXPECT_TRUE(screen_shows(tunnel_canvas, 237, 0, 320 - 237, 240));

    for (int i = 1; i < 79; ++i)
        frame_at(106);
    EXPECT_EQ(tunnel_slide_x, 3);
    draw_tunnel_as_at(106);
    EXPECT_TRUE(screen_shows(tunnel_canvas, 3, 0, 320 - 3, 240));
    frame_at(106);
    EXPECT_EQ(tunnel_slide_x, 0);
    frame_at(106);
    EXPECT_EQ(tunnel_slide_x, 0); // never below 0
    draw_tunnel_as_at(106);
    EXPECT_TRUE(screen_shows(tunnel_canvas, 0, 0, 320, 240));
}

TEST_F(timeline, a_short_slide_in_jumps_to_x_0_at_second_107)
{
    tunnel_slide_x = 120;
    frame_at(107);
    EXPECT_EQ(tunnel_slide_x, 120);
    draw_tunnel_as_at(107);
    EXPECT_TRUE(screen_shows(tunnel_canvas, 0, 0, 320, 240));
    tunnel_slide_x = 0;
}

TEST_F(timeline, the_melt_ends_at_257_and_the_credits_follow)
{
    frame_at(257);
    EXPECT_TRUE(screen_shows(melt_image, 0, 0, 320, 240));
    frame_at(258);
    EXPECT_FALSE(screen_is_black());
    EXPECT_FALSE(screen_shows(melt_image, 0, 0, 320, 240));
    EXPECT_EQ(get_pixel(screen, 62 + 20, 7 + 20), get_pixel(credits_logo, 20, 20));
    EXPECT_EQ(quit_flag, 0);
}

TEST_F(timeline, second_268_goes_on_and_269_ends_after_presenting_the_credits)
{
    frame_at(268);
    EXPECT_EQ(quit_flag, 0);

    virtual_time_us = 269500000u;
    main_loop();
    EXPECT_EQ(virtual_present_count, 2u); // one frame at 268, exactly one at 269
    EXPECT_EQ(quit_flag, 1);
    EXPECT_EQ(get_pixel(screen, 62 + 20, 7 + 20), get_pixel(credits_logo, 20, 20));
}

SDL_Event event_of_type(Uint8 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST_F(timeline, a_button_press_ends_the_run_after_its_frame_is_presented)
{
    virtual_push_event(event_of_type(SDL_JOYBUTTONUP));
    frame_at(150);
    EXPECT_EQ(quit_flag, 0);

    virtual_push_event(event_of_type(SDL_JOYBUTTONDOWN));
    virtual_push_event(event_of_type(SDL_JOYBUTTONUP));
    virtual_time_us = 150500000u;
    const uint32_t presents_before = virtual_present_count;
    main_loop();
    EXPECT_EQ(virtual_present_count, presents_before + 1);
    EXPECT_EQ(quit_flag, 1);
    // Every queued event was consumed in that frame.
    SDL_Event left;
    EXPECT_EQ(platform_poll_event(&left), 0);
}

TEST_F(timeline, keys_and_the_close_request_count_as_buttons_only_on_the_desktop)
{
    for (const Uint8 type : {Uint8{SDL_KEYDOWN}, Uint8{SDL_QUIT}}) {
        quit_flag = 0;
        virtual_push_event(event_of_type(type));
        frame_at(150);
#ifdef VORELUND_DEVICE
        EXPECT_EQ(quit_flag, 0) << int(type);
#else
        EXPECT_EQ(quit_flag, 1) << int(type);
#endif
    }
    quit_flag = 0;
    virtual_push_event(event_of_type(SDL_KEYUP));
    virtual_push_event(event_of_type(SDL_MOUSEBUTTONDOWN));
    frame_at(150);
    EXPECT_EQ(quit_flag, 0);
}

} // namespace
