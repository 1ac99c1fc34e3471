// The logo intro: the logo slides down, its overlay fades in and is stamped
// onto it, then the logo slides away; one step at most every 50 ms.
#pragma once

#include <cstdint>

extern int logo_y;             // y of the logo on the screen, -150 to 320; also the step counter
extern int overlay_alpha;      // fade level of the overlay, raised by 3 per fade step
extern uint32_t last_step_ms;  // platform tick count at the most recent step

// Draws one frame of the intro and takes at most one step.
void logo_intro_frame();
