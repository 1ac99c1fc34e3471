// Initialisation, the error message, time, the event queue, the joystick
// and the audio driver's name of the SDL subset.
#include "sdl_internal.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace {

Uint32 initialised = 0;          // subsystems initialised so far
double start_ms = 0;             // clock reading at the first SDL_Init
std::array<char, 1024> message{}; // the last error

constexpr size_t event_capacity = 128;
std::array<SDL_Event, event_capacity> events{}; // pending events, a ring
size_t first_event = 0;
size_t event_count = 0;

} // namespace

int SDL_Init(Uint32 flags)
{
    if (initialised == 0)
        start_ms = sdl_clock_ms();
    initialised |= flags | SDL_INIT_TIMER;
    return 0;
}

void SDL_Quit(void)
{
    sdl_video_quit();
    initialised = 0;
    event_count = 0;
}

char* SDL_GetError(void)
{
    return message.data();
}

void SDL_SetError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message.data(), message.size(), fmt, args);
    va_end(args);
}

void SDL_ClearError(void)
{
    message[0] = '\0';
}

double sdl_clock_start_ms()
{
    return start_ms;
}

Uint32 SDL_GetTicks(void)
{
    const double elapsed = sdl_clock_ms() - start_ms;
    return elapsed > 0 ? static_cast<Uint32>(static_cast<unsigned long long>(elapsed)) : 0;
}

void SDL_Delay(Uint32 ms)
{
    sdl_sleep_ms(ms);
}

int SDL_PushEvent(SDL_Event* event)
{
    if (event_count == event_capacity) {
        SDL_SetError("Event queue is full");
        return -1;
    }
    events[(first_event + event_count) % event_capacity] = *event;
    ++event_count;
    return 0;
}

int SDL_PollEvent(SDL_Event* event)
{
    if (event_count == 0)
        return 0;
    if (event != nullptr) {
        *event = events[first_event];
        first_event = (first_event + 1) % event_capacity;
        --event_count;
    }
    return 1;
}

struct SDL_Joystick {
    int index;
};

SDL_Joystick* SDL_JoystickOpen(int device_index)
{
    // No joystick is attached; the page delivers its buttons as events.
    SDL_SetError("Invalid joystick device index %d", device_index);
    return nullptr;
}

char* SDL_AudioDriverName(char* namebuf, int maxlen)
{
    if ((initialised & SDL_INIT_AUDIO) == 0 || maxlen <= 0)
        return nullptr;
    std::snprintf(namebuf, static_cast<size_t>(maxlen), "%s", "page");
    return namebuf;
}
