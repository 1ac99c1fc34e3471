// Tests of the starfield: spawns and frames against a reference model run
// here from the same rand values, truncation of the projection toward the
// centre, and the respawn rules.
#include "effects/starfield.h"

#include "effects/pixel.h"
#include "shell/colour_ramps.h"
#include "shell/convert.h"
#include "shell/demo.h"
#include "shell/random.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The reference's own record of a star, in plain ints where it can be.
struct model_star {
    float x;
    float y;
    int32_t depth;
    int32_t speed;
    int32_t colour;
};

// One coordinate from one rand value: [-10, 10) rounded to float, then
// scaled in float.
float model_coordinate(int32_t r)
{
    const float unit_range = static_cast<float>(static_cast<double>(r) / 2147483648.0 * 20.0 - 10.0);
    return unit_range * 3072.0f;
}

model_star model_spawn(int32_t n)
{
    model_star s{};
    const int32_t r1 = random_next();
    const int32_t r2 = random_next();
    const int32_t r3 = random_next();
    s.x = model_coordinate(r1);
    s.y = model_coordinate(r2);
    s.depth = n;
    s.speed = r3 < (1 << 30) ? 2 : 3;
    s.colour = n / 4;
    return s;
}

// The grey that a star of the given colour index is plotted in.
uint32_t model_grey(int32_t colour)
{
    const int32_t level = colour <= 20 ? 255 : colour >= 71 ? 0 : 355 - 5 * colour;
    const auto v = static_cast<uint8_t>(level);
    return SDL_MapRGB(screen->format, v, v, v);
}

// The whole table and what happened in one frame of the model.
struct model_field {
    std::vector<model_star> stars;
    std::vector<uint32_t> frame;   // the expected screen
    std::vector<int32_t> respawns; // respawns per slot in the last frame
    int32_t slot_511_fresh_projections = 0; // projections of slot 511 near its spawn depth
    int32_t slot_511_fresh_sent_back = 0;   // ... of which landed off screen
};

void model_init(model_field& m)
{
    m.stars.clear();
    for (int32_t i = 0; i < 512; ++i)
        m.stars.push_back(model_spawn(i + 1));
}

void model_frame(model_field& m)
{
    m.frame.assign(320 * 240, SDL_MapRGB(screen->format, 0, 0, 0));
    m.respawns.assign(512, 0);
    for (int32_t i = 0; i < 512; ++i) {
        model_star& s = m.stars[static_cast<size_t>(i)];
        s.depth -= s.speed;
        if (s.depth < 1) {
            s = model_spawn(i + 1);
            ++m.respawns[static_cast<size_t>(i)];
        }
        const float d = static_cast<float>(s.depth);
        const int32_t sx = static_cast<int32_t>(std::trunc(s.x / d)) + 160;
        const int32_t sy = static_cast<int32_t>(std::trunc(s.y / d)) + 120;
        // Slot 511 in the first frame after a spawn (depth 512 down to 509).
        const bool at_spawn_depth = i == 511 && s.depth >= 509;
        if (at_spawn_depth)
            ++m.slot_511_fresh_projections;
        if (sx < 0 || sx > 319 || sy < 0 || sy > 239) {
            if (at_spawn_depth)
                ++m.slot_511_fresh_sent_back;
            s = model_spawn(i + 1);
            ++m.respawns[static_cast<size_t>(i)];
            continue;
        }
        m.frame[static_cast<size_t>(sy * 320 + sx)] = model_grey(s.colour);
    }
}

// Compares the star table with the model, field by field.
void expect_same_stars(const model_field& m, int32_t frame)
{
    for (size_t i = 0; i < 512; ++i) {
        const star& s = stars[i];
        const model_star& e = m.stars[i];
        ASSERT_TRUE(s.x == e.x && s.y == e.y && s.depth == e.depth && s.speed == e.speed
                    && s.colour == e.colour)
            << "frame " << frame << ", slot " << i << ": (" << s.x << ", " << s.y << ", " << s.depth
            << ", " << s.speed << ", " << int{s.colour} << ") instead of (" << e.x << ", " << e.y
            << ", " << e.depth << ", " << e.speed << ", " << e.colour << ")";
    }
}


class Starfield : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test_open_screen();
        build_colour_ramps();
    }

    // Every star parked far off in a corner where it neither respawns nor
    // shows (black at about (10, 10)), so one slot can be studied alone.
    static void park_all_stars()
    {
        for (star& s : stars)
            s = star{-75000.0f, -55000.0f, 500, 2, 100};
    }
};

TEST_F(Starfield, InitSpawnsEverySlotInOrder)
{
    random_seed(2024);
    init_starfield();
    const int32_t next = random_next();

    model_field m;
    random_seed(2024);
    model_init(m);
    expect_same_stars(m, 0);
    EXPECT_EQ(random_next(), next) << "init_starfield takes 3 x 512 values";

    EXPECT_EQ(stars[0].depth, 1);
    EXPECT_EQ(stars[0].colour, 0);
    EXPECT_EQ(stars[511].depth, 512);
    EXPECT_EQ(stars[511].colour, 128);
    for (const star& s : stars) {
        EXPECT_TRUE(s.speed == 2 || s.speed == 3);
        EXPECT_TRUE(s.x >= -30720.0f && s.x <= 30720.0f && s.y >= -30720.0f && s.y <= 30720.0f);
    }
}

// 400 frames: every slot 511 lifetime and a good many respawns of the
// others, with the table and the screen checked after each frame.
TEST_F(Starfield, FramesFollowTheModel)
{
    model_field m;
    random_seed(99);
    init_starfield();
    random_seed(99);
    model_init(m);

    int32_t slot_0_frames_with_respawn = 0;
    int32_t second_respawns = 0;
    int32_t stars_on_screen = 0;
    constexpr int32_t frames = 400;
    for (int32_t f = 1; f <= frames; ++f) {
        // The screen starts as garbage: the frame must clear it itself.
        // Both sides of a frame draw from the same sequence, seeded per frame.
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 0, 255));
        random_seed(static_cast<unsigned>(1000 + f));
        draw_starfield();
        random_seed(static_cast<unsigned>(1000 + f));
        model_frame(m);
        expect_same_stars(m, f);
        ASSERT_EQ(screen_differences(m.frame), 0) << "frame " << f;
        if (m.respawns[0] > 0)
            ++slot_0_frames_with_respawn;
        for (int32_t r : m.respawns)
            if (r == 2)
                ++second_respawns;
        stars_on_screen = 0;
        for (uint32_t v : m.frame)
            if (v != SDL_MapRGB(screen->format, 0, 0, 0))
                ++stars_on_screen;
    }
    EXPECT_EQ(slot_0_frames_with_respawn, frames);
    EXPECT_GT(second_respawns, frames) << "slot 0 alone respawns twice in most frames";
    EXPECT_GT(m.slot_511_fresh_projections, 0);
    EXPECT_EQ(m.slot_511_fresh_sent_back, 0);
    EXPECT_GT(stars_on_screen, 50) << "the white and grey stars are visible";
}

// Slot 511 at its spawn depth: the extreme positions stay on screen.
TEST_F(Starfield, DeepestSlotStaysOnScreenAtItsSpawnDepth)
{
    park_all_stars();
    for (const float x : {-30720.0f, 30720.0f}) {
        for (const float y : {-30720.0f, 30720.0f}) {
            stars[511] = star{x, y, 514, 2, 128};
            random_seed(1);
            const int32_t first = random_next();
            random_seed(1);
            draw_starfield();
            EXPECT_EQ(random_next(), first) << "no respawn";
            EXPECT_EQ(stars[511].depth, 512);
        }
    }
}

struct projection_case {
    float x;
    float y;
    int16_t depth; // before the frame's decrement of 2
    int32_t column;
    int32_t row;   // -1: off screen, respawned
};

// Quotients truncate toward zero, so -0.95 lands on the centre and -1.5 one
// pixel left of it; the screen's edges are inclusive.
TEST_F(Starfield, ProjectionTruncatesTowardTheCentre)
{
    constexpr projection_case cases[] = {
        {-9.5f, -9.5f, 12, 160, 120},   {9.5f, 9.5f, 12, 160, 120},     {-15.0f, -15.0f, 12, 159, 119},
        {15.0f, 15.0f, 12, 161, 121},   {-1600.0f, -1200.0f, 12, 0, 0}, {1599.0f, 1199.0f, 12, 319, 239},
        {1600.0f, 0.0f, 12, -1, -1},    {0.0f, 1200.0f, 12, -1, -1},    {-1610.0f, 0.0f, 12, -1, -1},
        {0.0f, -1210.0f, 12, -1, -1},
    };
    const uint32_t white = SDL_MapRGB(screen->format, 255, 255, 255);
    for (const projection_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        park_all_stars();
        stars[40] = star{c.x, c.y, c.depth, 2, 41 >> 2};
        random_seed(8);
        draw_starfield();
        int32_t white_pixels = 0;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x)
                if (get_pixel(screen, x, y) == white)
                    ++white_pixels;
        if (c.row < 0) {
            EXPECT_EQ(white_pixels, 0);
            EXPECT_EQ(stars[40].depth, 41) << "respawned";
        } else {
            EXPECT_EQ(white_pixels, 1);
            EXPECT_EQ(get_pixel(screen, c.column, c.row), white);
            EXPECT_EQ(stars[40].depth, c.depth - 2);
        }
    }
}

// Slot 0 passes the viewer, is respawned at depth 1 and projected at once;
// landing off screen, it is respawned a second time in the same frame.
TEST_F(Starfield, FreshStarOffScreenIsRespawnedAgainInTheSameFrame)
{
    park_all_stars();
    stars[0] = star{0.0f, 0.0f, 1, 2, 0};

    random_seed(31);
    const model_star first = model_spawn(1);
    const int32_t fx = static_cast<int32_t>(std::trunc(first.x)) + 160;
    const int32_t fy = static_cast<int32_t>(std::trunc(first.y)) + 120;
    ASSERT_TRUE(fx < 0 || fx > 319 || fy < 0 || fy > 239) << "seed gives an off-screen first spawn";
    const model_star second = model_spawn(1);
    const int32_t next = random_next();

    random_seed(31);
    draw_starfield();
    EXPECT_EQ(stars[0].x, second.x);
    EXPECT_EQ(stars[0].y, second.y);
    EXPECT_EQ(stars[0].depth, 1);
    EXPECT_EQ(stars[0].speed, second.speed);
    EXPECT_EQ(random_next(), next) << "six values taken";
    EXPECT_EQ(get_pixel(screen, 160, 120), SDL_MapRGB(screen->format, 0, 0, 0));
}

// A star that passes the viewer and lands on screen is drawn in that frame.
TEST_F(Starfield, FreshStarOnScreenIsDrawnInTheSameFrame)
{
    park_all_stars();
    stars[100] = star{0.0f, 0.0f, 2, 3, 101 >> 2};

    // The first seed whose fresh star lands on screen at depth 101.
    unsigned seed = 1;
    model_star fresh{};
    int32_t sx = 0;
    int32_t sy = 0;
    for (;; ++seed) {
        random_seed(seed);
        fresh = model_spawn(101);
        sx = static_cast<int32_t>(std::trunc(fresh.x / 101.0f)) + 160;
        sy = static_cast<int32_t>(std::trunc(fresh.y / 101.0f)) + 120;
        if (sx >= 0 && sx <= 319 && sy >= 0 && sy <= 239)
            break;
    }
    random_seed(seed);
    draw_starfield();
    EXPECT_EQ(stars[100].depth, 101);
    EXPECT_EQ(stars[100].x, fresh.x);
    EXPECT_EQ(stars[100].y, fresh.y);
    EXPECT_EQ(get_pixel(screen, sx, sy), model_grey(25));
}

} // namespace

// The projection's integer quotient against the float formula it stands for,
// for every depth a star can have: coordinates on every multiple of the
// depth and the floats next to it (where the rounding decides between two
// integers), halves of odd multiples, values around 1, and a spread of
// ordinary coordinates, on both signs.
TEST(Projection, IntegerQuotientMatchesTheFloatDivision)
{
    auto by_float = [](float x, int32_t depth) {
        return truncate_to_int32(static_cast<double>(x / static_cast<float>(depth)));
    };
    uint32_t lcg = 12345;
    int32_t mismatches = 0;
    for (int32_t depth = 1; depth <= 512; ++depth) {
        std::vector<float> xs{0.0f, 1e-30f, 0.99999994f, 1.0f, 30720.0f, 16777215.0f};
        for (int32_t k = 0; k * depth <= 30720; ++k) {
            const auto exact = static_cast<float>(k * depth);
            xs.push_back(exact);
            xs.push_back(std::nextafter(exact, 0.0f));
            xs.push_back(std::nextafter(exact, 40000.0f));
            xs.push_back(exact + 0.5f * static_cast<float>(depth));
        }
        for (int32_t i = 0; i < 200; ++i) {
            lcg = lcg * 1103515245u + 12345u;
            xs.push_back(static_cast<float>(lcg >> 1) / 2147483648.0f * 30720.0f);
        }
        for (const float x : xs)
            for (const float signed_x : {x, -x})
                if (projected_offset(signed_x, depth) != by_float(signed_x, depth) && ++mismatches <= 5)
                    ADD_FAILURE() << signed_x << " / " << depth << ": " << projected_offset(signed_x, depth)
                                  << " instead of " << by_float(signed_x, depth);
    }
    EXPECT_EQ(mismatches, 0);
}
