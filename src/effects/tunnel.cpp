// The textured tunnel renderers: per pixel they look up a distance and an
// angle entry, add the time-driven shifts, mask to the 64x64 texture and copy
// that texel. All motion follows the platform's millisecond clock.
#include "effects/tunnel.h"

#include "effects/pixel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "shell/platform.h"

#include <cmath>

namespace {

constexpr int32_t frame_width = 320;
constexpr int32_t frame_height = 240;
constexpr int32_t wide_rows = 480;
constexpr uint32_t texture_mask = 63;

// Tunnel time in seconds. The ticks are widened as an unsigned count, so
// counts of 2^31 ms and more stay positive, and the quotient is rounded to
// single precision: every later product starts from that rounded value.
double tunnel_time()
{
    const uint32_t ticks = platform_ticks();
    const float seconds = static_cast<float>(static_cast<double>(ticks) / 1000.0);
    return static_cast<double>(seconds);
}

// Copies texels into the top-left 320x240 pixels of target, column by
// column. Pixel (x, y) reads the table entry (first_column + x) * rows +
// first_row + y, so each column of the frame walks a table column.
void draw_from_tables(SDL_Surface* target, const int32_t* distance, const uint32_t* angle,
                      int32_t rows, int32_t first_column, int32_t first_row, int32_t shift_x,
                      int32_t shift_y)
{
    SDL_Surface* texture = tunnel_texture;
    // The sums wrap as 32-bit integers; only their low 6 bits are used.
    const uint32_t add_u = static_cast<uint32_t>(shift_x);
    const uint32_t add_v = static_cast<uint32_t>(shift_y);
    for (int32_t x = 0; x < frame_width; ++x) {
        const int32_t first = (first_column + x) * rows + first_row;
        const int32_t* distance_column = distance + first;
        const uint32_t* angle_column = angle + first;
        for (int32_t y = 0; y < frame_height; ++y) {
            const uint32_t u = (static_cast<uint32_t>(distance_column[y]) + add_u) & texture_mask;
            const uint32_t v = (angle_column[y] + add_v) & texture_mask;
            const uint32_t value =
                get_pixel(texture, static_cast<int32_t>(u), static_cast<int32_t>(v));
            put_pixel(target, x, y, value);
        }
    }
}

}  // namespace

void draw_tunnel(SDL_Surface* target)
{
    const double t = tunnel_time();
    const int32_t shift_x = truncate_to_int32(t * 64.0);
    const int32_t shift_y = truncate_to_int32(t * 16.0);
    draw_from_tables(target, tunnel_distance.data(), tunnel_angle.data(), frame_height, 0, 0,
                     shift_x, shift_y);
}

void draw_roaming_tunnel(SDL_Surface* target)
{
    const double t = tunnel_time();
    const int32_t shift_x = truncate_to_int32(t * 64.0);
    const int32_t shift_y = truncate_to_int32(t * 16.0);
    // The window over the double-size tables wanders by up to 80 columns and
    // 60 rows about the cell (80, 60), so it always stays inside them.
    const int32_t look_x = truncate_to_int32(std::sin(t) * 80.0);
    const int32_t look_y = truncate_to_int32(std::sin(t + t) * 60.0);
    draw_from_tables(target, wide_tunnel_distance.data(), wide_tunnel_angle.data(), wide_rows,
                     look_x + 80, look_y + 60, shift_x, shift_y);
}
