// The platform layer: the one module through which the loop and the scenes
// reach the clock, pauses, events, presentation, the random seed and the
// launcher. The demo links the SDL one; tests and offline tools link the
// virtual one, whose clock only moves when they move it.
#pragma once

#include <SDL.h>

#include <cstdint>

// Opens the display and returns the 320x240 16-bit surface the scenes draw
// into, or null (SDL_GetError says why). On the console and in a desktop
// window at scale 1 this is SDL_SetVideoMode(320, 240, 16, 0) itself; on a
// scaled or fullscreen desktop it is a frame that platform_present enlarges
// into the real window.
SDL_Surface* platform_open_screen();

// Milliseconds since SDL was initialised.
uint32_t platform_ticks();

// How long sound that the mixer makes now takes to be heard, in
// milliseconds: the sound device's buffers on this platform's audio path, 0
// when no sound is open. The music is started this far ahead of the clock.
uint32_t platform_sound_delay_ms();

// Pauses for ms milliseconds.
void platform_delay(uint32_t ms);

// Takes the next pending event into *event; 0 when the queue is empty.
int platform_poll_event(SDL_Event* event);

// Shows the whole of surface (the screen) and, on the desktop, waits out the
// rest of the frame's 1/60 s slot.
void platform_present(SDL_Surface* surface);

// Seeds the C library's random generator and the demo's own (shell/random.h)
// with the same value, the current time in whole seconds.
void platform_seed_random();

// Hands the device back to the launcher by replacing this process; returns
// only when the launcher cannot be started.
void platform_hand_over();
