// The melt: every frame each column of the background picture drips one to
// three rows further down, in place, and the picture is shown.
#pragma once

#include <cstdint>

// Bytes per row of the demo's melt picture (melt_image): 336 pixels, of which
// the 320 shown. Rows of 21 cache lines instead of 20 spread a column's 240
// rows over all of the data cache's sets (see melt.cpp).
constexpr int32_t melt_padded_pitch = 672;

// Melts melt_image by one frame's pass and blits it onto the screen.
void melt_picture();
