// The SDL_mixer calls the demo makes, played by our own music player
// (platform/music.h) with the integer Ogg Vorbis decoder: the console build
// finds this header before SDL_mixer's own and never links SDL_mixer.
#pragma once

#include "platform/music.h"

#include <SDL.h>

typedef music_track Mix_Music;

inline int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize)
{
    return music_open_audio(frequency, format, channels, chunksize);
}

inline void Mix_CloseAudio()
{
    music_close_audio();
}

inline Mix_Music* Mix_LoadMUS(const char* file)
{
    return music_load(file);
}

inline int Mix_PlayMusic(Mix_Music* music, int loops)
{
    return music_play(music, loops);
}

inline int Mix_PlayingMusic()
{
    return music_playing();
}
