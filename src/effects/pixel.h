// Raw access to one pixel of an SDL surface, for the effects that work pixel
// by pixel. No clipping, no locking, no format conversion: callers pass
// coordinates inside the surface and hold the lock where SDL needs one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "shell/range_check.h"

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
    case 2: {
        // The pixels of a 16- or 32-bit surface lie on addresses aligned to
        // their size (SDL aligns the pixels and the pitch); saying so makes
        // each copy one load or store on processors without unaligned
        // access (ARMv5), where it would otherwise be a call of memcpy.
        const uint16_t word = static_cast<uint16_t>(value);
        std::memcpy(__builtin_assume_aligned(p, 2), &word, sizeof word);
        break;
    }
    case 3:
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    case 4:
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
    case 2: {
        uint16_t word; // aligned as in put_pixel
        std::memcpy(&word, __builtin_assume_aligned(p, 2), sizeof word);
        return word;
    }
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
