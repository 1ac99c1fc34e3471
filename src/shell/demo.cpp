// Start-up and shutdown of the demo, step by step in their fixed order.
#include "shell/demo.h"

#include "effects/equalizer.h"
#include "effects/scroller.h"
#include "effects/starfield.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "shell/colour_ramps.h"
#include "platform/platform.h"

#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

SDL_Surface* screen = nullptr;
int quit_flag = 0;

namespace {

// Starts the music where the scene clock will stand when its first sound is
// heard. The clock counts from SDL's start, start-up included, and the sound
// the mixer makes now is heard only once it has passed the sound device's
// buffers: the music that sounds when the clock reads t is its own second t.
void start_music()
{
    const uint32_t delay_ms = platform_sound_delay_ms();
    const uint32_t asked_ms = platform_ticks();
    Mix_FadeInMusicPos(music, 1, 0, static_cast<double>(asked_ms + delay_ms) / 1000.0);
    // Finding the place in the stream takes the decoder a while (tens of
    // milliseconds on the console), and the mixer waits for it. When it took
    // that long, go on by as much again, which the second search takes too.
    const uint32_t took_ms = platform_ticks() - asked_ms;
    if (took_ms > 1)
        Mix_SetMusicPosition(static_cast<double>(platform_ticks() + took_ms + delay_ms) / 1000.0);
}

} // namespace

int audio_setup()
{
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "Warning: unable to initialize audio: %s\n", SDL_GetError());
        return 0;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) >= 0)
        return 1;
    // When SDL found no audio driver at start-up it still counts audio as
    // initialised, and the mixer then fails without saying why.
    const char* reason = SDL_GetError();
    char driver[32];
    if (reason[0] == '\0' && SDL_AudioDriverName(driver, sizeof driver) == nullptr)
        reason = "No available audio device";
    std::fprintf(stderr, "Warning: Audio could not be setup for 11025 Hz 16-bit stereo.\nReason: %s\n",
                 reason);
    return 0;
}

void demo_startup()
{
    // SDL, with the screen, the window caption and the first seeding.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
    std::atexit(SDL_Quit);
    screen = platform_open_screen();
    if (screen == nullptr) {
        std::fprintf(stderr, "Couldn't set video mode: %s\n", SDL_GetError());
        std::exit(2);
    }
    SDL_WM_SetCaption("vorelund 2X", nullptr);
    platform_seed_random();

    // Sound, buttons and cursor; the demo goes on without any of them.
    audio_setup();
    SDL_JoystickOpen(0);
    SDL_ShowCursor(SDL_DISABLE);

    // Tables, in this order: the bars and the stars draw from the first seeding.
    build_colour_ramps();
    bar_heights = static_cast<int32_t*>(std::malloc(320 * sizeof(int32_t)));
    roll_bar_heights();
    init_starfield();
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);

    // Pictures, music and fonts.
    load_assets();
    scroll_x = 240;
    scroll_y = 125;

    // Every random draw of the timeline follows the second seeding.
    platform_seed_random();
    start_music();
    quit_flag = 0;
}

void demo_shutdown()
{
    Mix_CloseAudio();
    platform_hand_over();
}
