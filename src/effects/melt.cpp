// The melt: every frame each column of the background picture drips one to
// three rows further down, in place, and the picture is shown. Keeps no state
// of its own beyond the content of melt_image.
#include "effects/melt.h"

#include "effects/pixel.h"
#include "shell/assets.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t melt_width = 320;  // columns melted: the screen's width
constexpr int32_t melt_height = 240; // rows melted: the screen's height

// Takes n random values and drops them.
void skip_draws(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        static_cast<void>(std::rand());
}

} // namespace

void melt_picture()
{
    SDL_Surface* const picture = melt_image;

    // Only the top-left 320x240 pixels melt, and never more than the picture
    // holds: a smaller picture is walked within its own width and height.
    const int32_t columns = std::min<int32_t>(picture->w, melt_width);
    const int32_t rows = std::min<int32_t>(picture->h, melt_height);

    SDL_LockSurface(picture);
    // Column by column, top to bottom, one random step per position. A copy
    // only goes below the row being walked, so a colour copied down is copied
    // on again when the walk reaches it: it can run many rows in one frame.
    for (int32_t x = 0; x < columns; ++x) {
        for (int32_t y = 0; y < rows; ++y) {
            const int32_t step = std::rand() % 3 + 1;
            if (y + step < rows)
                put_pixel(picture, x, y + step, get_pixel(picture, x, y));
        }
        // Positions below a short picture still take their draw, and so do
        // the columns right of a narrow one (below): every frame draws
        // 320 x 240 values whatever the picture's size, so the random
        // sequence of the rest of the demo does not depend on it, and a small
        // picture melts exactly as the same corner of a full one would.
        skip_draws(melt_height - rows);
    }
    skip_draws((melt_width - columns) * melt_height);
    SDL_UnlockSurface(picture);

    blit_to_screen(picture, 0, 0);
}
