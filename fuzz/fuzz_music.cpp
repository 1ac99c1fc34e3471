// Fuzz target for the music: arbitrary bytes as an Ogg Vorbis piece, loaded
// from memory by SDL_mixer, played through SDL_mixer's own mixing of device
// buffers for eight buffers (0.19 s: with the decoder itself instrumented,
// each buffer is slow, and the run's count must stay within the test
// command's time), then rewound and played again for a moment. The mixing
// runs on this thread through SDL_mixer's callback with the device paused
// (tests/support/mixer_callback.h).
#include "mixer_callback.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::array<uint8_t, 4096> device_buffer; // one callback's worth: 1024 stereo frames

// Mixes up to `buffers` device buffers, or until the music has ended.
void mix_while_playing(int buffers)
{
    for (int i = 0; i < buffers && Mix_PlayingMusic() != 0; ++i)
        mixer_mix(device_buffer.data(), static_cast<int>(device_buffer.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || mixer_open_paused() != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SDL_RWops* bytes = SDL_RWFromConstMem(data, static_cast<int>(size));
    // Ogg Vorbis only, the one format the console's SDL_mixer plays.
    Mix_Music* piece = Mix_LoadMUSType_RW(bytes, MUS_OGG, 0);
    if (piece == nullptr) {
        SDL_RWclose(bytes);
        if (Mix_PlayMusic(piece, 1) != -1 || Mix_PlayingMusic() != 0)
            std::abort();
        return 0;
    }
    if (Mix_PlayMusic(piece, 1) == 0)
        mix_while_playing(8);
    if (Mix_PlayMusic(piece, 1) == 0)
        mix_while_playing(4);
    Mix_FreeMusic(piece);
    SDL_RWclose(bytes);
    if (Mix_PlayingMusic() != 0)
        std::abort();
    return 0;
}
