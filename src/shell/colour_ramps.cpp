// The two colour ramps of the bars and the stars, built once at start-up.
// Ramp A climbs 3 steps per entry through red, then green, then blue; ramp B
// falls from white to black 5 steps per entry after 21 white entries.
#include "shell/colour_ramps.h"

#include <cstdint>

std::array<SDL_Color, 246> ramp_a{};
std::array<SDL_Color, 256> ramp_b{};

namespace {

// A channel value held to 0..255.
uint8_t clamp_channel(int32_t v)
{
    if (v < 0)
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(v);
}

} // namespace

void build_colour_ramps()
{
    // Ramp A: red leads green by 80 entries and green leads blue by 80; the
    // ramp ends with its first all-white entry.
    for (size_t k = 0; k < ramp_a.size(); ++k) {
        const int32_t d = 3 * static_cast<int32_t>(k) - 480;
        SDL_Color& e = ramp_a[k];
        e.r = clamp_channel(d + 480);
        e.g = clamp_channel(d + 240);
        e.b = clamp_channel(d);
        e.unused = 0;
        if (e.r == 255 && e.g == 255 && e.b == 255)
            break;
    }

    // Ramp B: the complement of a clamped rising value, up to its first
    // black entry; the entries above stay black.
    for (size_t k = 0; k < ramp_b.size(); ++k) {
        const uint8_t c = clamp_channel(5 * static_cast<int32_t>(k) - 100);
        const uint8_t level = static_cast<uint8_t>(255 - c);
        ramp_b[k] = SDL_Color{level, level, level, 0};
        if (c == 255)
            break;
    }
}
