// The music of the SDL_mixer subset: one Ogg Vorbis file, loaded once and
// played through from any position. Loading checks that the file is there
// and is Ogg; the sound itself is the page's business in the browser and
// nobody's natively.
#include "sdl_internal.h"

#include <SDL_mixer.h>

#include <cstdlib>
#include <cstring>

struct Mix_Music {
    int loaded;
};

namespace {

bool audio_open = false;

} // namespace

int Mix_OpenAudio(int, Uint16, int, int)
{
    audio_open = true;
    return 0;
}

void Mix_CloseAudio(void)
{
    audio_open = false;
}

Mix_Music* Mix_LoadMUS(const char* file)
{
    if (!audio_open) {
        SDL_SetError("Audio device hasn't been opened");
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFile(file, "rb");
    if (stream == nullptr) {
        SDL_SetError("Couldn't open '%s'", file);
        return nullptr;
    }
    char magic[4] = {};
    const int got = SDL_RWread(stream, magic, 1, 4);
    SDL_RWclose(stream);
    if (got != 4 || std::memcmp(magic, "OggS", 4) != 0) {
        SDL_SetError("Unrecognized music format");
        return nullptr;
    }
    auto* music = static_cast<Mix_Music*>(std::calloc(1, sizeof(Mix_Music)));
    music->loaded = 1;
    return music;
}

int Mix_PlayMusic(Mix_Music* music, int loops)
{
    return Mix_FadeInMusicPos(music, loops, 0, 0.0);
}

// Starts at position seconds of the music's own time, as SDL_mixer does for
// Ogg Vorbis; there is no fade (the program asks for none).
int Mix_FadeInMusicPos(Mix_Music* music, int, int, double position)
{
    if (music == nullptr) {
        SDL_SetError("music parameter was NULL");
        return -1;
    }
    sdl_music_start(position > 0.0 ? position : 0.0);
    return 0;
}

// Goes on from position seconds of the playing music, as SDL_mixer does.
int Mix_SetMusicPosition(double position)
{
    if (sdl_music_playing() == 0) {
        SDL_SetError("Music isn't playing");
        return -1;
    }
    sdl_music_start(position > 0.0 ? position : 0.0);
    return 0;
}

int Mix_PlayingMusic(void)
{
    return sdl_music_playing();
}
