// How far behind the mixer each of SDL's audio paths is heard: the sound that
// SDL's audio thread mixes now reaches the listener this many milliseconds
// later, through the device's buffers (and a sound server's, where there is
// one). SDL 1.2 cannot tell its buffers' depth, so these are what each path
// holds by its make-up and what our measurements of it found.
#pragma once

#include <cstdint>

// The delay on the audio path SDL names driver ("pulse", "alsa", "dsp", ...);
// for a driver we know nothing of, that of a plain two-period device.
uint32_t sound_delay_for_driver(const char* driver);
