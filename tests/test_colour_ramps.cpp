// Tests of the two colour ramps: the named entries of each ramp, the 3-step
// climb of ramp A and the white, grey and black stretches of ramp B.
#include "shell/colour_ramps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct ramp_entry_case {
    size_t index;
    uint8_t r, g, b;
};

class ColourRamps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_colour_ramps(); }
};

TEST_F(ColourRamps, RampAEntries)
{
    constexpr ramp_entry_case cases[] = {
        {0, 0, 0, 0},       {1, 3, 0, 0},         {2, 6, 0, 0},       {80, 240, 0, 0},
        {81, 243, 3, 0},    {85, 255, 15, 0},     {86, 255, 18, 0},   {152, 255, 216, 0},
        {160, 255, 240, 0}, {161, 255, 243, 3},   {165, 255, 255, 15}, {176, 255, 255, 48},
        {197, 255, 255, 111}, {244, 255, 255, 252}, {245, 255, 255, 255},
    };
    for (const ramp_entry_case& c : cases) {
        SCOPED_TRACE(c.index);
        const SDL_Color& e = ramp_a[c.index];
        EXPECT_EQ(e.r, c.r);
        EXPECT_EQ(e.g, c.g);
        EXPECT_EQ(e.b, c.b);
        EXPECT_EQ(e.unused, 0);
    }
}

TEST_F(ColourRamps, RampAClimbsByThreeAndEndsAtItsFirstWhite)
{
    for (size_t k = 1; k < ramp_a.size(); ++k) {
        SCOPED_TRACE(k);
        const SDL_Color& lo = ramp_a[k - 1];
        const SDL_Color& hi = ramp_a[k];
        for (int32_t step : {hi.r - lo.r, hi.g - lo.g, hi.b - lo.b})
            EXPECT_TRUE(step == 0 || step == 3) << step;
        EXPECT_EQ(hi.unused, 0);
        // Only the last entry is white.
        if (k + 1 < ramp_a.size()) {
            EXPECT_FALSE(hi.r == 255 && hi.g == 255 && hi.b == 255);
        }
    }
}

TEST_F(ColourRamps, RampBEntries)
{
    struct grey_case {
        size_t index;
        uint8_t level;
    };
    constexpr grey_case cases[] = {
        {0, 255}, {20, 255}, {21, 250}, {22, 245}, {50, 105}, {70, 5}, {71, 0}, {72, 0}, {128, 0}, {255, 0},
    };
    for (const grey_case& c : cases) {
        SCOPED_TRACE(c.index);
        const SDL_Color& e = ramp_b[c.index];
        EXPECT_EQ(e.r, c.level);
        EXPECT_EQ(e.g, c.level);
        EXPECT_EQ(e.b, c.level);
        EXPECT_EQ(e.unused, 0);
    }
}

TEST_F(ColourRamps, RampBHasTwentyOneWhitesThenStepsOfFiveThenOnlyBlack)
{
    size_t whites = 0;
    for (size_t k = 0; k < ramp_b.size(); ++k) {
        SCOPED_TRACE(k);
        const SDL_Color& e = ramp_b[k];
        EXPECT_TRUE(e.r == e.g && e.g == e.b && e.unused == 0);
        if (e.r == 255)
            ++whites;
        if (k >= 71) {
            EXPECT_EQ(e.r, 0);
        } else if (k > 0 && ramp_b[k - 1].r != 255) {
            EXPECT_EQ(ramp_b[k - 1].r - e.r, 5);
        }
    }
    EXPECT_EQ(whites, 21u);
}

} // namespace
