// The part of SDL_mixer 1.2 that vorelund 2X uses: one piece of music,
// loaded from a file and played through. In the browser the page decodes and
// plays the music; natively nothing is heard, as with SDL's dummy driver.
#pragma once

#include <SDL.h>

typedef struct Mix_Music Mix_Music;

#define MIX_DEFAULT_FORMAT AUDIO_S16LSB
#define Mix_GetError SDL_GetError
#define Mix_SetError SDL_SetError

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize);
void Mix_CloseAudio(void);
Mix_Music* Mix_LoadMUS(const char* file);
int Mix_PlayMusic(Mix_Music* music, int loops);
int Mix_FadeInMusicPos(Mix_Music* music, int loops, int ms, double position);
int Mix_SetMusicPosition(double position);
int Mix_PlayingMusic(void);
