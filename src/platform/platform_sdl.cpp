// The real platform layer: SDL's clock, pauses, event queue and screen
// update, the wall-clock random seed, and the exec of the console's launcher.
// On the desktop it also paces presentation to 60 frames a second, enlarges
// the frame into a scaled window and toggles fullscreen.
#include "platform/platform.h"
#include "platform/sound_delay.h"
#include "shell/random.h"

#ifndef VORELUND_DEVICE
#include "platform/desktop.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

#ifndef VORELUND_DEVICE
// The desktop display. In a window at scale 1 the demo draws straight into
// the video surface and `frame` stays null; otherwise `frame` is the demo's
// 320x240 surface and every present enlarges it into the video surface.
SDL_Surface* video_surface = nullptr; // what SDL_SetVideoMode returned last
SDL_Surface* frame = nullptr;         // the separate 320x240 frame, or null
int32_t desktop_w = 0;                // desktop size before the first mode was set; 0 when unknown
int32_t desktop_h = 0;
int32_t window_factor = 1;            // scale of the picture in a window
int32_t shown_factor = 1;             // scale of the picture in the current mode
bool fullscreen = false;              // whether the current mode is fullscreen
bool whole_update_due = false;        // the next present updates the whole surface, borders included

// Sets the mode that shows the separate frame: a window at window_factor, or
// fullscreen at the desktop's size with the largest factor that fits it.
bool set_frame_mode(bool full)
{
    int32_t factor = window_factor;
    int32_t w = 320 * factor;
    int32_t h = 240 * factor;
    if (full && desktop_w > 0 && desktop_h > 0) {
        factor = fullscreen_scale_factor(desktop_w, desktop_h);
        w = desktop_w;
        h = desktop_h;
    }
    SDL_Surface* surface = SDL_SetVideoMode(w, h, 16, full ? SDL_FULLSCREEN : 0);
    if (surface == nullptr)
        return false;
    video_surface = surface;
    shown_factor = factor;
    fullscreen = full;
    // The borders around a centred picture stay black.
    SDL_FillRect(surface, nullptr, 0);
    whole_update_due = true;
    return true;
}

// Switches between the window and fullscreen.
void toggle_fullscreen()
{
    if (video_surface == nullptr)
        return;
    if (frame == nullptr) {
        // The demo draws into the video surface itself, which a new mode
        // would replace: SDL's own toggle keeps it.
        SDL_WM_ToggleFullScreen(video_surface);
        return;
    }
    if (set_frame_mode(!fullscreen) || set_frame_mode(fullscreen))
        return;
    std::fprintf(stderr, "Couldn't set video mode: %s\n", SDL_GetError());
    std::exit(2);
}

// Shows the separate frame, enlarged and centred in the video surface.
void present_enlarged()
{
    scale_frame(frame, video_surface, shown_factor);
    if (whole_update_due) {
        SDL_UpdateRect(video_surface, 0, 0, 0, 0);
        whole_update_due = false;
        return;
    }
    const int32_t w = 320 * shown_factor;
    const int32_t h = 240 * shown_factor;
    SDL_UpdateRect(video_surface, (video_surface->w - w) / 2, (video_surface->h - h) / 2,
                   static_cast<Uint32>(w), static_cast<Uint32>(h));
}
#endif

} // namespace

SDL_Surface* platform_open_screen()
{
#ifndef VORELUND_DEVICE
    // The desktop's size is known only before the first mode is set.
    if (desktop_scale == 0 || desktop_fullscreen) {
        const SDL_VideoInfo* info = SDL_GetVideoInfo();
        if (info != nullptr) {
            desktop_w = info->current_w;
            desktop_h = info->current_h;
        }
    }
    char driver[32];
    window_factor = desktop_scale != 0
                        ? desktop_scale
                        : default_window_factor(SDL_VideoDriverName(driver, sizeof driver), desktop_w, desktop_h);
    if (window_factor > 1 || desktop_fullscreen) {
        if (!set_frame_mode(desktop_fullscreen))
            return nullptr;
        const SDL_PixelFormat* format = video_surface->format;
        frame = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, format->Rmask, format->Gmask,
                                     format->Bmask, 0);
        return frame;
    }
    video_surface = SDL_SetVideoMode(320, 240, 16, 0);
    return video_surface;
#else
    return SDL_SetVideoMode(320, 240, 16, 0);
#endif
}

uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

uint32_t platform_sound_delay_ms()
{
    char driver[32];
    if (SDL_AudioDriverName(driver, sizeof driver) == nullptr)
        return 0;
    return sound_delay_for_driver(driver);
}

void platform_delay(uint32_t ms)
{
    SDL_Delay(ms);
#ifndef VORELUND_DEVICE
    // On the desktop the pause lengthens the frame's slot instead of being
    // swallowed by it.
    pacing_add_pause(ms);
#endif
}

int platform_poll_event(SDL_Event* event)
{
    const int got = SDL_PollEvent(event);
#ifndef VORELUND_DEVICE
    // The toggle keys work the window here; the loop still sees them.
    if (got != 0 && is_fullscreen_toggle(*event))
        toggle_fullscreen();
#endif
    return got;
}

void platform_present(SDL_Surface* surface)
{
#ifdef VORELUND_DEVICE
    SDL_UpdateRect(surface, 0, 0, 0, 0);
#else
    if (frame != nullptr && surface == frame)
        present_enlarged();
    else
        SDL_UpdateRect(surface, 0, 0, 0, 0);

    // Without vsync a desktop would run the frame-paced scenes far too fast:
    // wait out the rest of this frame's 1/60 s slot and its pauses.
    const uint32_t wait = pacing_wait_ms(SDL_GetTicks());
    if (wait > 0)
        SDL_Delay(wait);
#endif
}

void platform_seed_random()
{
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(seed);
    random_seed(seed);
}

void platform_hand_over()
{
    static_cast<void>(chdir("/usr/gp2x"));
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
