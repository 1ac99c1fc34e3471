// The equalizer bars: 80 bars of 4 columns rising from the bottom row, new
// random column heights every frame, each row coloured from ramp A.
// Owns the column heights.
#include "effects/equalizer.h"

#include "effects/pixel.h"
#include "shell/colour_ramps.h"
#include "shell/demo.h"

#include <array>
#include <cstdlib>

int32_t* bar_heights = nullptr;

namespace {

constexpr int32_t column_count = 320;
constexpr int32_t bar_width = 4;
constexpr int32_t bottom_row = 239;

// A ramp A channel as the bars show it: faint values below 10 are dropped.
uint8_t bar_channel(uint8_t v)
{
    return v < 9 ? 0 : v;
}

} // namespace

void roll_bar_heights()
{
    for (int32_t i = 0; i < column_count; ++i)
        bar_heights[i] = std::rand() % 25 + 5;
}

void draw_equalizer(int32_t bar_length)
{
    roll_bar_heights();
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    SDL_FillRect(screen, nullptr, black);

    // Every ramp A entry mapped once for this frame, with the channel rule
    // applied; the rows below only look their colour up.
    std::array<uint32_t, std::tuple_size_v<decltype(ramp_a)>> row_colour{};
    for (size_t k = 0; k < ramp_a.size(); ++k) {
        const SDL_Color& e = ramp_a[k];
        row_colour[k] = SDL_MapRGB(screen->format, bar_channel(e.r), bar_channel(e.g),
                                   bar_channel(e.b));
    }

    for (int32_t x0 = 0; x0 < column_count; x0 += bar_width) {
        const int32_t h = bar_heights[x0];
        // Row j of the bar lies on y = 239 - j + h; rows that would lie above
        // the top edge are cut off (long bars with small heights reach there).
        const int32_t last_j = bar_length - 1 < bottom_row + h ? bar_length - 1 : bottom_row + h;
        for (int32_t j = h; j <= last_j; ++j) {
            // Each row upwards takes the ramp entry one below the row beneath;
            // indexes below the ramp's start are drawn black.
            const int32_t k = 255 - (j + h);
            const uint32_t value =
                k >= 0 && k < static_cast<int32_t>(row_colour.size()) ? row_colour[static_cast<size_t>(k)] : black;
            const int32_t y = bottom_row - j + h;
            put_pixel(screen, x0, y, value);
            put_pixel(screen, x0 + 1, y, value);
            put_pixel(screen, x0 + 2, y, value);
            put_pixel(screen, x0 + 3, y, value);
        }
    }
}
