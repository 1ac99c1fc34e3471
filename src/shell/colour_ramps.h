// The two colour ramps, built once at start-up and only read afterwards:
// ramp A (black, red, yellow, white) colours the equalizer bars, ramp B
// (white, grey, black) the stars.
#pragma once

#include <SDL.h>

#include <array>

extern std::array<SDL_Color, 246> ramp_a; // bar colours, entry 0 black to entry 245 white
extern std::array<SDL_Color, 256> ramp_b; // star colours, white 0-20, greys to black at 71, black above

// Fills ramp A, then ramp B.
void build_colour_ramps();
