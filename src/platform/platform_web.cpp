// The browser's platform layer: the SDL subset's clock, pauses and events,
// presentation on the page's canvas paced to 60 frames a second with a
// frame's own pauses on top of its slot, and the end screen of the page in
// place of the launcher.
#include "platform/platform.h"
#include "platform/frame_slot.h"
#include "shell/random.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>

namespace {

double slot_start_ms = -1;   // when the current frame's slot began; -1 before the first
uint32_t frame_pause_ms = 0; // pauses the current frame has taken so far

} // namespace

SDL_Surface* platform_open_screen()
{
    return SDL_SetVideoMode(320, 240, 16, 0);
}

uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

void platform_delay(uint32_t ms)
{
    SDL_Delay(ms);
    frame_pause_ms += ms;
}

int platform_poll_event(SDL_Event* event)
{
    return SDL_PollEvent(event);
}

void platform_present(SDL_Surface* surface)
{
    SDL_UpdateRect(surface, 0, 0, 0, 0);

    // The frame lasts its slot plus the pauses it took; either way the
    // browser gets control to show the canvas and deliver input.
    const double now = emscripten_get_now();
    if (slot_start_ms < 0)
        slot_start_ms = now - frame_slot_ms;
    const frame_slot_wait wait = frame_slot_end(slot_start_ms, now, frame_pause_ms);
    frame_pause_ms = 0;
    slot_start_ms = wait.next_slot_start_ms;
    emscripten_sleep(static_cast<unsigned>(wait.sleep_ms));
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
