// The mix buffers of the piece (see mix.h).
#include "mix.h"

// Shared accumulators indexed by frame: rendering adds into them, so mix_open has to size and zero
// them first, and mix_close empties them after encoding.
std::vector<float> mix_left;
std::vector<float> mix_right;
std::vector<float> delay_send;
std::vector<float> reverb_send;

void mix_open()
{
    const size_t n = static_cast<size_t>(frames);
    mix_left.assign(n, 0.0f);
    mix_right.assign(n, 0.0f);
    delay_send.assign(n, 0.0f);
    reverb_send.assign(n, 0.0f);
}

void mix_close()
{
    mix_left.clear();
    mix_right.clear();
    delay_send.clear();
    reverb_send.clear();
}
