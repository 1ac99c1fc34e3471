// The piece's sample grid and its mix buses. Every note is rendered straight into float
// buffers, one value per frame: dry stereo plus delay and reverb sends. The master stage
// then processes them and the Ogg writer stores them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

constexpr int32_t rate = 44100;
constexpr float rate_f = 44100.0f;
constexpr int64_t frames = 278 * 44100;

// Mix buffers, one value per frame, defined in mix.cpp.
extern std::vector<float> mix_left;
extern std::vector<float> mix_right;
extern std::vector<float> delay_send;
extern std::vector<float> reverb_send;

// Sets all four buffers to `frames` zeros.
void mix_open();

// Empties the buffers once the piece is written.
void mix_close();

// Frame index of a time in seconds (times here are never negative).
inline int64_t frame_at(double t)
{
    return static_cast<int64_t>(std::floor(t * static_cast<double>(rate) + 0.5));
}

// Adds one frame to the mix: equal-power pan (-1 left .. 1 right) and two sends.
inline void out(int64_t i, float v, float pan, float to_delay, float to_reverb)
{
    const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    mix_left[static_cast<size_t>(i)] += v * std::cos(angle);
    mix_right[static_cast<size_t>(i)] += v * std::sin(angle);
    delay_send[static_cast<size_t>(i)] += v * to_delay;
    reverb_send[static_cast<size_t>(i)] += v * to_reverb;
}

// Adds one stereo frame without panning.
inline void out_stereo(int64_t i, float l, float r, float to_delay, float to_reverb)
{
    mix_left[static_cast<size_t>(i)] += l;
    mix_right[static_cast<size_t>(i)] += r;
    delay_send[static_cast<size_t>(i)] += (l + r) * 0.5f * to_delay;
    reverb_send[static_cast<size_t>(i)] += (l + r) * 0.5f * to_reverb;
}
