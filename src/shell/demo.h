// Start-up and shutdown of the demo: SDL, the screen, the audio device, the
// start-up steps of every module in their fixed order, and the hand-over to
// the console's launcher. Owns the screen and the quit flag.
#pragma once

#include <SDL.h>

extern SDL_Surface* screen; // the 320x240, 16-bit video surface every scene draws into
extern int quit_flag;       // 1 ends the main loop after the current frame

// Initialises SDL audio and opens the mixer: 1 when it is open, 0 (after a
// warning on standard error) when the demo has to run silently.
int audio_setup();

// Runs the whole start-up sequence and starts the music. Ends the process
// with status 1 or 2 when SDL or the video mode cannot be set up, and with
// status 3 when a picture or font sheet cannot be used.
void demo_startup();

// Closes the audio device and hands the device back to the launcher; returns
// only when the launcher cannot be started.
void demo_shutdown();
