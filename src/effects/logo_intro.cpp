// The logo intro.
#include "effects/logo_intro.h"

int logo_y = -150;
int overlay_alpha = 0;
uint32_t last_step_ms = 0;

void logo_intro_frame()
{
}
