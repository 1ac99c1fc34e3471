// Tests of the tunnel renderers: whole frames at chosen clock values against
// frames worked out from the tables and known shifts, on a texture whose
// texels name their own coordinates, for each pixel depth.
#include "effects/pixel.h"
#include "effects/tunnel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Bigger than the frame, so that writes beyond 320x240 would show.
constexpr int32_t target_width = 333;
constexpr int32_t target_height = 251;

// What the clock gives at one ticks value, worked out by hand: the time in
// seconds rounded to single precision, times 64 and 16, and the sines.
struct clock_case {
    uint32_t ticks;
    int32_t shift_x, shift_y;
    int32_t look_x, look_y;
};
constexpr clock_case clock_cases[] = {
    {0, 0, 0, 0, 0},
    {500, 32, 8, 38, 50},
    {1000, 64, 16, 67, 54},
    // 2147483.648 s rounds to 2147483.75 in single precision, and stays positive.
    {2147483648u, 137438960, 34359740, -65, 56},
    {4294967295u, 274877920, 68719480, 74, -39},
};

// Texel (u, v) of the fixture texture: unique per texel where the depth
// allows, with high bits set to show that whole values are copied.
uint32_t texel_value(int32_t bits, int32_t u, int32_t v)
{
    const uint32_t coordinates = static_cast<uint32_t>(v) << 6 | static_cast<uint32_t>(u);
    switch (bits) {
    case 8:
        return (coordinates * 37u + 11u) & 0xFFu;
    case 16:
        return 0x8000u | coordinates;
    case 24:
        return 0xA50000u | coordinates;
    default:
        return 0xC3000000u | coordinates;
    }
}

// Never a texel value at 16, 24 and 32 bits.
constexpr uint32_t untouched = 0x1234;

class tunnel_renderers : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test_open_screen();
        build_tunnel_tables(128, 128);
        build_wide_tunnel_tables(128, 128);
    }

    void TearDown() override { free_surfaces(); }

    void free_surfaces()
    {
        if (tunnel_texture != nullptr)
            SDL_FreeSurface(tunnel_texture);
        if (target != nullptr)
            SDL_FreeSurface(target);
        tunnel_texture = nullptr;
        target = nullptr;
    }

    // A 64x64 texture and a larger target filled with `untouched`, both of
    // the given depth.
    void make_surfaces(int32_t bits)
    {
        tunnel_texture = test_make_surface(64, 64, bits);
        target = test_make_surface(target_width, target_height, bits);
        ASSERT_NE(tunnel_texture, nullptr);
        ASSERT_NE(target, nullptr);
        for (int32_t v = 0; v < 64; ++v)
            for (int32_t u = 0; u < 64; ++u)
                put_pixel(tunnel_texture, u, v, texel_value(bits, u, v));
        for (int32_t y = 0; y < target_height; ++y)
            for (int32_t x = 0; x < target_width; ++x)
                put_pixel(target, x, y, untouched);
    }

    // Checks every pixel of the target: inside the frame, the texel picked
    // by the table entry of the given column and row; outside, untouched.
    void expect_frame(int32_t bits, const int32_t* distance, const uint32_t* angle, int32_t rows,
                      int32_t first_column, int32_t first_row, int32_t shift_x, int32_t shift_y)
    {
        const uint32_t untouched_value = untouched & (bits == 8 ? 0xFFu : 0xFFFFFFFFu);
        for (int32_t x = 0; x < target_width; ++x)
            for (int32_t y = 0; y < target_height; ++y) {
                const uint32_t actual = get_pixel(target, x, y);
                if (x >= 320 || y >= 240) {
                    ASSERT_EQ(actual, untouched_value) << "written outside at " << x << ", " << y;
                    continue;
                }
                const int32_t entry = (first_column + x) * rows + first_row + y;
                const int32_t u = (distance[entry] + shift_x) & 63;
                const int32_t v = static_cast<int32_t>((angle[entry] + static_cast<uint32_t>(shift_y)) & 63u);
                ASSERT_EQ(actual, texel_value(bits, u, v)) << "pixel " << x << ", " << y;
            }
    }

    void run_fixed(int32_t bits, const clock_case& c)
    {
        virtual_time_us = static_cast<uint64_t>(c.ticks) * 1000ull;
        draw_tunnel(target);
        expect_frame(bits, tunnel_distance.data(), tunnel_angle.data(), 240, 0, 0, c.shift_x,
                     c.shift_y);
    }

    void run_roaming(int32_t bits, const clock_case& c)
    {
        virtual_time_us = static_cast<uint64_t>(c.ticks) * 1000ull;
        draw_roaming_tunnel(target);
        expect_frame(bits, wide_tunnel_distance.data(), wide_tunnel_angle.data(), 480,
                     c.look_x + 80, c.look_y + 60, c.shift_x, c.shift_y);
    }

    SDL_Surface* target = nullptr;
};

TEST_F(tunnel_renderers, fixed_tunnel_frames_follow_the_clock)
{
    make_surfaces(16);
    for (const clock_case& c : clock_cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        run_fixed(16, c);
    }
}

TEST_F(tunnel_renderers, roaming_tunnel_frames_follow_the_clock)
{
    make_surfaces(16);
    for (const clock_case& c : clock_cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        run_roaming(16, c);
    }
}

TEST_F(tunnel_renderers, centre_pixel_shows_the_outermost_texel_column_at_ticks_0)
{
    make_surfaces(16);
    virtual_time_us = 0;
    draw_tunnel(target);
    EXPECT_EQ(get_pixel(target, 160, 120), texel_value(16, 63, 0));
    // The roaming tunnel's centre sits at (240, 180) while it looks straight ahead.
    draw_roaming_tunnel(target);
    EXPECT_EQ(get_pixel(target, 240, 180), texel_value(16, 63, 0));
}

TEST_F(tunnel_renderers, other_pixel_depths_copy_whole_values)
{
    const clock_case& c = clock_cases[3];
    for (const int32_t bits : {8, 24, 32}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        make_surfaces(bits);
        run_fixed(bits, c);
        run_roaming(bits, c);
        free_surfaces();
    }
}

}  // namespace
