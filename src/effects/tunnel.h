// The textured tunnel renderers: the fixed tunnel centred on the target and
// the roaming tunnel that wanders over the double-size tables. Their motion
// follows the platform's millisecond clock.
#pragma once

#include <SDL.h>

// Draws the fixed tunnel into the top-left 320x240 pixels of target.
void draw_tunnel(SDL_Surface* target);

// Draws the fixed tunnel's first 320 - x columns into columns x to 319 of
// target's top 240 rows, where draw_tunnel's picture blitted at column x
// would show them (0 <= x <= 320).
void draw_tunnel_from(SDL_Surface* target, int32_t x);

// Draws the roaming tunnel into the top-left 320x240 pixels of target.
void draw_roaming_tunnel(SDL_Surface* target);
