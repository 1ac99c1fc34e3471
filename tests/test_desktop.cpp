// The desktop presentation: the command-line options, the window's scale
// factor for a few desktops, the enlarged copy of a known frame, and the
// keys that toggle fullscreen without ending the demo.
#include "effects/pixel.h"
#include "shell/demo.h"
#include "platform/desktop.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Parses the given arguments after a program name.
option_outcome parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "vorelund2x");
    return parse_desktop_options(static_cast<int>(args.size()), args.data());
}

TEST(desktop_options, good_command_lines_set_the_options_and_run_the_demo)
{
    struct good_case {
        std::vector<const char*> args;
        int32_t scale;
        bool fullscreen;
    };
    const std::array<good_case, 7> cases{{
        {{}, 0, false},
        {{"--scale", "1"}, 1, false},
        {{"--scale", "8"}, 8, false},
        {{"--scale=3"}, 3, false},
        {{"--fullscreen"}, 0, true},
        {{"--scale", "2", "--fullscreen"}, 2, true},
        {{"--scale", "2", "--scale", "05"}, 5, false},
    }};
    for (const good_case& c : cases) {
        desktop_scale = 99;
        desktop_fullscreen = !c.fullscreen;
        const option_outcome r = parse(c.args);
        EXPECT_EQ(r.status, -1) << r.errors;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(desktop_scale, c.scale) << c.args.size();
        EXPECT_EQ(desktop_fullscreen, c.fullscreen) << c.args.size();
    }
}

TEST(desktop_options, bad_command_lines_give_the_usage_and_status_2)
{
    const std::string usage = "Usage: vorelund2x [--scale N] [--fullscreen] [--help] [--version]\n";
    struct bad_case {
        std::vector<const char*> args;
        const char* message;
    };
    const std::array<bad_case, 11> cases{{
        {{"--scale", "0"}, "--scale needs a number from 1 to 8, not '0'"},
        {{"--scale", "9"}, "--scale needs a number from 1 to 8, not '9'"},
        {{"--scale", "two"}, "--scale needs a number from 1 to 8, not 'two'"},
        {{"--scale", "-1"}, "--scale needs a number from 1 to 8, not '-1'"},
        {{"--scale", "3x"}, "--scale needs a number from 1 to 8, not '3x'"},
        {{"--scale", ""}, "--scale needs a number from 1 to 8, not ''"},
        {{"--scale", "4294967299"}, "--scale needs a number from 1 to 8, not '4294967299'"},
        {{"--scale=10"}, "--scale needs a number from 1 to 8, not '10'"},
        {{"--scale"}, "--scale needs a number from 1 to 8"},
        {{"--fullscreen", "--window"}, "unknown option '--window'"},
        {{"data"}, "unknown option 'data'"},
    }};
    for (const bad_case& c : cases) {
        desktop_scale = 0;
        desktop_fullscreen = false;
        const option_outcome r = parse(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, std::string("vorelund2x: ") + c.message + "\n" + usage);
        // A rejected command line leaves the options alone.
        EXPECT_EQ(desktop_fullscreen, false) << c.message;
    }
}

TEST(desktop_options, help_and_version_print_to_standard_output_and_end)
{
    const option_outcome help = parse({"--help", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: vorelund2x [--scale N]", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("F11 or Alt+Enter"), std::string::npos);
    EXPECT_EQ(help.errors, "");

    const option_outcome version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("vorelund 2X ", 0), 0u) << version.output;
    EXPECT_EQ(version.errors, "");
}

// The program itself answers options before it touches SDL, and the data
// folder does not matter for them.
TEST(desktop_options, the_program_answers_options_without_starting)
{
#ifdef VORELUND_DEVICE
    GTEST_SKIP() << "the console build reads no command line";
#endif
    const std::string program = test_bin_dir() + "/vorelund2x";
    const std::vector<std::string> env{"SDL_VIDEODRIVER=nonexistent"};
    const run_result bad = test_run({program, "--scale", "9"}, test_temp_dir(), env);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output, "");
    EXPECT_EQ(bad.errors.rfind("vorelund2x: --scale needs", 0), 0u) << bad.errors;
    const run_result version = test_run({program, "--version"}, test_temp_dir(), env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("vorelund 2X ", 0), 0u) << version.output;
    EXPECT_EQ(version.errors, "");
}

TEST(desktop_scale, window_factor_fits_three_quarters_of_the_desktop)
{
    struct size_case {
        int32_t w;
        int32_t h;
        int32_t factor;
    };
    const std::array<size_case, 10> cases{{
        {0, 0, 1},       // unknown, as on the dummy driver
        {1920, 0, 1},    // half known
        {320, 240, 1},   // smaller than 3/4 allows: still 1
        {1024, 768, 2},  // 768x576 holds 640x480
        {1280, 720, 2},  // 960x540: 720 rows for factor 3 do not fit
        {1280, 1024, 3}, // 960x768 holds 960x720 exactly
        {1920, 1080, 3}, // 1440x810
        {2560, 1440, 4}, // 1920x1080
        {3840, 2160, 6}, // 2880x1620
        {10000, 8000, 8},
    }};
    for (const size_case& c : cases)
        EXPECT_EQ(window_scale_factor(c.w, c.h), c.factor) << c.w << "x" << c.h;
}

TEST(desktop_scale, fullscreen_factor_fits_the_whole_screen)
{
    EXPECT_EQ(fullscreen_scale_factor(0, 0), 1);
    EXPECT_EQ(fullscreen_scale_factor(640, 480), 2);
    EXPECT_EQ(fullscreen_scale_factor(1920, 1080), 4);
    EXPECT_EQ(fullscreen_scale_factor(1280, 1024), 4);
    EXPECT_EQ(fullscreen_scale_factor(3840, 2160), 8);
}

// A 13x2 frame of distinct values (per row a run of eight, a run of four
// and a single pixel, as the copy takes them), enlarged and centred in a larger target filled with a marker: every
// target pixel is its source pixel's value or, outside the picture, still
// the marker.
TEST(desktop_scale, enlarged_frame_is_made_of_whole_blocks)
{
    test_open_screen();
    constexpr uint32_t marker = 0xABCD;
    for (const int32_t factor : {1, 2, 3, 4, 5, 8}) {
        SDL_Surface* frame = test_make_surface(13, 2, 16);
        for (int32_t x = 0; x < 13; ++x)
            for (int32_t y = 0; y < 2; ++y)
                put_pixel(frame, x, y, static_cast<uint32_t>(0x1000 * (y + 1) + x + 1));
        // Odd margins and an odd width make the pitch differ from the row.
        const int32_t tw = 13 * factor + 5;
        const int32_t th = 2 * factor + 3;
        SDL_Surface* target = test_make_surface(tw, th, 16);
        SDL_FillRect(target, nullptr, marker);
        ASSERT_TRUE(scale_frame(frame, target, factor));
        const int32_t left = 2;
        const int32_t top = 1;
        for (int32_t x = 0; x < tw; ++x)
            for (int32_t y = 0; y < th; ++y) {
                const bool inside = x >= left && x < left + 13 * factor && y >= top && y < top + 2 * factor;
                const uint32_t expected =
                    inside ? get_pixel(frame, (x - left) / factor, (y - top) / factor) : marker;
                ASSERT_EQ(get_pixel(target, x, y), expected) << "factor " << factor << " at " << x << "," << y;
            }
        SDL_FreeSurface(target);
        SDL_FreeSurface(frame);
    }
}

TEST(desktop_scale, enlargement_that_does_not_fit_copies_nothing)
{
    test_open_screen();
    SDL_Surface* frame = test_make_surface(4, 4, 16);
    SDL_FillRect(frame, nullptr, 0x1234);
    SDL_Surface* target = test_make_surface(11, 12, 16);
    SDL_Surface* deep = test_make_surface(12, 12, 32);
    EXPECT_FALSE(scale_frame(frame, target, 3)); // 12 columns do not fit 11
    EXPECT_FALSE(scale_frame(frame, target, 0));
    EXPECT_FALSE(scale_frame(frame, target, 9));
    EXPECT_FALSE(scale_frame(frame, deep, 3));
    for (int32_t x = 0; x < 11; ++x)
        for (int32_t y = 0; y < 12; ++y)
            ASSERT_EQ(get_pixel(target, x, y), 0u);
    ASSERT_TRUE(scale_frame(frame, target, 2));
    EXPECT_EQ(get_pixel(target, 1, 2), 0x1234u);
    EXPECT_EQ(get_pixel(target, 0, 2), 0u);
    SDL_FreeSurface(deep);
    SDL_FreeSurface(target);
    SDL_FreeSurface(frame);
}

TEST(desktop_scale, dummy_driver_defaults_to_factor_1_whatever_size_it_reports)
{
    // sdl12-compat makes up a desktop size for the dummy driver; classic SDL
    // reports none. Both must open the plain 320x240 mode headless.
    EXPECT_EQ(default_window_factor("dummy", 1920, 1080), 1);
    EXPECT_EQ(default_window_factor("dummy", 0, 0), 1);
    EXPECT_EQ(default_window_factor("x11", 1920, 1080), 3);
    EXPECT_EQ(default_window_factor("x11", 0, 0), 1);
    EXPECT_EQ(default_window_factor(nullptr, 1024, 768), 2);
}

// Runs frames through the desktop pacing on a simulated clock: each frame
// draws for draw_ms, pauses for its pause, is presented and then waits as
// the pacing says. Returns each frame's length in ms.
std::vector<uint32_t> paced_frame_lengths(uint32_t start_ms, const std::vector<uint32_t>& draw_ms,
                                          const std::vector<uint32_t>& pause_ms)
{
    pacing_run_frames = 0;
    pacing_run_pause_ms = 0;
    uint32_t now = start_ms;
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < pause_ms.size(); ++i) {
        const uint32_t frame_start = now;
        now += draw_ms[i % draw_ms.size()];
        now += pause_ms[i];
        pacing_add_pause(pause_ms[i]);
        now += pacing_wait_ms(now);
        lengths.push_back(now - frame_start);
    }
    return lengths;
}

uint32_t sum(const std::vector<uint32_t>& values, size_t from, size_t count)
{
    uint32_t total = 0;
    for (size_t i = from; i < from + count; ++i)
        total += values[i];
    return total;
}

TEST(desktop_pacing, pauses_come_on_top_of_the_60_hz_slot)
{
    // 1 + 60 frames of a kind each: the first frame starts the run. The slots
    // are 16 or 17 ms, 1000 ms per 60 frames without drift, and every pause
    // adds its own length; a wrapping tick count changes nothing.
    struct pace_case {
        uint32_t start_ms;
        uint32_t draw_ms;
        uint32_t pause_ms;
        uint32_t sixty_frames_ms;
    };
    const std::array<pace_case, 6> cases{{
        {1000, 3, 0, 1000},            // plain frames
        {1000, 3, 1, 1060},            // starfield: about 17.7 ms a frame
        {1000, 3, 15, 1900},           // starfield's slow second: about 31.7 ms
        {1000, 3, 10, 1600},           // scroller: about 26.7 ms
        {1000, 16, 15, 1900},          // drawing that nearly fills the slot
        {0xFFFFFF00u, 3, 15, 1900},    // across the wrap of the tick count
    }};
    for (const pace_case& c : cases) {
        const std::vector<uint32_t> lengths =
            paced_frame_lengths(c.start_ms, {c.draw_ms}, std::vector<uint32_t>(61, c.pause_ms));
        EXPECT_EQ(sum(lengths, 1, 60), c.sixty_frames_ms) << c.draw_ms << " ms + " << c.pause_ms;
        for (size_t i = 1; i < lengths.size(); ++i)
            ASSERT_GE(lengths[i], 16 + c.pause_ms) << "frame " << i;
    }
}

TEST(desktop_pacing, overrunning_frames_are_not_delayed_and_start_a_new_run)
{
    // Frames drawn in 30 ms overrun the slot: each lasts its drawing plus its
    // pause. After them, quick frames take whole slots again.
    std::vector<uint32_t> draws(4, 30);
    draws.resize(10, 2);
    const std::vector<uint32_t> lengths = paced_frame_lengths(500, draws, {0, 0, 15, 1, 0, 0, 15, 1, 0, 10});
    // From frame 4 on, a new run: slots of 16 or 17 ms plus the pauses.
    const std::vector<uint32_t> expected{30, 30, 45, 31, 16, 17, 32, 17, 17, 27};
    EXPECT_EQ(lengths, expected);
}

// The real loop on the virtual platform asks for the pauses of its windows;
// through the desktop pacing they lengthen the frames: a second of the
// starfield's slow rhythm (62, 65, ...) has about 31.7 ms frames, the others
// about 17.7 ms, the scroller about 26.7 ms.
TEST(desktop_pacing, window_pauses_lengthen_the_frames_of_the_real_loop)
{
    test_start_demo();
    struct second_case {
        int second;
        uint32_t frame_tenths_ms; // mean frame length in 1/10 ms
    };
    const std::array<second_case, 5> cases{{{62, 317}, {63, 177}, {64, 177}, {65, 317}, {230, 267}}};
    for (const second_case& c : cases) {
        virtual_reset();
        quit_flag = 0;
        std::vector<uint32_t> pauses;
        for (int frame = 0; frame < 31; ++frame) {
            virtual_time_us = static_cast<uint64_t>(c.second) * 1000000u + 1000u * static_cast<uint64_t>(frame);
            const uint64_t before = virtual_delay_total_ms;
            run_frame();
            pauses.push_back(static_cast<uint32_t>(virtual_delay_total_ms - before));
        }
        const std::vector<uint32_t> lengths = paced_frame_lengths(0, {4}, pauses);
        const uint32_t mean_tenths = sum(lengths, 1, 30) * 10 / 30;
        EXPECT_NEAR(mean_tenths, c.frame_tenths_ms, 1) << "second " << c.second;
    }
}

SDL_Event key_down(SDLKey key, SDLMod mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

TEST(desktop_keys, fullscreen_keys_never_end_the_demo_and_other_keys_do)
{
    test_open_screen();
    struct key_case {
        SDLKey key;
        SDLMod mod;
        bool toggles;
        bool ends;
    };
    const std::array<key_case, 11> cases{{
        {SDLK_F11, KMOD_NONE, true, false},
        {SDLK_F11, KMOD_LSHIFT, true, false},
        {SDLK_RETURN, KMOD_LALT, true, false},
        {SDLK_RETURN, KMOD_RALT, true, false},
        {SDLK_KP_ENTER, KMOD_LALT, true, false},
        {SDLK_LALT, KMOD_NONE, false, false}, // on the way to Alt+Enter
        {SDLK_RETURN, KMOD_NONE, false, true},
        {SDLK_RETURN, KMOD_LCTRL, false, true},
        {SDLK_F10, KMOD_NONE, false, true},
        {SDLK_ESCAPE, KMOD_NONE, false, true},
        {SDLK_a, KMOD_LALT, false, true},
    }};
    for (const key_case& c : cases) {
        const SDL_Event event = key_down(c.key, c.mod);
        EXPECT_EQ(is_fullscreen_toggle(event), c.toggles) << c.key << "+" << c.mod;

        // Through the real loop: the same key, pressed many times in a frame.
        virtual_reset();
        quit_flag = 0;
        for (int i = 0; i < 5; ++i)
            virtual_push_event(event);
        run_frame();
#ifdef VORELUND_DEVICE
        EXPECT_EQ(quit_flag, 0) << c.key << "+" << c.mod;
#else
        EXPECT_EQ(quit_flag, c.ends ? 1 : 0) << c.key << "+" << c.mod;
#endif
    }
    // Releasing the toggle keys is no press either.
    SDL_Event up = key_down(SDLK_F11);
    up.type = SDL_KEYUP;
    EXPECT_FALSE(is_fullscreen_toggle(up));
}

} // namespace
