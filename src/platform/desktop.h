// The desktop build's presentation: its command-line options, the whole
// scale factor of the window, the keys that only work the window, and the
// enlarged copy of the 320x240 frame. Owns the options read at start-up.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

extern int32_t desktop_scale;   // window scale from --scale (1-8); 0 picks one from the desktop size
extern bool desktop_fullscreen; // true when --fullscreen asks to start in fullscreen

extern uint32_t pacing_run_start_ms; // start of the current run of paced frames, in ms
extern uint32_t pacing_run_frames;   // frames presented in that run; 0 before the first
extern uint32_t pacing_run_pause_ms; // pauses the scenes asked for during the run, in ms

// The largest scale factor the options accept and the presentation uses.
constexpr int32_t max_scale_factor = 8;

// What the command line asks the program to do.
struct option_outcome {
    int status;         // -1 to run the demo, otherwise the exit status to end with at once
    std::string output; // text for standard output (--help, --version)
    std::string errors; // text for standard error (a bad option and the usage)
};

// Reads the desktop options from argv[1..argc-1], left to right. Sets
// desktop_scale and desktop_fullscreen only when the demo is to run.
option_outcome parse_desktop_options(int argc, const char* const* argv);

// Default window factor: the largest (1-8) whose window fits in three
// quarters of a desktop_w x desktop_h desktop; 1 when the size is unknown (0).
int32_t window_scale_factor(int32_t desktop_w, int32_t desktop_h);

// Fullscreen factor: the largest (1-8) whose picture fits the whole screen.
int32_t fullscreen_scale_factor(int32_t screen_w, int32_t screen_h);

// True for the key presses that toggle fullscreen: F11 and Alt+Enter.
bool is_fullscreen_toggle(const SDL_Event& event);

// True for key presses that only work the window: the fullscreen toggles
// and the Alt keys pressed on the way to Alt+Enter.
bool is_window_key(const SDL_Event& event);

// Frame pacing of the desktop, which has no vsync: every frame takes a
// 1/60 s slot, and a pause that the frame's window asks for comes on top of
// its slot. Counts a pause of ms milliseconds, already waited out, of the
// frame being drawn.
void pacing_add_pause(uint32_t ms);

// Called right after a frame was presented at now_ms: how long to wait so
// that the frame lasts its slot plus its pauses. A frame that overran that
// is not delayed further; it starts a new run of slots.
uint32_t pacing_wait_ms(uint32_t now_ms);

// Default window factor on a desktop whose size SDL reports as w x h, with
// the named video driver: 1 on the dummy driver, which has no screen
// (whatever size the SDL library makes up for it), else window_scale_factor.
int32_t default_window_factor(const char* driver, int32_t desktop_w, int32_t desktop_h);

// Copies the 16-bit frame into the 16-bit target, each pixel as a
// factor x factor block, centred. Returns false, copying nothing, when the
// formats are not 16-bit or the enlarged frame does not fit the target.
bool scale_frame(SDL_Surface* frame, SDL_Surface* target, int32_t factor);
