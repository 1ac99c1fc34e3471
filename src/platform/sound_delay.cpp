// The delays of SDL's audio paths, by driver name.
#include "platform/sound_delay.h"

#include <array>
#include <cstring>

namespace {

// SDL_mixer mixes chunks of 1024 sample frames at 44100 Hz.
constexpr uint32_t chunk_us = 1024u * 1000000u / 44100u; // 23,219 us

// A chunk is mixed when the device has room for one more, at a moment in
// that period we cannot see: half a chunk centres the error of that.
constexpr uint32_t buffers_ms(uint32_t chunks)
{
    return (chunks * chunk_us + chunk_us / 2 + 500u) / 1000u;
}

struct path_delay {
    const char* driver;
    uint32_t delay_ms;
};

#ifdef VORELUND_DEVICE
// The console's SDL asks both of its drivers for eight periods of one chunk.
// The dummy driver plays nothing.
constexpr std::array<path_delay, 3> paths{{
    {"alsa", buffers_ms(8)},
    {"dsp", buffers_ms(8)},
    {"dummy", 0},
}};
#else
// Debian's SDL 1.2, as measured from mixing to hearing (desktop/sync). On
// a PulseAudio (or PipeWire) server SDL's stream asks for four chunks, and
// the server settles it nearer two: 32 to 55 ms from start to start, so the
// middle. On ALSA two periods of one chunk: 61 to 63 ms where ALSA's default
// device is the sound server. The dummy driver plays nothing.
constexpr std::array<path_delay, 3> paths{{
    {"pulse", 44},
    {"alsa", 62},
    {"dummy", 0},
}};
#endif

} // namespace

uint32_t sound_delay_for_driver(const char* driver)
{
    if (driver == nullptr)
        return 0;
    for (const path_delay& path : paths)
        if (std::strcmp(path.driver, driver) == 0)
            return path.delay_ms;
    return buffers_ms(2);
}
