// Tests of the tunnel lookup tables: the conversion helpers at their edges,
// the telling entries of the demo's tables, and every entry of both pairs
// against a slow build that applies the cell formula to each cell.
#include "effects/tunnel_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr uint32_t uint32_max = std::numeric_limits<uint32_t>::max();

TEST(tunnel_conversions, truncate_to_int32_truncates_and_saturates)
{
    struct conversion_case {
        double value;
        int32_t expected;
    };
    const conversion_case cases[] = {
        {0.0, 0},           {-0.0, 0},
        {2.9, 2},           {-2.9, -2},
        {2147483647.0, int32_max},
        {2147483647.9, int32_max},
        {2147483648.0, int32_max},
        {1e300, int32_max}, {infinity, int32_max},
        {-2147483648.0, int32_min},
        {-2147483648.9, int32_min},
        {-2147483649.0, int32_min},
        {-infinity, int32_min},
        {std::nan(""), 0},
    };
    for (const conversion_case& c : cases)
        EXPECT_EQ(truncate_to_int32(c.value), c.expected) << "value " << c.value;
}

TEST(tunnel_conversions, truncate_to_uint32_gives_zero_for_every_sign_bit)
{
    struct conversion_case {
        double value;
        uint32_t expected;
    };
    const conversion_case cases[] = {
        {0.0, 0u},          {-0.0, 0u},
        {-1e-300, 0u},      {-0.5, 0u},
        {-1.0, 0u},         {-3e9, 0u},
        {-infinity, 0u},    {0.999, 0u},
        {63.99, 63u},       {2147483648.5, 2147483648u},
        {4294967295.9, uint32_max},
        {4294967296.0, uint32_max},
        {infinity, uint32_max},
        {std::nan(""), 0u},
    };
    for (const conversion_case& c : cases)
        EXPECT_EQ(truncate_to_uint32(c.value), c.expected) << "value " << c.value;
}

TEST(tunnel_conversions, remainder_takes_the_dividends_sign)
{
    EXPECT_EQ(remainder_toward_zero(int32_max, 128), 127);
    EXPECT_EQ(remainder_toward_zero(-7, 3), -1);
    EXPECT_EQ(remainder_toward_zero(7, -3), 1);
    EXPECT_EQ(remainder_toward_zero(-7, -3), -1);
    EXPECT_EQ(remainder_toward_zero(int32_min, -1), 0);
    EXPECT_EQ(remainder_toward_zero(int32_min, int32_min), 0);
    EXPECT_EQ(remainder_toward_zero(5, 0), 0);
}

// Slow reference tables, built cell by cell from the formula as written,
// with conversions of their own.
struct reference_tables {
    std::vector<int32_t> distance;
    std::vector<uint32_t> angle;
    std::vector<int32_t> wide_distance;
    std::vector<uint32_t> wide_angle;
};

int32_t reference_to_int32(double value)
{
    if (value >= 2147483648.0)
        return int32_max;
    if (value < -2147483648.0)
        return int32_min;
    return static_cast<int32_t>(std::trunc(value));
}

uint32_t reference_to_uint32(double value)
{
    if (std::signbit(value))
        return 0;
    if (value >= 4294967296.0)
        return uint32_max;
    return static_cast<uint32_t>(std::trunc(value));
}

int32_t reference_distance(double ratio, int32_t period, double squared_length)
{
    const double q = ratio / std::sqrt(squared_length);
    // The remainder is formed in 64 bits, where INT32_MIN % -1 is harmless.
    return static_cast<int32_t>(static_cast<int64_t>(reference_to_int32(q)) % period);
}

uint32_t reference_angle(double half_span, double dy, double dx)
{
    return reference_to_uint32((half_span * std::atan2(dy, dx)) / 3.1416);
}

double reference_ratio(int32_t distance_period)
{
    const float product = static_cast<float>(distance_period) * 32.0f;
    return static_cast<double>(product);
}

void build_reference_screen(reference_tables& out, int32_t angle_span, int32_t distance_period)
{
    const double ratio = reference_ratio(distance_period);
    const double half_span = angle_span * 0.5;
    out.distance.assign(320 * 240, 0);
    out.angle.assign(320 * 240, 0);
    for (int32_t c = 0; c < 320; ++c)
        for (int32_t r = 0; r < 240; ++r) {
            const double dx = c - 160.0;
            const double dy = r - 120.0;
            out.distance[c * 240 + r] = reference_distance(ratio, distance_period, dy * dy + dx * dx);
            out.angle[c * 240 + r] = reference_angle(half_span, dy, dx);
        }
}

void build_reference_wide(reference_tables& out, int32_t angle_span, int32_t distance_period)
{
    const double ratio = reference_ratio(distance_period);
    const double half_span = angle_span * 0.5;
    out.wide_distance.assign(640 * 480, 0);
    out.wide_angle.assign(640 * 480, 0);
    for (int32_t c = 0; c < 640; ++c)
        for (int32_t r = 0; r < 480; ++r) {
            const int32_t dx = c - 320;
            const int32_t dy = r - 240;
            const float sum = static_cast<float>(dy * dy + dx * dx);
            out.wide_distance[c * 480 + r] =
                reference_distance(ratio, distance_period, static_cast<double>(sum));
            out.wide_angle[c * 480 + r] =
                reference_angle(half_span, static_cast<double>(static_cast<float>(dy)),
                                static_cast<double>(static_cast<float>(dx)));
        }
}

// Index of the first entry where table differs from reference, or -1.
template <typename table_type, typename entry_type>
int64_t first_difference(const table_type& table, const std::vector<entry_type>& reference)
{
    for (size_t i = 0; i < reference.size(); ++i)
        if (table[i] != reference[i])
            return static_cast<int64_t>(i);
    return -1;
}

// Arguments of one build of both pairs of tables.
struct build_case {
    int32_t screen_span, screen_period;  // arguments of build_tunnel_tables
    int32_t wide_span, wide_period;      // arguments of build_wide_tunnel_tables
};

void PrintTo(const build_case& c, std::ostream* out)
{
    *out << "screen (" << c.screen_span << ", " << c.screen_period << "), wide (" << c.wide_span << ", "
         << c.wide_period << ")";
}

// Each build is a test of its own: under an emulator, where every double
// operation is a library call, one build and its reference take half a
// minute.
class every_entry : public testing::TestWithParam<build_case> {};

TEST_P(every_entry, matches_the_formula)
{
    const build_case& c = GetParam();
    reference_tables reference;
    build_tunnel_tables(c.screen_span, c.screen_period);
    build_wide_tunnel_tables(c.wide_span, c.wide_period);
    build_reference_screen(reference, c.screen_span, c.screen_period);
    build_reference_wide(reference, c.wide_span, c.wide_period);
    EXPECT_EQ(first_difference(tunnel_distance, reference.distance), -1);
    EXPECT_EQ(first_difference(tunnel_angle, reference.angle), -1);
    EXPECT_EQ(first_difference(wide_tunnel_distance, reference.wide_distance), -1);
    EXPECT_EQ(first_difference(wide_tunnel_angle, reference.wide_angle), -1);
}

INSTANTIATE_TEST_SUITE_P(
    tunnel_tables, every_entry,
    testing::Values(build_case{128, 128, 128, 128},                   // the demo's tables
                    build_case{-128, 128, -128, 128},                 // negative span: only the upper half turns
                    build_case{128, 128, 64, 128},                    // pairs built with different spans
                    build_case{128, 128, 128, 32},                    // same span, different periods
                    build_case{0, 7, 0, 7},                           // no angle at all, odd period
                    build_case{100, -1, 100, -1},                     // saturated centre % -1
                    build_case{-77, -100, 77, 100},                   // negative quotients keep their sign
                    build_case{int32_max, int32_max, int32_min, int32_min},
                    build_case{int32_min, 16777217, int32_max, 1},    // a period that single precision rounds
                    build_case{1, 128, 3, 128},                       // a few wide angle steps
                    build_case{512, 128, -512, 128},                  // the most steps walked along a column
                    build_case{513, 128, -513, 128},                  // just beyond: every cell on its own
                    build_case{200, 128, 100000, 128},                // many steps, entries far above 63
                    build_case{283, 128, 495, 128},                   // cells within a hair of an angle step
                    build_case{256, -2047, -256, 2048}));             // the largest ratio counted in integers; beyond

// The angle walk tells on which side of a step direction a cell lies by the
// sign of a test value made from the step's cosine and sine rounded to
// integers, and trusts that sign only beyond a margin of |dx| + |dy|; within
// it the cell takes the double formula. The rounding can move the test value
// by up to half that margin, either way. Of all cells and all spans the walk
// takes (|angle_span| up to 512), these two are moved furthest across a step:
// the first lies a hair short of step 176 but its test value says 0.46 of the
// margin past it, so a walk that steps on with too little margin gives it 176;
// the second lies a hair past step 25 but its test value says 0.456 of the
// margin short of it, so a walk that keeps its entry with too little margin
// gives it 24. So either margin scaled down far enough to give any cell a
// wrong entry gives one here; the cases above miss a cut to 0.45 on both
// sides, and miss any cut of the second. Both cells lie outside the
// screen-size window. Each span is also taken negated with the cell
// mirrored, which walks the column the other way.
TEST(tunnel_tables, angle_walk_keeps_its_margin_on_both_sides_of_a_step)
{
    struct near_step_case {
        int32_t angle_span;
        int32_t dx, dy;  // the cell, from the centre of the double-size pair
        uint32_t entry;  // its angle entry
    };
    const near_step_case cases[] = {
        {381, -201, 49, 175},    // scaled angle 175.99999985
        {-381, -201, -49, 175},
        {239, 219, 169, 25},     // scaled angle 25.00000004
        {-239, 219, -169, 25},
    };
    for (const near_step_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "span " << k.angle_span << ", cell (" << k.dx << ", "
                                        << k.dy << ")");
        build_wide_tunnel_tables(k.angle_span, 128);
        const uint32_t* column = wide_tunnel_angle.data() + (k.dx + 320) * 480;
        EXPECT_EQ(column[k.dy + 240], k.entry);
        // The rest of its column, the cells the walk passes before and after it.
        for (int32_t r = 0; r < 480; ++r) {
            if (r != k.dy + 240) {
                EXPECT_EQ(column[r], reference_angle(k.angle_span * 0.5, r - 240.0,
                                                     static_cast<double>(k.dx)))
                    << "dy " << r - 240;
            }
        }
    }
}

class demo_tunnel_tables : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        build_tunnel_tables(128, 128);
        build_wide_tunnel_tables(128, 128);
    }
};

TEST_F(demo_tunnel_tables, telling_entries)
{
    struct cell_case {
        int32_t c, r;
        int32_t distance;
        uint32_t angle;
    };
    const cell_case cases[] = {
        {160, 120, 127, 0}, {161, 120, 0, 0},   {159, 120, 0, 63},  {160, 121, 0, 31},
        {160, 119, 0, 0},   {161, 121, 80, 15}, {159, 121, 80, 47}, {150, 125, 110, 54},
        {100, 200, 40, 45}, {160, 239, 34, 31}, {160, 0, 34, 0},    {0, 120, 25, 63},
        {319, 120, 25, 0},  {0, 0, 20, 0},      {0, 239, 20, 50},   {319, 239, 20, 13},
    };
    for (const cell_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "cell (" << k.c << ", " << k.r << ")");
        EXPECT_EQ(tunnel_distance[k.c * 240 + k.r], k.distance);
        EXPECT_EQ(tunnel_angle[k.c * 240 + k.r], k.angle);
        // The same (dx, dy) in the double-size pair.
        EXPECT_EQ(wide_tunnel_distance[(k.c + 160) * 480 + k.r + 120], k.distance);
        EXPECT_EQ(wide_tunnel_angle[(k.c + 160) * 480 + k.r + 120], k.angle);
    }
}

TEST_F(demo_tunnel_tables, angle_entries_by_region)
{
    int32_t zero_angles = 0;
    for (int32_t c = 0; c < 320; ++c)
        for (int32_t r = 0; r < 240; ++r) {
            const uint32_t angle = tunnel_angle[c * 240 + r];
            if (angle == 0)
                ++zero_angles;
            EXPECT_LE(angle, 63u);
            if (r < 120) {
                EXPECT_EQ(angle, 0u) << "above the centre row, cell " << c << ", " << r;
            }
            if (r == 120) {
                EXPECT_EQ(angle, c < 160 ? 63u : 0u) << "centre row, column " << c;
            }
            if (c == 160 && r > 120) {
                EXPECT_EQ(angle, 31u) << "below the centre, row " << r;
            }
        }
    EXPECT_EQ(zero_angles, 39106);
}

TEST_F(demo_tunnel_tables, distances_are_mirror_symmetric_and_in_range)
{
    // Every (dx, dy) with all four mirror cells inside the table.
    for (int32_t dx = 0; dx < 160; ++dx)
        for (int32_t dy = 0; dy < 120; ++dy) {
            const int32_t entry = tunnel_distance[(160 + dx) * 240 + 120 + dy];
            ASSERT_EQ(tunnel_distance[(160 - dx) * 240 + 120 + dy], entry) << dx << ", " << dy;
            ASSERT_EQ(tunnel_distance[(160 + dx) * 240 + 120 - dy], entry) << dx << ", " << dy;
            ASSERT_EQ(tunnel_distance[(160 - dx) * 240 + 120 - dy], entry) << dx << ", " << dy;
        }
    for (const int32_t entry : wide_tunnel_distance) {
        ASSERT_GE(entry, 0);
        ASSERT_LE(entry, 127);
    }
    EXPECT_EQ(wide_tunnel_distance[320 * 480 + 240], 127);
    EXPECT_EQ(wide_tunnel_angle[320 * 480 + 240], 0u);
}

TEST_F(demo_tunnel_tables, screen_pair_is_the_middle_of_the_wide_pair)
{
    for (int32_t c = 0; c < 320; ++c)
        for (int32_t r = 0; r < 240; ++r) {
            ASSERT_EQ(tunnel_distance[c * 240 + r], wide_tunnel_distance[(c + 160) * 480 + r + 120])
                << c << ", " << r;
            ASSERT_EQ(tunnel_angle[c * 240 + r], wide_tunnel_angle[(c + 160) * 480 + r + 120])
                << c << ", " << r;
        }
}

}  // namespace
