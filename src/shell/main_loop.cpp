// The main loop and the timeline of the demo.
#include "shell/main_loop.h"

#include "effects/equalizer.h"
#include "effects/logo_intro.h"
#include "effects/melt.h"
#include "effects/scroller.h"
#include "effects/starfield.h"
#include "effects/tunnel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/random.h"
#include "platform/desktop.h"
#include "platform/platform.h"

#include <SDL_mixer.h>

#include <array>
#include <climits>
#include <cstdlib>

int scene_clock = 0;
int clock_base = 0;
int tunnel_slide_x = 240;

namespace {

// A window of the timeline: whole seconds, both ends inclusive.
struct window {
    int first;
    int last;
    scene_id scene;
};

// The timeline, in the order the windows are tested.
constexpr std::array<window, 10> timeline{{
    {1, 60, scene_id::logo_intro},
    {61, 96, scene_id::starfield},             // pause 15 ms every third second, else 1 ms
    {97, 106, scene_id::starfield_and_slide_in},
    {107, 146, scene_id::tunnel},
    {147, 160, scene_id::equalizer},
    {161, 176, scene_id::tunnel},
    {177, 222, scene_id::roaming_tunnel},
    {223, 247, scene_id::scroller},            // pauses 10 ms itself
    {248, 257, scene_id::melt},
    {258, INT_MAX, scene_id::credits},
}};

// The last second of the timeline; the frame after it ends the demo.
constexpr int last_second = 268;

// Whether an event counts as a press of one of the console's buttons. On the
// desktop, which has none, the window's close request or a key press does,
// except the keys that only work the window (F11, Alt+Enter, Alt itself).
bool is_button_press(const SDL_Event& event)
{
    if (event.type == SDL_JOYBUTTONDOWN)
        return true;
#ifndef VORELUND_DEVICE
    if (event.type == SDL_QUIT)
        return true;
    if (event.type == SDL_KEYDOWN)
        return !is_window_key(event);
#endif
    return false;
}

// Whether the tunnel's canvas, blitted at column x of the screen, paints
// every pixel of the screen right of x: a 320x240 screen, a canvas of at
// least that size without colour key or alpha.
bool canvas_covers_from(int32_t x)
{
    return x >= 0 && screen->w == 320 && screen->h == 240 && tunnel_canvas->w >= 320
        && tunnel_canvas->h >= 240 && (tunnel_canvas->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) == 0;
}

// Locks the screen for the tunnels to draw straight onto it, as their
// canvas's blit would leave it, where that gives the same picture: the canvas
// covers the screen from the slide's column on (above), in the screen's
// 16-bit format, so the blit is a plain copy of the texels the tunnel writes,
// and the screen's rows lie on 4-byte boundaries, as the tunnel's word stores
// need. Returns whether it locked the screen (the caller unlocks it). The
// canvas then is never shown nor drawn; on the console this saves its 4,800
// line fills and its copy to the uncached screen a frame. One copy, out of
// line, for the three tunnel scenes.
[[gnu::noinline]] bool lock_screen_for_tunnel()
{
    const SDL_PixelFormat* canvas = tunnel_canvas->format;
    const SDL_PixelFormat* shown = screen->format;
    const SDL_Rect& clip = screen->clip_rect;
    if (!canvas_covers_from(0) || canvas->BytesPerPixel != 2 || shown->BytesPerPixel != 2
        || canvas->Rmask != shown->Rmask || canvas->Gmask != shown->Gmask || canvas->Bmask != shown->Bmask
        || canvas->Amask != shown->Amask || clip.x != 0 || clip.y != 0 || clip.w != 320 || clip.h != 240
        || screen->pitch % 4 != 0 || SDL_LockSurface(screen) != 0)
        return false;
    if (reinterpret_cast<uintptr_t>(screen->pixels) % 4 != 0) {
        SDL_UnlockSurface(screen);
        return false;
    }
    return true;
}

// The tunnel a frame shows.
enum class tunnel_view : uint8_t {
    sliding_in,  // the fixed tunnel, its left edge at the slide's column
    fixed,
    roaming,
};

// Draws the frame's tunnel, its left edge at the slide's column while it
// slides in, else at the screen's: straight onto the screen where
// lock_screen_for_tunnel() allows, else on the canvas, blitted there.
// Inlined at each scene, so each draws exactly as if written out there.
[[gnu::always_inline]] inline void draw_tunnel_view(tunnel_view view)
{
    if (lock_screen_for_tunnel()) {
        if (view == tunnel_view::sliding_in)
            draw_tunnel_from(screen, tunnel_slide_x);
        else if (view == tunnel_view::fixed)
            draw_tunnel(screen);
        else
            draw_roaming_tunnel(screen);
        SDL_UnlockSurface(screen);
    } else {
        if (view == tunnel_view::roaming)
            draw_roaming_tunnel(tunnel_canvas);
        else
            draw_tunnel(tunnel_canvas);
        blit_to_screen(tunnel_canvas, view == tunnel_view::sliding_in ? tunnel_slide_x : 0, 0);
    }
}

// Runs the scene of the frame whose scene clock is t.
void run_scene(scene_id scene, int t)
{
    switch (scene) {
    case scene_id::none:
        break;
    case scene_id::logo_intro:
        logo_intro_frame();
        break;
    case scene_id::starfield:
        draw_starfield();
        platform_delay((t - 38) % 3 == 0 ? 15 : 1);
        break;
    case scene_id::starfield_and_slide_in:
        if (tunnel_slide_x > 0)
            tunnel_slide_x -= 3;
        // The canvas covers the screen from the slide's column on: the
        // starfield's clear is only seen left of it (on the console the
        // screen is uncached memory, a whole clear 38,400 words written).
        if (canvas_covers_from(tunnel_slide_x))
            draw_starfield_left_of(tunnel_slide_x);
        else
            draw_starfield();
        draw_tunnel_view(tunnel_view::sliding_in);
        break;
    case scene_id::tunnel:
        draw_tunnel_view(tunnel_view::fixed);
        break;
    case scene_id::equalizer:
        draw_equalizer(t % 2 != 0 ? random_next() % 55 + 200 : random_next() % 55 + 75);
        break;
    case scene_id::roaming_tunnel:
        draw_tunnel_view(tunnel_view::roaming);
        break;
    case scene_id::scroller:
        draw_scroller_scene();
        break;
    case scene_id::melt:
        melt_picture();
        break;
    case scene_id::credits:
        draw_credits();
        break;
    }
}

// Whether the scene paints every pixel of the screen itself: it fills the
// screen black first (the starfield, the equalizer) or draws or blits a whole
// screen's picture over it (the tunnels, the melt). The frame's clear would
// only be overwritten there, and it is dear: on the console the screen is the
// frame buffer itself, uncached, so a clear is 38,400 word writes to memory.
bool scene_paints_whole_screen(scene_id scene)
{
    switch (scene) {
    case scene_id::starfield:
    case scene_id::starfield_and_slide_in:
    case scene_id::tunnel:
    case scene_id::equalizer:
    case scene_id::roaming_tunnel:
    case scene_id::melt:
        return true;
    case scene_id::none:
    case scene_id::logo_intro:
    case scene_id::scroller:
    case scene_id::credits:
        return false;
    }
    return false;
}

} // namespace

scene_id timeline_scene(int t)
{
    for (const window& w : timeline)
        if (t >= w.first && t <= w.last)
            return w.scene;
    return scene_id::none;
}

void run_frame()
{
    // Events: any button press ends the demo after this frame.
    SDL_Event event;
    while (platform_poll_event(&event) != 0)
        if (is_button_press(event))
            quit_flag = 1;

    // The scene clock counts whole seconds since SDL start, music or not:
    // the mixer is asked whether the music plays, and whatever it answers,
    // clock_base stays 0, so a missing or finished piece leaves the timeline
    // running on in silence.
    Mix_PlayingMusic();
    scene_clock = static_cast<int>(platform_ticks() / 1000) - clock_base;
    const int t = scene_clock;

    const scene_id scene = timeline_scene(t);
    if (!scene_paints_whole_screen(scene))
        clear_surface(screen, 0, 0, 0);
    run_scene(scene, t);
    if (t > last_second)
        quit_flag = 1;
    platform_present(screen);
}

void main_loop()
{
    do
        run_frame();
    while (quit_flag == 0);
}
