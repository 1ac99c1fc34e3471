// The melt: every frame each column of the background picture drips one to
// three rows further down, in place, and the picture is shown.
#pragma once

// Melts melt_image by one frame's pass and blits it onto the screen.
void melt_picture();
