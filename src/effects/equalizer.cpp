// The equalizer bars: 80 bars of 4 columns rising from the bottom row, new
// random column heights every frame, each row coloured from ramp A.
// Owns the column heights.
#include "effects/equalizer.h"

#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/colour_ramps.h"
#include "shell/demo.h"
#include "shell/random.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

int32_t* bar_heights = nullptr;

namespace {

constexpr int32_t column_count = 320;
constexpr int32_t bar_width = 4;
constexpr int32_t bottom_row = 239;
constexpr int32_t screen_rows = 240;
constexpr int32_t last_ramp_entry = static_cast<int32_t>(std::tuple_size_v<decltype(ramp_a)>) - 1;

// Pixel values of the ramp A entries as the bars show them, for one frame:
// slot 0 is black and stands for every index below the ramp, slot k + 1
// holds entry k.
using row_colours = std::array<uint32_t, last_ramp_entry + 2>;

// A ramp A channel as the bars show it: faint values below 10 are dropped.
uint8_t bar_channel(uint8_t v)
{
    return v < 10 ? 0 : v;
}

// The pixel value of ramp index k; indexes below the ramp give black.
uint32_t colour_of(const row_colours& colours, int32_t k)
{
    return colours[static_cast<size_t>(std::clamp(k, -1, last_ramp_entry) + 1)];
}

// Paints one bar bottom-up from the bottom row: `rows` rows, the bottom one
// in ramp index k_bottom and each row above in the index one lower.
void paint_bar(SDL_Surface* surface, int32_t x0, int32_t rows, int32_t k_bottom, const row_colours& colours)
{
    if (surface->format->BytesPerPixel == 2) {
        // The 16-bit screen: a bar row is four equal words, one 8-byte store,
        // and the rows lie one pitch apart.
        uint8_t* const bottom = pixel_address(surface, x0, bottom_row);
#ifdef VORELUND_RANGECHECK
        static_cast<void>(pixel_address(surface, x0 + bar_width - 1, bottom_row - (rows - 1)));
#endif
        const ptrdiff_t pitch = surface->pitch;
        for (int32_t n = 0; n < rows; ++n) {
            const uint16_t word = static_cast<uint16_t>(colour_of(colours, k_bottom - n));
            const std::array<uint16_t, bar_width> row{word, word, word, word};
            std::memcpy(bottom - n * pitch, row.data(), sizeof row);
        }
        return;
    }
    for (int32_t n = 0; n < rows; ++n) {
        const uint32_t value = colour_of(colours, k_bottom - n);
        for (int32_t x = x0; x < x0 + bar_width; ++x)
            put_pixel(surface, x, bottom_row - n, value);
    }
}

} // namespace

void roll_bar_heights()
{
    for (int32_t i = 0; i < column_count; ++i)
        bar_heights[i] = random_next() % 25 + 5;
}

void draw_equalizer(int32_t bar_length)
{
    roll_bar_heights();
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    clear_surface(screen, 0, 0, 0);

    // Every ramp A entry mapped once for this frame, with the faint channels
    // dropped; the rows only look their colour up.
    row_colours colours{};
    colours[0] = black;
    for (int32_t k = 0; k <= last_ramp_entry; ++k) {
        const SDL_Color& e = ramp_a[static_cast<size_t>(k)];
        colours[static_cast<size_t>(k + 1)] =
            SDL_MapRGB(screen->format, bar_channel(e.r), bar_channel(e.g), bar_channel(e.b));
    }

    // A bar of column height h has bar_length - h rows, its bottom row in
    // entry 255 - 2h. Rows that would lie above the top edge (long bars of
    // small heights) are cut off; entries below the ramp's start are black.
    for (int32_t x0 = 0; x0 < column_count; x0 += bar_width) {
        const int32_t h = bar_heights[x0];
        if (h >= bar_length)
            continue;
        const int32_t rows = std::min(bar_length - h, screen_rows);
        paint_bar(screen, x0, rows, 255 - 2 * h, colours);
    }
}
