// The native side of the SDL subset: the monotonic clock, pauses, and a
// display and music that nobody sees or hears (like SDL's dummy drivers).
#include "sdl_internal.h"

#include <ctime>

void sdl_display_open(int, int) {}

void sdl_display_show(const Uint16*, int) {}

double sdl_clock_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void sdl_sleep_ms(Uint32 ms)
{
    timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

namespace {

bool music_started = false;

} // namespace

void sdl_music_start(double)
{
    music_started = true;
}

int sdl_music_playing()
{
    // Nothing decodes the music, so once started it plays for ever.
    return music_started ? 1 : 0;
}
