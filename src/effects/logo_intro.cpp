// The logo intro: the logo slides down from above the screen, its overlay
// fades in over it and is stamped onto it, then the logo slides away below.
// Owns the logo's position, the overlay's fade level and the step clock.
#include "effects/logo_intro.h"

#include "shell/assets.h"
#include "platform/platform.h"

#include <SDL.h>

int logo_y = -150;
int overlay_alpha = 0;
uint32_t last_step_ms = 0;

namespace {

constexpr int32_t rest_y = 45;           // where the logo rests while the overlay fades in
constexpr int32_t gone_y = 320;          // the logo stops here, wholly below the screen
constexpr int32_t overlay_x = 245;       // the overlay on the screen while the logo rests
constexpr int32_t overlay_y = 105;
constexpr int32_t stamp_x = overlay_x;   // the same place within the logo picture
constexpr int32_t stamp_y = overlay_y - rest_y;
constexpr int overlay_full = 255;        // fade level at which the fade is over
constexpr int fade_step = 3;             // fade levels per step
constexpr int32_t step_interval_ms = 50; // a step needs more than this since the last one

// Advances the intro by one step: slide in, fade, stamp, slide out, or stay.
void take_step()
{
    if (logo_y < rest_y) {
        ++logo_y;
    } else if (logo_y == rest_y) {
        if (overlay_alpha < overlay_full) {
            // The level takes effect from the next frame's blit, so the first
            // fade step applies 0 and the last one 252.
            SDL_SetAlpha(logo_overlay, SDL_SRCALPHA, static_cast<Uint8>(overlay_alpha));
            overlay_alpha += fade_step;
        } else {
            // Make the overlay part of the logo, blended at its last level.
            blit_to_surface(logo_overlay, logo_image, stamp_x, stamp_y);
            logo_y = rest_y + 1;
        }
    } else if (logo_y < gone_y) {
        ++logo_y;
    }
}

} // namespace

void logo_intro_frame()
{
    const uint32_t now = platform_ticks();

    // Draw with the state of before this frame's step.
    blit_to_screen(logo_image, 0, logo_y);
    if (overlay_alpha < overlay_full)
        blit_to_screen(logo_overlay, overlay_x, overlay_y);

    // The tick count wraps after 49 days; the signed difference survives that
    // and never counts a clock that runs behind the last step as time passed.
    const int32_t elapsed = static_cast<int32_t>(now - last_step_ms);
    if (elapsed > step_interval_ms) {
        last_step_ms = now;
        take_step();
    }
}
