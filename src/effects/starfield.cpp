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

void draw_starfield()
{
    clear_surface(screen, 0, 0, 0);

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
        const float depth = static_cast<float>(s.depth);
        const int32_t dx = truncate_to_int32(static_cast<double>(s.x / depth));
        const int32_t dy = truncate_to_int32(static_cast<double>(s.y / depth));
        if (dx < -centre_x || dx > screen_w - 1 - centre_x || dy < -centre_y
            || dy > screen_h - 1 - centre_y) {
            spawn_star(&s, i + 1);
            continue;
        }

        const SDL_Color& e = ramp_b[s.colour];
        put_pixel(screen, centre_x + dx, centre_y + dy, SDL_MapRGB(screen->format, e.r, e.g, e.b));
    }
}
