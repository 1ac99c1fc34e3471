// The textured tunnel renderers.
#include "effects/tunnel.h"

void draw_tunnel(SDL_Surface* target)
{
    static_cast<void>(target);
}

void draw_roaming_tunnel(SDL_Surface* target)
{
    static_cast<void>(target);
}
