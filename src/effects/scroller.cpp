// The scroller and credits scenes.
#include "effects/scroller.h"

const char scroll_text[] = "";
int32_t scroll_x = 240;
int32_t scroll_y = 125;
int32_t background_alpha = 0;

void draw_scroller_scene()
{
}

void draw_scroll_text()
{
}

void step_scroll_text()
{
}

void draw_credits()
{
}
