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

// Copies one texel: the table entries d and a, shifted and masked to the
// texture, pick the texel for target pixel (x, y).
[[gnu::always_inline]] inline void copy_texel(SDL_Surface* texture, SDL_Surface* target,
                                              int32_t x, int32_t y, int32_t d, uint32_t a,
                                              uint32_t add_u, uint32_t add_v)
{
    // The sums wrap as 32-bit integers; only their low 6 bits are used.
    const uint32_t u = (static_cast<uint32_t>(d) + add_u) & texture_mask;
    const uint32_t v = (a + add_v) & texture_mask;
    put_pixel(target, x, y, get_pixel(texture, static_cast<int32_t>(u), static_cast<int32_t>(v)));
}

// Copies texels into the top-left 320x240 pixels of target, column by
// column. Pixel (x, y) reads the table entry (first_column + x) * rows +
// first_row + y, so each column of the frame walks a table column.
//
// texture and target are local stand-ins for the real surfaces (see
// draw_from_tables): the pixel accessors store through pointers the compiler
// cannot prove apart from a real SDL_Surface, so with the real surfaces it
// would reload pitch, format and depth for every pixel. Nothing writes the
// stand-ins, so those reads move out of the loop, and where the depth is
// known the accessors' choice by depth folds away. Eight pixels per step cut
// the loop's own overhead (the frame height is a multiple of 8).
[[gnu::always_inline]] inline void copy_texels(SDL_Surface* texture, SDL_Surface* target,
                                               const int32_t* distance, const uint32_t* angle,
                                               int32_t rows, int32_t first_column,
                                               int32_t first_row, int32_t shift_x,
                                               int32_t shift_y)
{
    const uint32_t add_u = static_cast<uint32_t>(shift_x);
    const uint32_t add_v = static_cast<uint32_t>(shift_y);
    for (int32_t x = 0; x < frame_width; ++x) {
        const int32_t first = (first_column + x) * rows + first_row;
        const int32_t* d = distance + first;
        const uint32_t* a = angle + first;
        for (int32_t y = 0; y < frame_height; y += 8) {
            copy_texel(texture, target, x, y, d[y], a[y], add_u, add_v);
            copy_texel(texture, target, x, y + 1, d[y + 1], a[y + 1], add_u, add_v);
            copy_texel(texture, target, x, y + 2, d[y + 2], a[y + 2], add_u, add_v);
            copy_texel(texture, target, x, y + 3, d[y + 3], a[y + 3], add_u, add_v);
            copy_texel(texture, target, x, y + 4, d[y + 4], a[y + 4], add_u, add_v);
            copy_texel(texture, target, x, y + 5, d[y + 5], a[y + 5], add_u, add_v);
            copy_texel(texture, target, x, y + 6, d[y + 6], a[y + 6], add_u, add_v);
            copy_texel(texture, target, x, y + 7, d[y + 7], a[y + 7], add_u, add_v);
        }
    }
}

// A stand-in for surface holding the fields the pixel accessors read
// (pixels, pitch, depth; the size for the debug range check), with its own
// copy of the pixel format.
void make_stand_in(const SDL_Surface* surface, SDL_Surface& stand_in, SDL_PixelFormat& format)
{
    format = *surface->format;
    stand_in = SDL_Surface{};
    stand_in.format = &format;
    stand_in.w = surface->w;
    stand_in.h = surface->h;
    stand_in.pitch = surface->pitch;
    stand_in.pixels = surface->pixels;
}

// Draws one frame from a table pair: the window of 320x240 cells whose
// top-left cell is (first_column, first_row), shifted by (shift_x, shift_y).
void draw_from_tables(SDL_Surface* target, const int32_t* distance, const uint32_t* angle,
                      int32_t rows, int32_t first_column, int32_t first_row, int32_t shift_x,
                      int32_t shift_y)
{
    SDL_Surface texture_view;
    SDL_PixelFormat texture_format;
    make_stand_in(tunnel_texture, texture_view, texture_format);
    SDL_Surface target_view;
    SDL_PixelFormat target_format;
    make_stand_in(target, target_view, target_format);
    if (texture_format.BytesPerPixel == 2 && target_format.BytesPerPixel == 2) {
        // The demo's case: both in the 16-bit format of the screen. Stating
        // the depth as a constant lets this copy of the loop drop the
        // accessors' choice by depth.
        texture_format.BytesPerPixel = 2;
        target_format.BytesPerPixel = 2;
        copy_texels(&texture_view, &target_view, distance, angle, rows, first_column, first_row,
                    shift_x, shift_y);
    } else {
        copy_texels(&texture_view, &target_view, distance, angle, rows, first_column, first_row,
                    shift_x, shift_y);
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
