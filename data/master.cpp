// The master stage: a ping-pong delay and a small reverb added to the dry mix, then a
// look-ahead limiter and a final gain.
#include "master.h"

#include "mix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Ping-pong echo on dotted eighths with a darkening feedback path.
void apply_delay()
{
    const size_t d = static_cast<size_t>(frame_at(0.375));
    std::vector<float> line_l(d, 0.0f);
    std::vector<float> line_r(d, 0.0f);
    float damp_l = 0.0f;
    float damp_r = 0.0f;
    size_t pos = 0;
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
        const float echo_l = line_l[pos];
        const float echo_r = line_r[pos];
        damp_l += 0.35f * (echo_l - damp_l);
        damp_r += 0.35f * (echo_r - damp_r);
        line_l[pos] = delay_send[i] + 0.42f * damp_r;
        line_r[pos] = 0.42f * damp_l;
        mix_left[i] += 0.5f * echo_l;
        mix_right[i] += 0.5f * echo_r;
        reverb_send[i] += 0.2f * (echo_l + echo_r);
        pos = pos + 1 == d ? 0 : pos + 1;
    }
}

namespace {

// Comb filter with damping, one tap of the reverb.
struct comb {
    std::vector<float> line;
    size_t pos;
    float damp;
};

float comb_run(comb &c, float x)
{
    const float y = c.line[c.pos];
    c.damp += 0.3f * (y - c.damp);
    c.line[c.pos] = x + 0.8f * c.damp;
    c.pos = c.pos + 1 == c.line.size() ? 0 : c.pos + 1;
    return y;
}

struct allpass {
    std::vector<float> line;
    size_t pos;
};

float allpass_run(allpass &a, float x)
{
    const float y = a.line[a.pos];
    a.line[a.pos] = x + 0.5f * y;
    a.pos = a.pos + 1 == a.line.size() ? 0 : a.pos + 1;
    return y - 0.5f * x;
}

} // namespace

// Small hall: four parallel combs and two allpasses per side, slightly different lengths.
void apply_reverb()
{
    constexpr std::array<size_t, 4> comb_len = {{1116, 1188, 1277, 1356}};
    constexpr std::array<size_t, 2> allpass_len = {{556, 441}};
    std::array<std::array<comb, 4>, 2> combs{};
    std::array<std::array<allpass, 2>, 2> allpasses{};
    for (size_t side = 0; side < 2; ++side) {
        for (size_t k = 0; k < 4; ++k) {
            combs[side][k] = comb{std::vector<float>(comb_len[k] + side * 23, 0.0f), 0, 0.0f};
        }
        for (size_t k = 0; k < 2; ++k) {
            allpasses[side][k] = allpass{std::vector<float>(allpass_len[k] + side * 23, 0.0f), 0};
        }
    }
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
        const float x = reverb_send[i] * 0.12f;
        std::array<float, 2> wet{};
        for (size_t side = 0; side < 2; ++side) {
            float s = 0.0f;
            for (comb &c : combs[side]) {
                s += comb_run(c, x);
            }
            for (allpass &a : allpasses[side]) {
                s = allpass_run(a, s);
            }
            wet[side] = s;
        }
        mix_left[i] += wet[0];
        mix_right[i] += wet[1];
    }
}

// Removes DC, shapes the ends and brings the mix to its level: a look-ahead limiter
// (gain ramps down before a peak and recovers after it) and a final gain that puts the
// peak at -3 dBFS, leaving room for the codec's overshoot (about 1 dB here).
void master()
{
    const size_t n = static_cast<size_t>(frames);
    float dc_l = 0.0f;
    float dc_r = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        dc_l += 0.0005f * (mix_left[i] - dc_l);
        dc_r += 0.0005f * (mix_right[i] - dc_r);
        mix_left[i] -= dc_l;
        mix_right[i] -= dc_r;
    }
    const int64_t fade_from = frame_at(263.0);
    const int64_t fade_to = frame_at(276.0);
    for (int64_t i = 0; i < frames; ++i) {
        float g = std::min(1.0f, static_cast<float>(i) / 441.0f);
        if (i >= fade_to) {
            g = 0.0f;
        } else if (i > fade_from) {
            const float t = static_cast<float>(i - fade_from) / static_cast<float>(fade_to - fade_from);
            g *= 0.5f + 0.5f * std::cos(t * 3.14159265f);
        }
        mix_left[static_cast<size_t>(i)] *= g;
        mix_right[static_cast<size_t>(i)] *= g;
    }

    float peak = 1e-9f;
    for (size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::max(std::abs(mix_left[i]), std::abs(mix_right[i])));
    }
    // Limit everything above half the peak, i.e. at most 6 dB of gain reduction.
    const float threshold = peak * 0.5f;
    std::vector<float> gain(n, 1.0f);
    for (size_t i = 0; i < n; ++i) {
        const float p = std::max(std::abs(mix_left[i]), std::abs(mix_right[i]));
        gain[i] = p > threshold ? threshold / p : 1.0f;
    }
    const float attack = 1.0f / (0.002f * rate_f);
    const float release = 1.0f / (0.12f * rate_f);
    for (size_t i = n - 1; i > 0; --i) {
        gain[i - 1] = std::min(gain[i - 1], gain[i] + (1.0f - gain[i]) * attack);
    }
    for (size_t i = 1; i < n; ++i) {
        gain[i] = std::min(gain[i], gain[i - 1] + (1.0f - gain[i - 1]) * release);
    }
    const float target = std::pow(10.0f, -3.0f / 20.0f);
    const float k = target / threshold;
    for (size_t i = 0; i < n; ++i) {
        mix_left[i] *= gain[i] * k;
        mix_right[i] *= gain[i] * k;
    }
}
