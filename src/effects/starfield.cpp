// The 3D starfield: 512 stars in fixed slots fly towards the viewer a fixed
// depth per frame and are plotted as single pixels coloured from ramp B.
// Owns the star table.
#include "effects/starfield.h"

#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/colour_ramps.h"
#include "shell/convert.h"
#include "shell/demo.h"
#include "shell/random.h"

#include <cstdlib>
#include <cstring>
#include <limits>

std::array<star, 512> stars{};

namespace {

constexpr int32_t centre_x = 160;
constexpr int32_t centre_y = 120;
constexpr int32_t screen_w = 320;
constexpr int32_t screen_h = 240;

// The next random value as a unit in [0, 1): r * 2^-31, in double precision.
double random_unit()
{
    return static_cast<double>(random_next()) * (1.0 / 2147483648.0);
}

// One star-space coordinate from a random unit: uniform in [-10, 10),
// rounded to single precision.
float random_coordinate()
{
    return static_cast<float>(random_unit() * 20.0 - 10.0);
}

} // namespace

// The single-precision quotient coordinate / depth, rounded to nearest as
// the processor divides, truncated toward zero: what
// truncate_to_int32(static_cast<double>(coordinate / static_cast<float>(depth)))
// gives, in integer arithmetic (on the console every float division, widening
// and comparison is a library call, some 300 cycles a coordinate).
// Truncation gives floor(v) of the exact quotient v = |coordinate| / depth
// unless the rounding takes v up to the integer n = floor(v) + 1. It never
// does: below 2^24 every integer lies on the floats' grid, so |coordinate| is
// at least one unit u of its last place below n * depth, and n - v >= u /
// depth; |coordinate| = v * depth lies at least floor(log2 depth) binades
// above v, so u is at least 2^floor(log2 depth) > depth / 2 units of v's last
// place, and n - v is more than half a unit: v rounds to below n. So the
// result is floor(|coordinate| / depth) with the coordinate's sign; with
// |coordinate| = M * 2^-k (M the 24-bit significand), floor(M / (depth * 2^k)).
// Coordinates of 2^23 and more, infinities and NaN take the float formula.
int32_t projected_offset(float coordinate, int32_t depth)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &coordinate, sizeof bits);
    const uint32_t biased = bits >> 23 & 0xff;
    if (biased >= 150 || depth < 1)
        return truncate_to_int32(static_cast<double>(coordinate / static_cast<float>(depth)));
    // |coordinate| = significand * 2^-shift, shift >= 1; below 1 (a shift
    // of 24 or more, or a divisor above the significand) the quotient is 0.
    const uint32_t significand = biased == 0 ? (bits & 0x7fffff) : (bits & 0x7fffff) | 0x800000;
    const uint32_t shift = biased == 0 ? 149 : 150 - biased;
    if (shift >= 24)
        return 0;
    const uint64_t divisor = static_cast<uint64_t>(depth) << shift;
    if (divisor > significand)
        return 0;
    const auto magnitude = static_cast<int32_t>(significand / static_cast<uint32_t>(divisor));
    return (bits >> 31) != 0 ? -magnitude : magnitude;
}

void spawn_star(star* s, int32_t n)
{
    // The three random values are taken in the order x, y, speed.
    s->x = random_coordinate();
    s->y = random_coordinate();
    // The scale to star space is a single-precision product.
    s->x = s->x * 3072.0f;
    s->y = s->y * 3072.0f;
    s->depth = static_cast<int16_t>(n);
    const double u = random_unit();
    s->speed = static_cast<int16_t>(2 + truncate_to_int32(u + u));
    s->colour = static_cast<uint8_t>(n >> 2);
}

void init_starfield()
{
    for (int32_t i = 0; i < static_cast<int32_t>(stars.size()); ++i)
        spawn_star(&stars[static_cast<size_t>(i)], i + 1);
}

namespace {

// Advances, projects, respawns and plots every star.
void move_and_plot_stars()
{
    for (int32_t i = 0; i < static_cast<int32_t>(stars.size()); ++i) {
        star& s = stars[static_cast<size_t>(i)];

        // Advance in 16-bit arithmetic; a star that passed the viewer is
        // replaced and shown at its fresh depth in this same frame.
        s.depth = static_cast<int16_t>(s.depth - s.speed);
        if (s.depth < 1)
            spawn_star(&s, i + 1);

        // Project: single-precision quotients, truncated toward zero before
        // the centre is added (so -0.9 lands on the centre, not left of it).
        // The bounds are tested on the offsets, which keeps the sums in range.
        const int32_t dx = projected_offset(s.x, s.depth);
        const int32_t dy = projected_offset(s.y, s.depth);
        if (dx < -centre_x || dx > screen_w - 1 - centre_x || dy < -centre_y
            || dy > screen_h - 1 - centre_y) {
            spawn_star(&s, i + 1);
            continue;
        }

        const SDL_Color& e = ramp_b[s.colour];
        put_pixel(screen, centre_x + dx, centre_y + dy, SDL_MapRGB(screen->format, e.r, e.g, e.b));
    }
}

} // namespace

void draw_starfield()
{
    clear_surface(screen, 0, 0, 0);
    move_and_plot_stars();
}

void draw_starfield_left_of(int32_t columns)
{
    clear_columns(screen, columns, 0, 0, 0);
    move_and_plot_stars();
}
