// The equalizer bars.
#include "effects/equalizer.h"

int32_t* bar_heights = nullptr;

void roll_bar_heights()
{
}

void draw_equalizer(int32_t bar_length)
{
    static_cast<void>(bar_length);
}
