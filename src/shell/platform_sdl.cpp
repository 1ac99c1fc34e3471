// The real platform layer: SDL's clock, pauses, event queue and screen
// update, the wall-clock random seed, and the exec of the console's launcher.
// On the desktop it also paces presentation to 60 frames a second.
#include "shell/platform.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

#ifndef VORELUND_DEVICE
// Start of the current run of paced frames, in ms, and frames presented in it;
// slot n of a run ends at run_start + (n + 1) * 1000 / 60.
uint32_t run_start_ms = 0;
uint32_t run_frames = 0;
#endif

} // namespace

uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

void platform_delay(uint32_t ms)
{
    SDL_Delay(ms);
}

int platform_poll_event(SDL_Event* event)
{
    return SDL_PollEvent(event);
}

void platform_present(SDL_Surface* surface)
{
    SDL_UpdateRect(surface, 0, 0, 0, 0);
#ifndef VORELUND_DEVICE
    // Without vsync a desktop would run the frame-paced scenes far too fast:
    // wait out the rest of this frame's 1/60 s slot. A frame that overran
    // its slot is not delayed further; it starts a new run of slots.
    const uint32_t now = SDL_GetTicks();
    const uint32_t slot_end = run_start_ms + (run_frames + 1) * 1000 / 60;
    if (run_frames == 0 || static_cast<int32_t>(now - slot_end) > 0) {
        run_start_ms = now;
        run_frames = 1;
        return;
    }
    SDL_Delay(slot_end - now);
    ++run_frames;
#endif
}

void platform_seed_random()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

void platform_hand_over()
{
    static_cast<void>(chdir("/usr/gp2x"));
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
