// The textured tunnel renderers: the fixed tunnel centred on the target and
// the roaming tunnel that wanders over the double-size tables. Their motion
// follows the platform's millisecond clock.
#pragma once

#include <SDL.h>

// Draws the fixed tunnel into the top-left 320x240 pixels of target.
void draw_tunnel(SDL_Surface* target);

// Draws the roaming tunnel into the top-left 320x240 pixels of target.
void draw_roaming_tunnel(SDL_Surface* target);
