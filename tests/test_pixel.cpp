// Raw pixel access on surfaces of every depth, padded rows included.
#include "effects/pixel.h"
#include "font/SFonttr.h"
#include "shell/assets.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct depth_case {
    int bits;
    uint32_t written;
    uint32_t read_back;
};

TEST(pixel, stores_only_the_bits_of_the_depth_and_leaves_neighbours_alone)
{
    const std::array<depth_case, 4> cases{{
        {8, 0xABCDEF12u, 0x12u},
        {16, 0xABCDEF12u, 0xEF12u},
        {24, 0xABCDEF12u, 0xCDEF12u},
        {32, 0xABCDEF12u, 0xABCDEF12u},
    }};
    for (const depth_case& c : cases) {
        SDL_Surface* s = test_make_surface(5, 3, c.bits);
        ASSERT_NE(s, nullptr);
        const int bpp = s->format->BytesPerPixel;
        put_pixel(s, 2, 1, c.written);
        EXPECT_EQ(get_pixel(s, 2, 1), c.read_back) << c.bits << " bits";
        EXPECT_EQ(get_pixel(s, 1, 1), 0u) << c.bits << " bits";
        EXPECT_EQ(get_pixel(s, 3, 1), 0u) << c.bits << " bits";
        // Byte layout: the pixel's bytes hold the value least significant first
        // (this machine and the console are little-endian), nothing beyond them.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + s->pitch;
        for (int i = 0; i < bpp; ++i)
            EXPECT_EQ(row[2 * bpp + i], static_cast<uint8_t>(c.written >> (8 * i))) << c.bits;
        EXPECT_EQ(row[3 * bpp], 0u);
        SDL_FreeSurface(s);
    }
}

TEST(pixel, eight_bit_values_are_never_sign_extended)
{
    SDL_Surface* s = test_make_surface(2, 2, 8);
    put_pixel(s, 1, 1, 0xFFu);
    EXPECT_EQ(get_pixel(s, 1, 1), 255u);
    SDL_FreeSurface(s);
}

TEST(pixel, rows_are_pitch_bytes_apart_not_width_times_depth)
{
    // A 3-pixel-wide 16-bit picture in rows padded to 16 bytes.
    std::vector<uint16_t> memory(8 * 4, 0);
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(memory.data(), 3, 4, 16, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(s, nullptr);
    put_pixel(s, 0, 1, 0x1234);
    put_pixel(s, 2, 3, 0xBEEF);
    EXPECT_EQ(memory[8], 0x1234);
    EXPECT_EQ(memory[3 * 8 + 2], 0xBEEF);
    EXPECT_EQ(get_pixel(s, 0, 1), 0x1234u);
    EXPECT_EQ(get_pixel(s, 2, 3), 0xBEEFu);
    SDL_FreeSurface(s);
}

// The screen's clear fills whole cache lines in bursts and the ragged ends
// apart: it must leave exactly what SDL_FillRect leaves, wherever the rows
// start and end against those lines and words.
struct clear_case {
    int start_halfwords; // where the pixels begin in the memory, in 2-byte steps
    int w;
    int h;
    int pitch;
    SDL_Rect clip;
};

TEST(pixel, clear_surface_leaves_what_sdl_fill_rect_leaves)
{
    const std::array<clear_case, 6> cases{{
        {0, 320, 3, 640, {0, 0, 320, 3}},  // rows without padding: one run
        {1, 45, 4, 96, {0, 0, 45, 4}},     // starts on a halfword, odd width, padded rows
        {2, 40, 3, 80, {0, 0, 40, 3}},     // starts on a word, not a line
        {16, 40, 3, 80, {3, 1, 33, 2}},    // a clip rectangle with odd ends
        {0, 7, 3, 14, {0, 0, 7, 3}},       // rows shorter than a line
        {5, 64, 2, 128, {0, 0, 0, 0}},     // nothing to fill
    }};
    for (const clear_case& c : cases) {
        const size_t halfwords = static_cast<size_t>(c.start_halfwords + c.h * c.pitch / 2 + 16);
        std::vector<uint16_t> ours(halfwords);
        for (size_t i = 0; i < ours.size(); ++i)
            ours[i] = static_cast<uint16_t>(0x9000u + i);
        std::vector<uint16_t> sdls = ours;
        SDL_Surface* a = SDL_CreateRGBSurfaceFrom(ours.data() + c.start_halfwords, c.w, c.h, 16, c.pitch,
                                                  0xF800, 0x07E0, 0x001F, 0);
        SDL_Surface* b = SDL_CreateRGBSurfaceFrom(sdls.data() + c.start_halfwords, c.w, c.h, 16, c.pitch,
                                                  0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        SDL_Rect clip = c.clip;
        SDL_SetClipRect(a, &clip);
        clip = c.clip;
        SDL_SetClipRect(b, &clip);
        clear_surface(a, 0x20, 0x40, 0x80);
        SDL_FillRect(b, nullptr, SDL_MapRGB(b->format, 0x20, 0x40, 0x80));
        EXPECT_EQ(ours, sdls) << c.w << "x" << c.h << " pitch " << c.pitch << " from halfword "
                              << c.start_halfwords;
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
    }
}

TEST(pixel, unsupported_depths_are_left_alone_and_read_as_zero)
{
    SDL_Surface* s = test_make_surface(2, 2, 32);
    SDL_FillRect(s, nullptr, 0x11223344u);
    const Uint8 real_depth = s->format->BytesPerPixel;
    for (const Uint8 depth : {Uint8{0}, Uint8{5}}) {
        s->format->BytesPerPixel = depth;
        put_pixel(s, 1, 1, 0xFFFFFFFFu);
        EXPECT_EQ(get_pixel(s, 1, 1), 0u);
    }
    s->format->BytesPerPixel = real_depth;
    EXPECT_EQ(get_pixel(s, 1, 1), 0x11223344u);
    SDL_FreeSurface(s);
}

#ifdef VORELUND_RANGECHECK
TEST(pixel_range_check, an_x_past_the_width_stops_the_program_even_inside_the_pixels)
{
    // 10 pixels a row: x = 10 of row 0 is the first pixel of row 1; and with
    // width 5 at 3 bytes and pitch 16, x = 5 of row 1 starts in its padding.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_Surface* rows = test_make_surface(10, 4, 16);
    SDL_Surface* padded = test_make_surface(5, 3, 24);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(padded, nullptr);
    ASSERT_GT(padded->pitch, 5 * 3);
    EXPECT_DEATH(put_pixel(rows, 10, 0, 1), "pixel.h:[0-9]+: range check failed");
    EXPECT_DEATH(get_pixel(padded, 5, 1), "pixel.h:[0-9]+: range check failed");
    EXPECT_DEATH(GetPixel(rows, 10, 0), "SFonttr.cpp:[0-9]+: range check failed: X<Surface->w");
    SDL_FreeSurface(rows);
    SDL_FreeSurface(padded);
}
#endif

} // namespace
