// The textured tunnel renderers: each pixel shows the texel at its cell's
// distance and angle entries plus the time-driven shifts, masked to the 64x64
// texture. Per frame the texture is shifted once, so per pixel only the
// cell's packed key picks the texel. All motion follows the platform's
// millisecond clock.
#include "effects/tunnel.h"

#include "effects/pixel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "shell/range_check.h"
#include "platform/platform.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>


namespace {

constexpr int32_t frame_width = 320;
constexpr int32_t frame_height = 240;
constexpr int32_t wide_columns = 640;
constexpr int32_t texture_side = 64;
constexpr uint32_t texture_mask = 63;

// The texture as this frame's shifts present it, row by row: the texel that
// the key (v << 6 | u) picks, i.e. texel ((u + shift_x) AND 63, (v + shift_y)
// AND 63) of tunnel_texture. Rebuilt in every call.
std::array<uint32_t, texture_side * texture_side> shifted_texels{};

// Tunnel time in seconds. The ticks are widened as an unsigned count, so
// counts of 2^31 ms and more stay positive, and the quotient is rounded to
// single precision: every later product starts from that rounded value.
double tunnel_time()
{
    const uint32_t ticks = platform_ticks();
    const float seconds = static_cast<float>(static_cast<double>(ticks) / 1000.0);
    return static_cast<double>(seconds);
}

// A stand-in for surface holding the fields the pixel accessors read
// (pixels, pitch, depth; the size for the debug range check), with its own
// copy of the pixel format. The accessors store through pointers the
// compiler cannot prove apart from a real SDL_Surface, so with the real
// surface it would reload pitch, format and depth for every pixel; nothing
// writes the stand-in, so those reads move out of the loops.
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

// Fills shifted_texels from texture, read through get_pixel, for the shifts
// of this frame. The sums of a table entry and a shift wrap as 32-bit
// integers and only their low 6 bits count, so the shifts, too, count only
// modulo 64.
[[gnu::always_inline]] inline void shift_texels(SDL_Surface* texture, uint32_t shift_x,
                                                uint32_t shift_y)
{
    for (int32_t v = 0; v < texture_side; ++v) {
        const auto row = static_cast<int32_t>((static_cast<uint32_t>(v) + shift_y) & texture_mask);
        uint32_t* out = shifted_texels.data() + v * texture_side;
        for (int32_t u = 0; u < texture_side; ++u) {
            const auto column =
                static_cast<int32_t>((static_cast<uint32_t>(u) + shift_x) & texture_mask);
            out[u] = get_pixel(texture, column, row);
        }
    }
}

// shift_texels for tunnel_texture. Where the texture is in the demo's 16-bit
// format, stating the depth as a constant lets that copy of the loop drop
// get_pixel's choice by depth.
void shift_texture(uint32_t shift_x, uint32_t shift_y)
{
    SDL_Surface texture;
    SDL_PixelFormat format;
    make_stand_in(tunnel_texture, texture, format);
    if (format.BytesPerPixel == 2) {
        format.BytesPerPixel = 2;
        shift_texels(&texture, shift_x, shift_y);
    } else {
        shift_texels(&texture, shift_x, shift_y);
    }
}

// Stores two 16-bit pixels as one word at p, which lies on a multiple of 4
// (the start of a row of a 16-bit surface plus an even number of pixels).
[[gnu::always_inline]] inline void store_pixel_pair(uint8_t* p, uint32_t pair)
{
    std::memcpy(__builtin_assume_aligned(p, 4), &pair, sizeof pair);
}

// Two texels as one word: the first pixel in the low half, as it lies in
// memory on a little-endian processor, and the second in the high half.
[[gnu::always_inline]] inline uint32_t texel_pair(const uint32_t* texels, const uint16_t* key)
{
    if constexpr (std::endian::native == std::endian::little)
        return texels[key[0]] | texels[key[1]] << 16;
    else
        return texels[key[0]] << 16 | texels[key[1]];
}

#if defined(__arm__) && !defined(__thumb__)
// runs times 16 pixels of a row on ARM (tunnel_row_arm.S): the eight texel
// pairs of each run stored at out on, as texel_pair makes them.
extern "C" void tunnel_row_arm(uint8_t* out, const uint16_t* key, const uint32_t* texels, int32_t runs);
#endif

// Copies the keyed texels into a 16-bit target: per pixel one key, one texel
// and half a store. Row by row, over the row-major keys, so both the keys and
// the pixels are read and written in the order they lie in memory: a target
// row of 640 bytes is written as 160 words, 16 pixels at a time. (Column by
// column every pixel was a store to another cache line: the data cache does
// not allocate on a store miss, so each went to memory on its own.)
//
// On ARM a row is one loop of our own (tunnel_row_arm.S), 16 pixels a pass:
// the eight words go out in one store multiple (one write-buffer entry, one
// burst; the compiler makes eight word stores of them, an entry each), and
// the loads are scheduled so that no instruction waits for one. 69 cycles for
// 16 pixels.
//
// The window's first frame_width - at_x columns go to the target's columns
// at_x on (a picture blitted at column at_x would show them there): a first
// pixel alone where that column is odd, the rest in pairs.
void copy_keyed_texels_16(SDL_Surface* target, const uint16_t* keys, int32_t columns,
                          int32_t first_column, int32_t first_row, int32_t at_x)
{
    // 32-bit texels: ARM loads them with the key scaled inside the address,
    // which its halfword loads cannot do.
    const uint32_t* const texels = shifted_texels.data();
    const auto pitch = static_cast<ptrdiff_t>(target->pitch);
    uint8_t* row = static_cast<uint8_t*>(target->pixels);
    for (int32_t y = 0; y < frame_height; ++y, row += pitch) {
        const uint16_t* key = keys + (first_row + y) * columns + first_column;
        uint8_t* out = row + static_cast<ptrdiff_t>(at_x) * 2;
        int32_t left = frame_width - at_x;
        if (left > 0 && at_x % 2 != 0) {
            store_pixel_16(out, static_cast<uint16_t>(texels[*key++]));
            out += 2;
            --left;
        }
#if defined(__arm__) && !defined(__thumb__)
        int32_t runs = left / 16;
        left -= runs * 16;
        if (runs > 0) {
            tunnel_row_arm(out, key, texels, runs);
            key += runs * 16;
            out += runs * 32;
        }
#else
        for (; left >= 16; left -= 16, key += 16, out += 32) {
            const std::array<uint32_t, 8> pairs{
                texel_pair(texels, key),      texel_pair(texels, key + 2),
                texel_pair(texels, key + 4),  texel_pair(texels, key + 6),
                texel_pair(texels, key + 8),  texel_pair(texels, key + 10),
                texel_pair(texels, key + 12), texel_pair(texels, key + 14)};
            std::memcpy(__builtin_assume_aligned(out, 4), pairs.data(), sizeof pairs);
        }
#endif
        for (; left >= 2; left -= 2, key += 2, out += 4)
            store_pixel_pair(out, texel_pair(texels, key));
    }
}

// The same for a target of any depth, through put_pixel.
void copy_keyed_texels(SDL_Surface* target, const uint16_t* keys, int32_t columns,
                       int32_t first_column, int32_t first_row, int32_t at_x)
{
    SDL_Surface view;
    SDL_PixelFormat format;
    make_stand_in(target, view, format);
    for (int32_t y = 0; y < frame_height; ++y) {
        const uint16_t* key = keys + (first_row + y) * columns + first_column;
        for (int32_t x = 0; x < frame_width - at_x; ++x)
            put_pixel(&view, at_x + x, y, shifted_texels[key[x]]);
    }
}

// Draws one frame from a key table: the window of 320x240 cells whose
// top-left cell is (first_column, first_row), shifted by (shift_x, shift_y).
// Pixel (x, y) shows texel ((d + shift_x) AND 63, (a + shift_y) AND 63) of its
// cell's entries d and a, which is the shifted texel at the cell's key. The
// window's column x goes to the target's column at_x + x, as far as column
// 319.
void draw_from_keys(SDL_Surface* target, const uint16_t* keys, int32_t columns, int32_t first_column,
                    int32_t first_row, int32_t shift_x, int32_t shift_y, int32_t at_x)
{
#ifdef VORELUND_RANGECHECK
    RANGE_CHECK(target->w >= frame_width && target->h >= frame_height);
    RANGE_CHECK(tunnel_texture->w >= texture_side && tunnel_texture->h >= texture_side);
#endif
    shift_texture(static_cast<uint32_t>(shift_x), static_cast<uint32_t>(shift_y));
    if (target->format->BytesPerPixel == 2)
        copy_keyed_texels_16(target, keys, columns, first_column, first_row, at_x);
    else
        copy_keyed_texels(target, keys, columns, first_column, first_row, at_x);
}

}  // namespace

void draw_tunnel_from(SDL_Surface* target, int32_t x)
{
    const double t = tunnel_time();
    const int32_t shift_x = truncate_to_int32(t * 64.0);
    const int32_t shift_y = truncate_to_int32(t * 16.0);
    draw_from_keys(target, tunnel_keys.data(), frame_width, 0, 0, shift_x, shift_y, x);
}

void draw_tunnel(SDL_Surface* target)
{
    draw_tunnel_from(target, 0);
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
    draw_from_keys(target, wide_tunnel_keys.data(), wide_columns, look_x + 80, look_y + 60, shift_x,
                   shift_y, 0);
}
