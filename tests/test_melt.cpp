// The melt: one frame against a reference walk, the invariants over many
// frames (columns stay apart, colours only run down, row 0 stays), the end
// state of vertical stripes, and pictures smaller than the screen.
#include "effects/melt.h"
#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/random.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int melt_w = 320;
constexpr int melt_h = 240;
constexpr int draws_per_frame = melt_w * melt_h;

// Fills a 16-bit surface with noise from its own generator (not rand, whose
// sequence belongs to the melt). The noise never holds the value avoid.
void fill_noise(SDL_Surface* s, uint32_t seed, uint32_t avoid = 0x10000)
{
    std::mt19937 gen(seed);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint32_t v = gen() & 0xFFFFu;
            if (v == avoid)
                v ^= 1u;
            put_pixel(s, x, y, v);
        }
}

std::vector<uint32_t> pixels_of(SDL_Surface* s)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            v.push_back(get_pixel(s, x, y));
    return v;
}

// The melt's walk written out plainly over a copy of the picture (row-major,
// w wide): 320 x 240 positions, column by column, one rand per position.
void reference_walk(std::vector<uint32_t>& p, int w)
{
    for (int x = 0; x < melt_w; ++x)
        for (int y = 0; y < melt_h; ++y) {
            const int s = random_next() % 3 + 1;
            if (y + s <= melt_h - 1)
                p[static_cast<size_t>((y + s) * w + x)] = p[static_cast<size_t>(y * w + x)];
        }
}

// The value rand gives after n draws from seed.
int rand_after(unsigned seed, int n)
{
    random_seed(seed);
    for (int i = 0; i < n; ++i)
        static_cast<void>(random_next());
    return random_next();
}

struct melt : testing::Test {
    void SetUp() override { test_open_screen(); }
    void TearDown() override
    {
        SDL_FreeSurface(melt_image);
        melt_image = nullptr;
    }
};

// One frame equals the reference walk: on the screen-sized picture, on the
// demo's own (rows of melt_padded_pitch bytes) and on a larger one (odd
// width, so rows are padded), where only the top-left 320x240 pixels melt;
// started right after seeding or after some draws of the running block. The
// frame draws exactly 320 x 240 random values and shows the picture.
TEST_F(melt, one_frame_equals_the_reference_walk)
{
    struct picture_case {
        int w;
        int h;
        int pitch; // 0: the surface's own
        int skipped; // draws taken before the melt
    };
    constexpr std::array<picture_case, 5> cases{{
        {320, 240, 0, 0},
        {320, 240, melt_padded_pitch, 0},
        {320, 240, melt_padded_pitch, 5},
        {320, 240, melt_padded_pitch, 30},
        {337, 251, 0, 12},
    }};
    constexpr uint32_t guard = 0xBEEF;
    for (const auto& [w, h, pitch, skipped] : cases) {
        SDL_Surface* backing = nullptr;
        if (pitch == 0) {
            melt_image = test_make_surface(w, h, 16);
        } else {
            // Three rows below the picture hold a guard value: no step
            // leaves the picture.
            backing = test_make_surface(pitch / 2, h + 3, 16);
            SDL_FillRect(backing, nullptr, guard);
            melt_image = SDL_CreateRGBSurfaceFrom(backing->pixels, w, h, 16, pitch, backing->format->Rmask,
                                                  backing->format->Gmask, backing->format->Bmask, 0);
            ASSERT_NE(melt_image, nullptr);
        }
        fill_noise(melt_image, 11, guard);
        std::vector<uint32_t> expected = pixels_of(melt_image);
        random_seed(7);
        for (int i = 0; i < skipped; ++i)
            static_cast<void>(random_next());
        reference_walk(expected, w);

        random_seed(7);
        for (int i = 0; i < skipped; ++i)
            static_cast<void>(random_next());
        clear_surface(screen, 0, 0, 0);
        melt_picture();
        const int next = random_next();
        const std::string name = std::to_string(w) + "x" + std::to_string(h) + " pitch "
                               + std::to_string(melt_image->pitch) + " after " + std::to_string(skipped);
        EXPECT_EQ(next, rand_after(7, skipped + draws_per_frame)) << name;
        EXPECT_EQ(melt_image->locked, 0) << "left locked";
        ASSERT_EQ(pixels_of(melt_image), expected) << name;
        // The picture is blitted at (0, 0), clipped by the screen.
        for (int y = 0; y < melt_h; ++y)
            for (int x = 0; x < melt_w; ++x)
                ASSERT_EQ(get_pixel(screen, x, y), expected[static_cast<size_t>(y * w + x)])
                    << name << ": screen at " << x << ", " << y;
        if (backing != nullptr) {
            for (int y = h; y < h + 3; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(get_pixel(backing, x, y), guard)
                        << name << ": written below the picture at " << x << ", " << y;
        }
        SDL_FreeSurface(melt_image);
        melt_image = nullptr;
        SDL_FreeSurface(backing);
    }
}

// Every pixel of a 32-bit picture names where it started, (x << 16) | y.
// Over many frames a pixel only ever holds a value from its own column and
// from its own row or above, and row 0 keeps its values.
TEST_F(melt, colours_stay_in_their_column_and_only_run_down)
{
    melt_image = test_make_surface(melt_w, melt_h, 32);
    for (int y = 0; y < melt_h; ++y)
        for (int x = 0; x < melt_w; ++x)
            put_pixel(melt_image, x, y, static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y));
    random_seed(3);
    for (int frame = 0; frame < 40; ++frame) {
        melt_picture();
        for (int x = 0; x < melt_w; ++x) {
            ASSERT_EQ(get_pixel(melt_image, x, 0), static_cast<uint32_t>(x) << 16);
            for (int y = 1; y < melt_h; ++y) {
                const uint32_t v = get_pixel(melt_image, x, y);
                ASSERT_EQ(static_cast<int>(v >> 16), x) << "frame " << frame << " at " << x << ", " << y;
                ASSERT_LE(static_cast<int>(v & 0xFFFFu), y) << "frame " << frame << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(melt, a_column_of_one_colour_stays_unchanged)
{
    melt_image = test_make_surface(melt_w, melt_h, 16);
    for (int x = 0; x < melt_w; ++x)
        for (int y = 0; y < melt_h; ++y)
            put_pixel(melt_image, x, y, static_cast<uint32_t>(x * 197 + 1));
    const std::vector<uint32_t> before = pixels_of(melt_image);
    random_seed(5);
    for (int frame = 0; frame < 10; ++frame)
        melt_picture();
    EXPECT_EQ(pixels_of(melt_image), before);
}

// Given frames enough, the picture turns into vertical stripes in the colours
// of its first row.
TEST_F(melt, many_frames_turn_every_column_into_its_top_colour)
{
    melt_image = test_make_surface(melt_w, melt_h, 16);
    fill_noise(melt_image, 23);
    std::vector<uint32_t> top(melt_w);
    for (int x = 0; x < melt_w; ++x)
        top[static_cast<size_t>(x)] = get_pixel(melt_image, x, 0);

    const auto striped = [&] {
        for (int x = 0; x < melt_w; ++x)
            for (int y = 0; y < melt_h; ++y)
                if (get_pixel(melt_image, x, y) != top[static_cast<size_t>(x)])
                    return false;
        return true;
    };
    random_seed(9);
    int frames = 0;
    while (!striped() && frames < 3000) {
        melt_picture();
        ++frames;
    }
    EXPECT_TRUE(striped()) << "not striped after " << frames << " frames";
    RecordProperty("frames_to_stripes", frames);
}

// A 100x50 picture melts exactly like the top-left corner of a full-sized
// one with the same random sequence, and still takes 320 x 240 draws a frame.
// Its pixels are allocated to fit, so under the address sanitizer any access
// past the last row is caught.
TEST_F(melt, a_small_picture_melts_like_the_corner_of_a_full_one)
{
    constexpr int w = 100;
    constexpr int h = 50;
    SDL_Surface* full = test_make_surface(melt_w, melt_h, 16);
    fill_noise(full, 31);
    melt_image = test_make_surface(w, h, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put_pixel(melt_image, x, y, get_pixel(full, x, y));

    for (int frame = 0; frame < 5; ++frame) {
        random_seed(100 + static_cast<unsigned>(frame));
        melt_picture();
        const int next = random_next();
        EXPECT_EQ(next, rand_after(100 + static_cast<unsigned>(frame), draws_per_frame));

        SDL_Surface* small = melt_image;
        melt_image = full;
        random_seed(100 + static_cast<unsigned>(frame));
        melt_picture();
        melt_image = small;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(get_pixel(melt_image, x, y), get_pixel(full, x, y))
                    << "frame " << frame << " at " << x << ", " << y;
    }
    SDL_FreeSurface(full);
}

// A 100x50 picture that is a window into a larger buffer filled with a guard
// value: the melt neither writes the guard area nor brings a guard value into
// the picture.
TEST_F(melt, a_small_picture_is_neither_read_nor_written_outside)
{
    constexpr uint32_t guard = 0xBEEF;
    constexpr int w = 100;
    constexpr int h = 50;
    constexpr int offset_x = 60; // the window's place in the buffer
    constexpr int offset_y = 80;
    SDL_Surface* buffer = test_make_surface(melt_w, melt_h, 16);
    SDL_FillRect(buffer, nullptr, guard);
    auto* corner = static_cast<uint8_t*>(buffer->pixels) + offset_y * buffer->pitch + offset_x * 2;
    melt_image = SDL_CreateRGBSurfaceFrom(corner, w, h, 16, buffer->pitch, buffer->format->Rmask,
                                          buffer->format->Gmask, buffer->format->Bmask, 0);
    ASSERT_NE(melt_image, nullptr);
    fill_noise(melt_image, 41, guard);

    random_seed(13);
    for (int frame = 0; frame < 20; ++frame)
        melt_picture();
    for (int y = 0; y < melt_h; ++y)
        for (int x = 0; x < melt_w; ++x) {
            const bool inside = x >= offset_x && x < offset_x + w && y >= offset_y && y < offset_y + h;
            if (inside)
                ASSERT_NE(get_pixel(buffer, x, y), guard) << "guard read into the picture at " << x << ", " << y;
            else
                ASSERT_EQ(get_pixel(buffer, x, y), guard) << "written outside at " << x << ", " << y;
        }
    SDL_FreeSurface(melt_image);
    melt_image = nullptr;
    SDL_FreeSurface(buffer);
}

} // namespace
