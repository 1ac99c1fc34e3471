// The tunnel renderers' keyed path against the plain per-pixel rule: whole
// frames of both tunnels at many clock values (0, 2^31 and beyond among them),
// on textures of random texels and targets larger than the frame, for every
// pixel depth, drawn once by the renderer and once pixel by pixel through
// get_pixel and put_pixel straight from the four tables. Also the packed keys.
#include "effects/pixel.h"
#include "effects/tunnel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Clock values: the start, around whole seconds, the sign bit of the tick
// count and its last values, and a few arbitrary ones.
std::vector<uint32_t> clock_values()
{
    std::vector<uint32_t> ticks{0u,           1u,          999u,        1000u,
                                16667u,       123456789u,  2147483647u, 2147483648u,
                                2147484415u,  3000000000u, 4294967294u, 4294967295u};
    std::mt19937 gen(2024);
    for (int i = 0; i < 6; ++i)
        ticks.push_back(static_cast<uint32_t>(gen()));
    return ticks;
}

// The per-call values of the renderers, worked out the plain way.
struct frame_values {
    int32_t shift_x, shift_y, look_x, look_y;
};

frame_values values_at(uint32_t ticks)
{
    const double t = static_cast<double>(static_cast<float>(static_cast<double>(ticks) / 1000.0));
    // Every product lies well inside the int32 range, so a plain cast truncates.
    return {static_cast<int32_t>(t * 64.0), static_cast<int32_t>(t * 16.0),
            static_cast<int32_t>(std::sin(t) * 80.0), static_cast<int32_t>(std::sin(t + t) * 60.0)};
}

// Draws a frame pixel by pixel into target, straight from a table pair.
void reference_frame(SDL_Surface* target, const int32_t* distance, const uint32_t* angle,
                     int32_t rows, int32_t first_column, int32_t first_row, const frame_values& f)
{
    for (int32_t x = 0; x < 320; ++x)
        for (int32_t y = 0; y < 240; ++y) {
            const int32_t cell = (first_column + x) * rows + first_row + y;
            const uint32_t u = (static_cast<uint32_t>(distance[cell]) + static_cast<uint32_t>(f.shift_x)) & 63u;
            const uint32_t v = (angle[cell] + static_cast<uint32_t>(f.shift_y)) & 63u;
            put_pixel(target, x, y,
                      get_pixel(tunnel_texture, static_cast<int32_t>(u), static_cast<int32_t>(v)));
        }
}

// Whether two surfaces of equal size and depth hold the same bytes.
bool same_pixels(SDL_Surface* a, SDL_Surface* b)
{
    const size_t row_bytes = static_cast<size_t>(a->w) * a->format->BytesPerPixel;
    for (int32_t y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch,
                        static_cast<uint8_t*>(b->pixels) + y * b->pitch, row_bytes) != 0)
            return false;
    return true;
}

class tunnel_fast_path : public testing::Test {
protected:
    static void SetUpTestSuite() { test_open_screen(); }

    void TearDown() override
    {
        for (SDL_Surface* s : {tunnel_texture, drawn, expected})
            if (s != nullptr)
                SDL_FreeSurface(s);
        tunnel_texture = nullptr;
        drawn = expected = nullptr;
    }

    // A texture of random texels, larger than the 64x64 that is read (the
    // rest must not show), and two targets larger than the frame, filled
    // alike, with odd widths so that rows are padded.
    void make_surfaces(int32_t bits, uint32_t seed)
    {
        tunnel_texture = test_make_surface(67, 70, bits);
        drawn = test_make_surface(331, 247, bits);
        expected = test_make_surface(331, 247, bits);
        std::mt19937 gen(seed);
        for (int32_t v = 0; v < tunnel_texture->h; ++v)
            for (int32_t u = 0; u < tunnel_texture->w; ++u)
                put_pixel(tunnel_texture, u, v, static_cast<uint32_t>(gen()));
        for (int32_t y = 0; y < drawn->h; ++y)
            for (int32_t x = 0; x < drawn->w; ++x) {
                const auto value = static_cast<uint32_t>(gen());
                put_pixel(drawn, x, y, value);
                put_pixel(expected, x, y, value);
            }
    }

    // Both tunnels at every clock value, renderer against reference.
    void expect_both_tunnels_exact()
    {
        for (const uint32_t ticks : clock_values()) {
            SCOPED_TRACE(testing::Message() << "ticks " << ticks);
            const frame_values f = values_at(ticks);
            virtual_time_us = static_cast<uint64_t>(ticks) * 1000u;

            draw_tunnel(drawn);
            reference_frame(expected, tunnel_distance.data(), tunnel_angle.data(), 240, 0, 0, f);
            EXPECT_TRUE(same_pixels(drawn, expected)) << "fixed tunnel";

            draw_roaming_tunnel(drawn);
            reference_frame(expected, wide_tunnel_distance.data(), wide_tunnel_angle.data(), 480,
                            f.look_x + 80, f.look_y + 60, f);
            EXPECT_TRUE(same_pixels(drawn, expected)) << "roaming tunnel";
        }
    }

    SDL_Surface* drawn = nullptr;
    SDL_Surface* expected = nullptr;
};

TEST_F(tunnel_fast_path, frames_equal_the_per_pixel_rule_at_every_depth)
{
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);
    for (const int32_t bits : {16, 8, 24, 32}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        make_surfaces(bits, static_cast<uint32_t>(bits));
        expect_both_tunnels_exact();
        TearDown();
    }
}

// Tables with negative distances and angles far beyond 63: the keys keep
// only the low 6 bits of each, as the renderers' masks do.
TEST_F(tunnel_fast_path, frames_equal_the_per_pixel_rule_for_other_tables)
{
    build_tunnel_tables(-77, -100);
    build_wide_tunnel_tables(1000, 7);
    make_surfaces(16, 99);
    expect_both_tunnels_exact();
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);
}

TEST(tunnel_keys, every_key_packs_its_cells_entries)
{
    // Pairs built alike share their middle; the last two share only the
    // angles or nothing.
    struct build_case {
        int32_t screen_span, screen_period, wide_span, wide_period;
    };
    const build_case cases[] = {
        {128, 128, 128, 128}, {-77, -100, -77, -100}, {1000, 7, 1000, 7},
        {128, 128, 128, 32},  {128, 128, 64, 128},
    };
    for (const build_case c : cases) {
        SCOPED_TRACE(testing::Message() << "screen (" << c.screen_span << ", " << c.screen_period
                                        << "), wide (" << c.wide_span << ", " << c.wide_period << ")");
        build_tunnel_tables(c.screen_span, c.screen_period);
        build_wide_tunnel_tables(c.wide_span, c.wide_period);
        // Entries column-major, keys row-major.
        for (size_t c = 0; c < 320; ++c)
            for (size_t r = 0; r < 240; ++r) {
                const size_t i = c * 240 + r;
                ASSERT_EQ(tunnel_keys[r * 320 + c], (tunnel_angle[i] & 63u) << 6 | (static_cast<uint32_t>(tunnel_distance[i]) & 63u)) << c << ", " << r;
            }
        for (size_t c = 0; c < 640; ++c)
            for (size_t r = 0; r < 480; ++r) {
                const size_t i = c * 480 + r;
                ASSERT_EQ(wide_tunnel_keys[r * 640 + c], (wide_tunnel_angle[i] & 63u) << 6 | (static_cast<uint32_t>(wide_tunnel_distance[i]) & 63u)) << c << ", " << r;
            }
    }
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);
}

}  // namespace
