// The audio callback SDL_mixer hands to SDL_OpenAudio, caught on its way, so
// that tests, tools and fuzz targets can run SDL_mixer's own mixing of one
// device buffer on their own thread, as the audio thread runs it.
#pragma once

#include <SDL.h>

#include <cstdint>

// Opens SDL_mixer on SDL's audio device (44100 Hz, signed 16-bit stereo,
// buffers of 1024 frames) and pauses the device, so that only mixer_mix
// calls the callback; 0 on success, -1 when the device cannot be opened.
int mixer_open_paused();

// Runs SDL_mixer's callback on len bytes at stream, under the audio lock:
// the next music, silence after its end.
void mixer_mix(uint8_t* stream, int len);
