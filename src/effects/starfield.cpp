// The 3D starfield.
#include "effects/starfield.h"

std::array<star, 512> stars{};

void spawn_star(star* s, int32_t n)
{
    static_cast<void>(s);
    static_cast<void>(n);
}

void init_starfield()
{
}

void draw_starfield()
{
}
