// The two colour ramps of the bars and the stars.
#include "shell/colour_ramps.h"

std::array<SDL_Color, 246> ramp_a{};
std::array<SDL_Color, 256> ramp_b{};

void build_colour_ramps()
{
}
