// What the parts of the SDL subset share among themselves.
#pragma once

#include <SDL.h>

// The display behind the video surface: opened with the mode's size, and
// shown a 16-bit 5-6-5 picture of that size whose rows are pitch pixels
// apart. Natively there is nothing to show; in the browser it is the canvas.
void sdl_display_open(int width, int height);
void sdl_display_show(const Uint16* pixels, int pitch);

// Whether a surface of width x height is beyond what SDL creates: Debian's
// SDL 1.2 refuses widths from 16384 and heights from 65536, so that the
// row length of any depth fits the 16-bit pitch.
constexpr bool sdl_size_too_large(int width, int height)
{
    return width >= 16384 || height >= 65536;
}

// Frees the video surface.
void sdl_video_quit();

// Milliseconds since an arbitrary start, and a pause; the browser's own in
// the browser.
double sdl_clock_ms();
void sdl_sleep_ms(Uint32 ms);

// The reading of sdl_clock_ms() at the first SDL_Init, where SDL_GetTicks()
// counts from.
double sdl_clock_start_ms();

// Music: starts the decoded piece that the page holds (browser) from
// position seconds of its own time, so that what is heard at the moment of
// the call is that second (the page makes up for the browser's output
// delay, and starts it once the program gives the browser control), and
// tells whether it still plays.
void sdl_music_start(double position);
int sdl_music_playing();
