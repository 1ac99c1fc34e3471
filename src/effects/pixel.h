// Raw access to one pixel of an SDL surface, for the effects that work pixel
// by pixel. No clipping, no locking, no format conversion: callers pass
// coordinates inside the surface and hold the lock where SDL needs one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "shell/range_check.h"

// Loads and stores one 16-bit pixel at p. A 16-bit surface's pixels lie on
// even addresses (SDL aligns both its pixels and its pitch); saying so makes
// each access one halfword load or store on processors without unaligned
// access (ARMv5), where it would otherwise be a call of memcpy.
[[gnu::always_inline]] inline uint16_t load_pixel_16(const uint8_t* p)
{
    uint16_t word;
    std::memcpy(&word, __builtin_assume_aligned(p, 2), sizeof word);
    return word;
}

[[gnu::always_inline]] inline void store_pixel_16(uint8_t* p, uint16_t word)
{
    std::memcpy(__builtin_assume_aligned(p, 2), &word, sizeof word);
}

// Address of pixel (x, y): pixels + y * pitch + x * bytes per pixel, in 32-bit
// arithmetic.
inline uint8_t* pixel_address(SDL_Surface* surface, int32_t x, int32_t y)
{
#ifdef VORELUND_RANGECHECK
    RANGE_CHECK(x >= 0 && x < surface->w && y >= 0 && y < surface->h);
#endif
    const int32_t offset = y * static_cast<int32_t>(surface->pitch)
                         + x * static_cast<int32_t>(surface->format->BytesPerPixel);
    return static_cast<uint8_t*>(surface->pixels) + offset;
}

// Stores the pixel value (in the surface's own format) at (x, y); only the low
// 8, 16 or 24 bits count on shallower surfaces.
inline void put_pixel(SDL_Surface* surface, int32_t x, int32_t y, uint32_t value)
{
    uint8_t* p = pixel_address(surface, x, y);
    switch (surface->format->BytesPerPixel) {
    case 1:
        *p = static_cast<uint8_t>(value);
        break;
    case 2:
        store_pixel_16(p, static_cast<uint16_t>(value));
        break;
    case 3:
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    case 4:
        // Aligned to 4 bytes, as 16-bit pixels are to 2.
        std::memcpy(__builtin_assume_aligned(p, 4), &value, sizeof value);
        break;
    default:
        break;
    }
}

// Reads the pixel value at (x, y), zero-extended to 32 bits; 0 for surfaces
// of an unsupported depth.
inline uint32_t get_pixel(SDL_Surface* surface, int32_t x, int32_t y)
{
    const uint8_t* p = pixel_address(surface, x, y);
    switch (surface->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2:
        return load_pixel_16(p);
    case 3:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
             | static_cast<uint32_t>(p[2]) << 16;
    case 4: {
        uint32_t value;
        std::memcpy(&value, __builtin_assume_aligned(p, 4), sizeof value);
        return value;
    }
    default:
        return 0;
    }
}
