// The equalizer bars: 80 bars of 4 columns rising from the bottom of the
// screen, with new random column heights every frame, coloured from ramp A.
// Owns the column heights.
#pragma once

#include <cstdint>

extern int32_t* bar_heights; // 320 column heights (5-29), allocated at start-up; entry 4b serves bar b

// Gives all 320 columns new random heights (320 random values).
void roll_bar_heights();

// Draws one frame of the bars on the screen, all bars reaching bar_length rows
// less their column height.
void draw_equalizer(int32_t bar_length);
