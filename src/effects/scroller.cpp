// The closing scenes: the background picture fading in behind a one-line
// scroll text that makes a single pass from right to left, and the credits
// screen with the logo and three lines.
#include "effects/scroller.h"

#include "font/SFonttr.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "platform/platform.h"

const char scroll_text[] =
    "Vorelund Team has got a GP2X. And with that wonderful console, we'll make much much "
    "better demos and games. This demo planned months ago and some  routines coded then "
    "but actual coding started and finished at the last day before the party (Gloamfest). "
    "Enjoy now...";
int32_t scroll_x = 240;
int32_t scroll_y = 125;
int32_t background_alpha = 0;
const std::array<credits_line, 3> credits_lines{{
    {10, 110, "Code: Tovrak"},
    {10, 140, "GFX: Pellow_Grist"},
    {10, 170, "Music: Quillmote"},
}};

namespace {

constexpr int32_t fade_step = 15;       // alpha added per frame until opaque
constexpr int32_t opaque_alpha = 255;   // the fade's final level
constexpr int32_t scroll_speed = 5;     // pixels per frame
constexpr uint32_t frame_pause_ms = 10; // pause at the end of every scroller frame

constexpr int32_t credits_logo_x = 62;
constexpr int32_t credits_logo_y = 7;

} // namespace

void draw_scroller_scene()
{
    // Fade: 15, 30, ... 255, reached in the 17th frame and then kept.
    if (background_alpha < opaque_alpha)
        background_alpha += fade_step;
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, static_cast<Uint8>(background_alpha));
    blit_to_screen(scroller_background, 0, 0);

    draw_scroll_text();
    step_scroll_text();
    platform_delay(frame_pause_ms);
}

void draw_scroll_text()
{
    font_draw_text(screen, scroll_font, scroll_x, scroll_y, scroll_text);
}

void step_scroll_text()
{
    scroll_x -= scroll_speed;
}

void draw_credits()
{
    blit_to_screen(credits_logo, credits_logo_x, credits_logo_y);
    for (const credits_line& line : credits_lines)
        font_draw_text(screen, credits_font, line.x, line.y, line.text);
}
