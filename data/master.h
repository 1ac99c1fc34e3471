// The master stage of the demo's music: effects fed by the mix buses' sends, then
// the level of the finished stereo mix (mix.h).
#pragma once

// Ping-pong echo on dotted eighths, fed by the delay send; its echoes also feed the reverb.
void apply_delay();

// Small hall fed by the reverb send.
void apply_reverb();

// Removes DC, fades the ends in and out, limits peaks and puts the peak at -3 dBFS.
void master();
