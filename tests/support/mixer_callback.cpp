#include "mixer_callback.h"

#include <SDL_mixer.h>

#ifndef VORELUND_WRAPPED_OPEN_AUDIO
#include <dlfcn.h>
#endif

namespace {

void (*mixer_callback)(void* userdata, Uint8* stream, int len) = nullptr;
void* mixer_userdata = nullptr;

void catch_callback(const SDL_AudioSpec* desired)
{
    mixer_callback = desired->callback;
    mixer_userdata = desired->userdata;
}

} // namespace

#ifdef VORELUND_WRAPPED_OPEN_AUDIO
// Static SDL: the linker sends SDL_mixer's call here (-Wl,--wrap=SDL_OpenAudio).
extern "C" int __real_SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained);
extern "C" int __wrap_SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    catch_callback(desired);
    return __real_SDL_OpenAudio(desired, obtained);
}
#else
// Shared SDL: this definition comes before the library's for SDL_mixer's call.
extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    using open_audio = int (*)(SDL_AudioSpec*, SDL_AudioSpec*);
    static const auto real = reinterpret_cast<open_audio>(dlsym(RTLD_NEXT, "SDL_OpenAudio"));
    catch_callback(desired);
    return real(desired, obtained);
}
#endif

int mixer_open_paused()
{
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) < 0)
        return -1;
    SDL_PauseAudio(1);
    return mixer_callback != nullptr ? 0 : -1;
}

void mixer_mix(uint8_t* stream, int len)
{
    SDL_LockAudio();
    mixer_callback(mixer_userdata, stream, len);
    SDL_UnlockAudio();
}
