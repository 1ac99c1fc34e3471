// The browser's platform layer: the SDL subset's clock, pauses and events,
// presentation on the page's canvas paced to 60 frames a second with a
// frame's own pauses on top of its slot, and the end screen of the page in
// place of the launcher.
#include "platform/platform.h"
#include "platform/desktop.h"
#include "shell/random.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>

SDL_Surface* platform_open_screen()
{
    return SDL_SetVideoMode(320, 240, 16, 0);
}

uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

// None: the page starts the music so that the second asked for is the one
// heard at the moment of asking, by the browser's own account of when it
// outputs what (its output timestamps), finer than whole milliseconds and
// read when the music starts rather than guessed before.
uint32_t platform_sound_delay_ms()
{
    return 0;
}

void platform_delay(uint32_t ms)
{
    SDL_Delay(ms);
    pacing_add_pause(ms);
}

int platform_poll_event(SDL_Event* event)
{
    return SDL_PollEvent(event);
}

void platform_present(SDL_Surface* surface)
{
    SDL_UpdateRect(surface, 0, 0, 0, 0);

    // Paced as on the desktop: the frame lasts its 1/60 s slot plus the
    // pauses it took. The browser gets control either way, to show the
    // canvas and deliver input.
    emscripten_sleep(pacing_wait_ms(SDL_GetTicks()));
}

void platform_seed_random()
{
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(seed);
    random_seed(seed);
}

void platform_hand_over()
{
    EM_ASM(if (Module['onDemoEnd']) Module['onDemoEnd'](););
}
