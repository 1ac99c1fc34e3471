// The browser side of the SDL subset: the canvas as display, the page's
// clock, pauses that hand control back to the browser (ASYNCIFY), the music
// that the page decodes and plays, and the page's keys and clicks as events.
#include "sdl_internal.h"

#include <emscripten.h>

extern "C" {
// In sdl_web.js.
void sdl_web_open(int width, int height);
void sdl_web_show(const Uint16* pixels, int pitch, int width, int height);
void sdl_web_music_start(double position, double asked_ms);
int sdl_web_music_playing();
}

namespace {

int display_w = 0;
int display_h = 0;

// A start of the music that the page has not been handed yet: its second,
// and the clock's reading when the program asked.
bool music_asked = false;
double music_position = 0;
double music_asked_ms = 0;

// Hands the page the music asked for, as the program gives the browser
// control: in the program's own call the page would lengthen it, by a
// pause of the browser's own (collecting its garbage, say), and the
// program takes a call that lasts as a seek that cost it that long, which
// it makes up for by asking for a later second still.
void hand_music_to_page()
{
    if (music_asked) {
        music_asked = false;
        sdl_web_music_start(music_position, music_asked_ms);
    }
}

} // namespace

void sdl_display_open(int width, int height)
{
    display_w = width;
    display_h = height;
    sdl_web_open(width, height);
}

void sdl_display_show(const Uint16* pixels, int pitch)
{
    sdl_web_show(pixels, pitch, display_w, display_h);
    hand_music_to_page();
}

double sdl_clock_ms()
{
    return emscripten_get_now();
}

void sdl_sleep_ms(Uint32 ms)
{
    hand_music_to_page();
    emscripten_sleep(ms);
}

void sdl_music_start(double position)
{
    music_asked = true;
    music_position = position;
    music_asked_ms = sdl_clock_ms();
}

int sdl_music_playing()
{
    return music_asked ? 1 : sdl_web_music_playing();
}

// Where the clock of SDL_GetTicks() starts, in the terms of the page's
// performance.now(): what the browser check measures the music against.
extern "C" EMSCRIPTEN_KEEPALIVE double sdl_web_clock_start_ms()
{
    return sdl_clock_start_ms();
}

// The page's input: a key press with its key and modifiers, and a click or
// touch, which counts as a press of one of the console's buttons.
extern "C" EMSCRIPTEN_KEEPALIVE void sdl_web_key_down(int sym, int mod)
{
    SDL_Event event{};
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = static_cast<SDLKey>(sym);
    event.key.keysym.mod = static_cast<SDLMod>(mod);
    SDL_PushEvent(&event);
}

extern "C" EMSCRIPTEN_KEEPALIVE void sdl_web_button_down()
{
    SDL_Event event{};
    event.jbutton.type = SDL_JOYBUTTONDOWN;
    event.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}
