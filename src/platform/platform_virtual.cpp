// The virtual platform layer: the same interface as the SDL one, driven by a
// clock in microseconds that moves only by presents and pauses (or by the
// caller), with a fixed random seed and no launcher.
#include "platform/platform.h"
#include "platform/platform_virtual.h"
#include "shell/random.h"

#include <array>
#include <cstdlib>

uint64_t virtual_time_us = 0;
uint64_t virtual_frame_us = 16667;
uint32_t virtual_sound_delay_ms = 0;
unsigned virtual_seed = 1;
uint32_t virtual_present_count = 0;
uint32_t virtual_seed_count = 0;
uint32_t virtual_hand_over_count = 0;
uint64_t virtual_delay_total_ms = 0;
uint32_t virtual_last_delay_ms = 0;
bool virtual_video_mode_refused = false;

namespace {

constexpr size_t event_capacity = 64;
std::array<SDL_Event, event_capacity> queued_events; // pending events, oldest first
size_t queued_count = 0;                             // number of pending events

} // namespace

void virtual_push_event(const SDL_Event& event)
{
    if (queued_count < event_capacity)
        queued_events[queued_count++] = event;
}

void virtual_reset()
{
    virtual_time_us = 0;
    virtual_frame_us = 16667;
    virtual_sound_delay_ms = 0;
    virtual_present_count = 0;
    virtual_seed_count = 0;
    virtual_hand_over_count = 0;
    virtual_delay_total_ms = 0;
    virtual_last_delay_ms = 0;
    virtual_video_mode_refused = false;
    queued_count = 0;
}

SDL_Surface* platform_open_screen()
{
    if (virtual_video_mode_refused) {
        SDL_SetError("the display refuses 320x240 at 16 bits");
        return nullptr;
    }
    return SDL_SetVideoMode(320, 240, 16, 0);
}

uint32_t platform_ticks()
{
    // SDL's tick count is 32 bits wide and wraps the same way.
    return static_cast<uint32_t>(virtual_time_us / 1000);
}

uint32_t platform_sound_delay_ms()
{
    return virtual_sound_delay_ms;
}

void platform_delay(uint32_t ms)
{
    virtual_time_us += static_cast<uint64_t>(ms) * 1000;
    virtual_delay_total_ms += ms;
    virtual_last_delay_ms = ms;
}

int platform_poll_event(SDL_Event* event)
{
    if (queued_count == 0)
        return 0;
    *event = queued_events[0];
    for (size_t i = 1; i < queued_count; ++i)
        queued_events[i - 1] = queued_events[i];
    --queued_count;
    return 1;
}

void platform_present(SDL_Surface* surface)
{
    SDL_UpdateRect(surface, 0, 0, 0, 0);
    ++virtual_present_count;
    virtual_time_us += virtual_frame_us;
}

void platform_seed_random()
{
    std::srand(virtual_seed);
    random_seed(virtual_seed);
    ++virtual_seed_count;
}

void platform_hand_over()
{
    ++virtual_hand_over_count;
}
