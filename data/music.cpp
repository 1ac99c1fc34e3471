// Synthesiser and sequencer of the demo's music. Every note is rendered straight into
// float mix buffers (dry stereo plus delay and reverb sends); the effects and a look-ahead
// limiter follow, and libvorbisenc stores the result with a fixed stream serial so the
// file is the same on every run. Noise comes from a fixed-seed generator.
#include "music.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t rate = 44100;
constexpr float rate_f = 44100.0f;
constexpr double length_s = 278.0;
constexpr int64_t frames = 278 * 44100;
constexpr float two_pi = 6.28318530717959f;
constexpr double bar_s = 2.0;   // four beats at 120 BPM
constexpr double step_s = 0.125; // one sixteenth
constexpr double first_bar_s = 1.0;  // bar 0 starts one second in: sections start on odd seconds

// Mix buffers, one value per frame.
std::vector<float> mix_left;
std::vector<float> mix_right;
std::vector<float> delay_send;
std::vector<float> reverb_send;

uint32_t noise_state = 0x13579BDFu;  // xorshift state of the noise sources

// White noise in [-1, 1).
float white()
{
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return static_cast<float>(noise_state >> 8) / 8388608.0f - 1.0f;
}

// Frame index of a time in seconds (times here are never negative).
int64_t frame_at(double t)
{
    return static_cast<int64_t>(std::floor(t * static_cast<double>(rate) + 0.5));
}

// Start time of a sixteenth step within a bar.
double step_time(int32_t bar, double step)
{
    return first_bar_s + static_cast<double>(bar) * bar_s + step * step_s;
}

float midi_hz(float note)
{
    return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

// Adds one frame to the mix: equal-power pan (-1 left .. 1 right) and two sends.
void out(int64_t i, float v, float pan, float to_delay, float to_reverb)
{
    const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    mix_left[static_cast<size_t>(i)] += v * std::cos(angle);
    mix_right[static_cast<size_t>(i)] += v * std::sin(angle);
    delay_send[static_cast<size_t>(i)] += v * to_delay;
    reverb_send[static_cast<size_t>(i)] += v * to_reverb;
}

// Adds one stereo frame without panning.
void out_stereo(int64_t i, float l, float r, float to_delay, float to_reverb)
{
    mix_left[static_cast<size_t>(i)] += l;
    mix_right[static_cast<size_t>(i)] += r;
    delay_send[static_cast<size_t>(i)] += (l + r) * 0.5f * to_delay;
    reverb_send[static_cast<size_t>(i)] += (l + r) * 0.5f * to_reverb;
}

// Frame range of a sound starting at t0 and lasting len seconds, clipped to the piece.
struct span {
    int64_t first;
    int64_t end;
};

span span_of(double t0, double len)
{
    return span{std::min(frame_at(t0), frames), std::min(frame_at(t0 + len), frames)};
}

// Gain that closes the last 20 ms of a span, so a sound never stops with a click.
float end_fade(int64_t i, const span &s)
{
    return std::min(1.0f, static_cast<float>(s.end - i) / (0.02f * rate_f));
}

// Topology-preserving state variable filter (stable at any cutoff).
struct svf {
    float ic1;
    float ic2;
    float a1;
    float a2;
    float a3;
    float k;
};

struct svf_out {
    float low;
    float band;
    float high;
};

void svf_tune(svf &f, float cutoff, float q)
{
    const float fc = std::clamp(cutoff, 20.0f, rate_f * 0.45f);
    const float g = std::tan(3.14159265f * fc / rate_f);
    f.k = 1.0f / q;
    f.a1 = 1.0f / (1.0f + g * (g + f.k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

svf_out svf_run(svf &f, float x)
{
    const float v3 = x - f.ic2;
    const float v1 = f.a1 * f.ic1 + f.a2 * v3;
    const float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    f.ic1 = 2.0f * v1 - f.ic1;
    f.ic2 = 2.0f * v2 - f.ic2;
    return svf_out{v2, v1, x - f.k * v1 - v2};
}

svf make_svf(float cutoff, float q)
{
    svf f{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    svf_tune(f, cutoff, q);
    return f;
}

// Band-limited correction for a phase wrap (polyBLEP), phase p in [0, 1), step dt.
float blep(float p, float dt)
{
    if (p < dt) {
        const float t = p / dt;
        return t + t - t * t - 1.0f;
    }
    if (p > 1.0f - dt) {
        const float t = (p - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

float saw(float p, float dt)
{
    return 2.0f * p - 1.0f - blep(p, dt);
}

float square(float p, float dt)
{
    float q = p + 0.5f;
    if (q >= 1.0f) {
        q -= 1.0f;
    }
    return saw(p, dt) - saw(q, dt);
}

void advance(float &p, float dt)
{
    p += dt;
    if (p >= 1.0f) {
        p -= 1.0f;
    }
}

// Linear attack, hold, exponential-looking release of a gated note.
float gate_env(float t, float attack, float gate, float release)
{
    if (t < attack) {
        return t / attack;
    }
    if (t < gate) {
        return 1.0f;
    }
    const float r = (t - gate) / release;
    return r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
}

// ---- Instruments -------------------------------------------------------------------

// Warm pad: three detuned saws per note through a low-pass per side, slow envelope.
void pad_note(double t0, double gate, float note, float vel, float cutoff)
{
    constexpr float attack = 1.2f;
    constexpr float release = 1.8f;
    const span s = span_of(t0, gate + static_cast<double>(release));
    const std::array<float, 3> detune = {{-0.09f, 0.0f, 0.1f}};
    std::array<float, 3> dt{};
    std::array<float, 3> ph = {{0.0f, 0.33f, 0.71f}};
    for (size_t v = 0; v < 3; ++v) {
        dt[v] = midi_hz(note + detune[v]) / rate_f;
    }
    svf fl = make_svf(cutoff, 0.8f);
    svf fr = make_svf(cutoff * 1.05f, 0.8f);
    const float g = static_cast<float>(gate);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        const float env = gate_env(t, attack, g, release) * vel * 0.055f;
        const float a = saw(ph[0], dt[0]);
        const float b = saw(ph[1], dt[1]);
        const float c = saw(ph[2], dt[2]);
        for (size_t v = 0; v < 3; ++v) {
            advance(ph[v], dt[v]);
        }
        const float l = svf_run(fl, a + 0.6f * b).low;
        const float r = svf_run(fr, c + 0.6f * b).low;
        out_stereo(i, l * env, r * env, 0.0f, 0.35f);
    }
}

// Plucked arpeggio voice: square with a fast filter and amplitude decay.
void pluck_note(double t0, float note, float vel, float bright, float pan)
{
    const span s = span_of(t0, 0.45);
    const float dt = midi_hz(note) / rate_f;
    float ph = 0.0f;
    svf f = make_svf(500.0f, 1.4f);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        if (((i - s.first) & 15) == 0) {
            svf_tune(f, 300.0f + bright * std::exp(-t / 0.07f), 1.4f);
        }
        const float env = std::exp(-t / 0.12f) * std::min(1.0f, t / 0.002f) * end_fade(i, s) * vel * 0.16f;
        const float x = square(ph, dt) + 0.5f * saw(ph, dt);
        advance(ph, dt);
        out(i, svf_run(f, x).low * env, pan, 0.45f, 0.2f);
    }
}

// Bass: saw plus a sine an octave down, resonant low-pass with a plucky envelope.
void bass_note(double t0, double gate, float note, float vel, float bright)
{
    const span s = span_of(t0, gate + 0.04);
    const float hz = midi_hz(note);
    const float dt = hz / rate_f;
    float ph = 0.0f;
    float sub = 0.0f;
    svf f = make_svf(200.0f, 2.2f);
    const float g = static_cast<float>(gate);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        if (((i - s.first) & 15) == 0) {
            svf_tune(f, 140.0f + bright * std::exp(-t / 0.1f), 2.2f);
        }
        const float env = gate_env(t, 0.003f, g, 0.04f) * vel * 0.34f;
        const float x = svf_run(f, saw(ph, dt)).low + 0.9f * std::sin(two_pi * sub);
        advance(ph, dt);
        sub += dt * 0.5f;
        if (sub >= 1.0f) {
            sub -= 1.0f;
        }
        out(i, std::tanh(x * 1.3f) * env, 0.0f, 0.0f, 0.02f);
    }
}

// Lead: two detuned saws and a square an octave down, delayed vibrato.
void lead_note(double t0, double gate, float note, float vel, float pan)
{
    constexpr float release = 0.2f;
    const span s = span_of(t0, gate + static_cast<double>(release));
    std::array<float, 3> ph = {{0.0f, 0.5f, 0.25f}};
    svf f = make_svf(3000.0f, 1.1f);
    const float g = static_cast<float>(gate);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        const float vib = 0.14f * std::min(1.0f, std::max(0.0f, t - 0.25f) * 3.0f) * std::sin(two_pi * 5.5f * t);
        const float hz = midi_hz(note + vib);
        const float d0 = hz * 1.0035f / rate_f;
        const float d1 = hz * 0.9965f / rate_f;
        const float d2 = hz * 0.5f / rate_f;
        if (((i - s.first) & 15) == 0) {
            svf_tune(f, 1400.0f + 3000.0f * std::exp(-t / 0.25f), 1.1f);
        }
        const float x = saw(ph[0], d0) + saw(ph[1], d1) + 0.4f * square(ph[2], d2);
        advance(ph[0], d0);
        advance(ph[1], d1);
        advance(ph[2], d2);
        float env = gate_env(t, 0.008f, g, release);
        env *= 0.75f + 0.25f * std::exp(-t / 0.2f);
        out(i, svf_run(f, x).low * env * vel * 0.085f, pan, 0.35f, 0.3f);
    }
}

// Bell: two-operator FM with a decaying index.
void bell_note(double t0, double len, float note, float vel, float pan)
{
    const span s = span_of(t0, len + 1.5);
    const float hz = midi_hz(note);
    const float held = static_cast<float>(len);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        // Rings freely while held, then is damped.
        const float damp = t > held ? std::exp(-(t - held) / 0.35f) : 1.0f;
        const float index = 2.2f * std::exp(-t / 0.35f) + 0.25f;
        const float mod = index * std::sin(two_pi * hz * 2.0f * t);
        const float body = std::sin(two_pi * hz * t + mod) + 0.2f * std::sin(two_pi * hz * 4.01f * t) * std::exp(-t / 0.15f);
        const float env = std::exp(-t / 1.1f) * damp * std::min(1.0f, t / 0.003f) * end_fade(i, s) * vel * 0.16f;
        out(i, body * env, pan, 0.3f, 0.45f);
    }
}

void kick(double t0, float vel)
{
    const span s = span_of(t0, 0.5);
    float ph = 0.0f;
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        const float hz = 46.0f + 130.0f * std::exp(-t * 30.0f);
        ph += hz / rate_f;
        const float body = std::sin(two_pi * ph) * std::exp(-t * 6.5f);
        const float click = white() * std::exp(-t * 500.0f) * 0.35f;
        const float env = std::min(1.0f, t / 0.0008f) * end_fade(i, s);
        out(i, std::tanh(1.6f * (body + click)) * env * vel * 0.62f, 0.0f, 0.0f, 0.02f);
    }
}

void snare(double t0, float vel)
{
    const span s = span_of(t0, 0.3);
    svf f = make_svf(3200.0f, 0.8f);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        const float tone = std::sin(two_pi * 190.0f * t) * std::exp(-t * 25.0f) * 0.6f;
        const svf_out n = svf_run(f, white());
        const float body = (n.band + 0.4f * n.high) * std::exp(-t * 16.0f);
        out(i, (tone + body) * vel * 0.36f, 0.05f, 0.05f, 0.2f);
    }
}

void clap(double t0, float vel)
{
    const span s = span_of(t0, 0.35);
    svf f = make_svf(1300.0f, 1.6f);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        float env = 0.0f;
        for (int32_t k = 0; k < 3; ++k) {
            const float dt = t - 0.011f * static_cast<float>(k);
            if (dt >= 0.0f) {
                env += std::exp(-dt * 220.0f);
            }
        }
        if (t > 0.022f) {
            env += 0.8f * std::exp(-(t - 0.022f) * 11.0f);
        }
        out(i, svf_run(f, white()).band * env * end_fade(i, s) * vel * 0.5f, -0.05f, 0.0f, 0.35f);
    }
}

void hat(double t0, float vel, double decay, float pan)
{
    const span s = span_of(t0, decay * 6.0);
    svf f = make_svf(8000.0f, 0.9f);
    const float d = static_cast<float>(decay);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        out(i, svf_run(f, white()).high * std::exp(-t / d) * vel * 0.15f, pan, 0.0f, 0.08f);
    }
}

void crash(double t0, float vel)
{
    const span s = span_of(t0, 3.0);
    svf fl = make_svf(4500.0f, 0.7f);
    svf fr = make_svf(4700.0f, 0.7f);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        const float env = std::exp(-t / 0.8f) * std::min(1.0f, t / 0.002f) * end_fade(i, s) * vel * 0.16f;
        out_stereo(i, svf_run(fl, white()).high * env, svf_run(fr, white()).high * env, 0.0f, 0.3f);
    }
}

void tom(double t0, float note, float vel, float pan)
{
    const span s = span_of(t0, 0.6);
    const float hz = midi_hz(note);
    float ph = 0.0f;
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        ph += hz * (1.0f + 0.5f * std::exp(-t * 18.0f)) / rate_f;
        const float env = std::exp(-t * 6.0f) * std::min(1.0f, t / 0.001f) * end_fade(i, s) * vel * 0.45f;
        out(i, std::sin(two_pi * ph) * env, pan, 0.0f, 0.25f);
    }
}

// Noise swell whose band sweeps up over its length, ending on the next downbeat.
void riser(double t0, double len, float vel)
{
    const span s = span_of(t0, len);
    svf f = make_svf(300.0f, 2.5f);
    const float l = static_cast<float>(len);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f / l;
        if (((i - s.first) & 31) == 0) {
            svf_tune(f, 250.0f * std::exp2(t * 4.8f), 2.5f);
        }
        out(i, svf_run(f, white()).band * t * t * end_fade(i, s) * vel * 0.5f, 0.0f, 0.1f, 0.5f);
    }
}

// Orchestral-style hit: a chord of saws with a closing filter, for the drum break.
void stab(double t0, const std::array<float, 4> &notes, float vel)
{
    for (size_t n = 0; n < notes.size(); ++n) {
        const span s = span_of(t0, 0.5);
        const float dt = midi_hz(notes[n]) / rate_f;
        float ph = static_cast<float>(n) * 0.21f;
        float ph_up = 0.5f;
        svf f = make_svf(4000.0f, 1.0f);
        const float pan = -0.45f + 0.3f * static_cast<float>(n);
        for (int64_t i = s.first; i < s.end; ++i) {
            const float t = static_cast<float>(i - s.first) / rate_f;
            if (((i - s.first) & 15) == 0) {
                svf_tune(f, 350.0f + 4500.0f * std::exp(-t / 0.08f), 1.0f);
            }
            const float env = std::exp(-t / 0.14f) * std::min(1.0f, t / 0.002f) * end_fade(i, s) * vel * 0.1f;
            const float x = saw(ph, dt) + 0.4f * saw(ph_up, dt * 2.003f);
            advance(ph, dt);
            advance(ph_up, dt * 2.003f);
            out(i, svf_run(f, x).low * env, pan, 0.15f, 0.35f);
        }
    }
}

// ---- Harmony and patterns ----------------------------------------------------------

struct chord {
    float root;                 // bass note
    std::array<float, 4> pad;   // voicing around middle C
};

constexpr chord am{45.0f, {{57.0f, 60.0f, 64.0f, 67.0f}}};
constexpr chord f_maj{41.0f, {{57.0f, 60.0f, 64.0f, 65.0f}}};
constexpr chord c_maj{48.0f, {{55.0f, 60.0f, 64.0f, 67.0f}}};
constexpr chord g_maj{43.0f, {{55.0f, 59.0f, 62.0f, 67.0f}}};
constexpr chord em{40.0f, {{55.0f, 59.0f, 62.0f, 64.0f}}};

// The main progression (i - VI - III - VII) and the calm one (VI - VII - v - i).
constexpr std::array<chord, 4> main_chords = {{am, f_maj, c_maj, g_maj}};
constexpr std::array<chord, 4> calm_chords = {{f_maj, g_maj, em, am}};

// One note of a phrase: bar within the phrase, start step, MIDI note, length in steps.
struct phrase_note {
    int32_t bar;
    int32_t step;
    float note;
    int32_t len;
};

// Lead phrase A over Am F C G: the question.
constexpr std::array<phrase_note, 19> phrase_a = {{
    {0, 0, 69.0f, 3}, {0, 3, 72.0f, 3}, {0, 6, 76.0f, 6}, {0, 12, 74.0f, 2}, {0, 14, 72.0f, 2},
    {1, 0, 72.0f, 3}, {1, 3, 69.0f, 3}, {1, 6, 65.0f, 4}, {1, 10, 69.0f, 2}, {1, 12, 72.0f, 4},
    {2, 0, 76.0f, 3}, {2, 3, 79.0f, 3}, {2, 6, 76.0f, 4}, {2, 10, 74.0f, 2}, {2, 12, 72.0f, 4},
    {3, 0, 74.0f, 6}, {3, 6, 71.0f, 2}, {3, 8, 67.0f, 4}, {3, 12, 71.0f, 4},
}};

// Lead phrase B: the answer, reaching higher.
constexpr std::array<phrase_note, 18> phrase_b = {{
    {0, 0, 76.0f, 2}, {0, 2, 81.0f, 4}, {0, 6, 79.0f, 2}, {0, 8, 76.0f, 4}, {0, 12, 72.0f, 4},
    {1, 0, 77.0f, 6}, {1, 6, 76.0f, 2}, {1, 8, 72.0f, 4}, {1, 12, 69.0f, 4},
    {2, 0, 79.0f, 3}, {2, 3, 76.0f, 3}, {2, 6, 72.0f, 2}, {2, 8, 76.0f, 2}, {2, 10, 79.0f, 2}, {2, 12, 84.0f, 4},
    {3, 0, 83.0f, 4}, {3, 4, 81.0f, 2}, {3, 6, 79.0f, 10},
}};

// Bell line of the intro over Am Am F F C C G G.
constexpr std::array<phrase_note, 17> intro_bells = {{
    {0, 0, 76.0f, 6}, {0, 6, 74.0f, 2}, {0, 8, 72.0f, 8},
    {1, 0, 69.0f, 12}, {1, 12, 72.0f, 4},
    {2, 0, 77.0f, 6}, {2, 6, 76.0f, 2}, {2, 8, 72.0f, 8},
    {3, 0, 69.0f, 16},
    {4, 0, 79.0f, 6}, {4, 6, 77.0f, 2}, {4, 8, 76.0f, 8},
    {5, 0, 72.0f, 12}, {5, 12, 76.0f, 4},
    {6, 0, 74.0f, 6}, {6, 6, 72.0f, 2}, {6, 8, 71.0f, 8},
}};

// Calm melody over F F G G Em Em Am Am.
constexpr std::array<phrase_note, 14> calm_bells = {{
    {0, 0, 81.0f, 8}, {0, 8, 79.0f, 4}, {0, 12, 77.0f, 4},
    {1, 0, 76.0f, 12}, {1, 12, 72.0f, 4},
    {2, 0, 74.0f, 8}, {2, 8, 79.0f, 8},
    {4, 0, 76.0f, 6}, {4, 6, 71.0f, 2}, {4, 8, 79.0f, 8},
    {6, 0, 72.0f, 8}, {6, 8, 76.0f, 4}, {6, 12, 79.0f, 4},
    {7, 0, 81.0f, 16},
}};

// Closing phrase over F G Am.
constexpr std::array<phrase_note, 7> closing_bells = {{
    {0, 0, 77.0f, 8}, {0, 8, 76.0f, 8},
    {1, 0, 74.0f, 8}, {1, 8, 71.0f, 8},
    {2, 0, 69.0f, 32}, {2, 4, 72.0f, 28}, {2, 8, 76.0f, 24},
}};

// Arpeggio order over the four chord tones (4 and up: an octave higher).
constexpr std::array<int32_t, 8> arp_order = {{0, 1, 2, 3, 4, 3, 2, 1}};

float arp_tone(const chord &c, int32_t step)
{
    const int32_t k = arp_order[static_cast<size_t>(step & 7)];
    return k < 4 ? c.pad[static_cast<size_t>(k)] + 12.0f : c.pad[0] + 24.0f;
}

// Highest chord tone at least a minor third below a melody note: a simple harmony voice.
float harmony_below(const chord &c, float note)
{
    float best = note - 12.0f;
    for (const float p : c.pad) {
        for (float octave = -24.0f; octave <= 24.0f; octave += 12.0f) {
            const float h = p + octave;
            if (h <= note - 3.0f && h > best) {
                best = h;
            }
        }
    }
    return best;
}

void play_phrase(const phrase_note *notes, size_t count, int32_t first_bar, int32_t bar_offset, float vel,
                 bool as_bell, const std::array<chord, 4> *harmony)
{
    for (size_t n = 0; n < count; ++n) {
        const phrase_note &p = notes[n];
        if (p.bar < bar_offset || p.bar >= bar_offset + 1) {
            continue;
        }
        const double t0 = step_time(first_bar + p.bar - bar_offset, static_cast<double>(p.step));
        const double len = static_cast<double>(p.len) * step_s;
        if (as_bell) {
            bell_note(t0, len, p.note, vel, p.step % 8 == 0 ? -0.2f : 0.2f);
        } else {
            lead_note(t0, len * 0.92, p.note, vel, 0.1f);
            if (harmony != nullptr) {
                const chord &c = (*harmony)[static_cast<size_t>(p.bar & 3)];
                lead_note(t0, len * 0.92, harmony_below(c, p.note), vel * 0.55f, -0.35f);
            }
        }
    }
}

// Plays bar `index` of a phrase at bar `bar` of the piece.
template <size_t n>
void phrase_bar(const std::array<phrase_note, n> &notes, int32_t index, int32_t bar, float vel, bool as_bell,
                const std::array<chord, 4> *harmony = nullptr)
{
    play_phrase(notes.data(), n, bar, index, vel, as_bell, harmony);
}

// Pad chord over `bars` bars starting at bar `bar`.
void pad_chord(const chord &c, int32_t bar, int32_t bars, float vel, float cutoff)
{
    for (const float note : c.pad) {
        pad_note(step_time(bar, 0.0), bar_s * static_cast<double>(bars), note, vel, cutoff);
    }
}

void arp_bar(const chord &c, int32_t bar, float vel, float bright, int32_t every)
{
    for (int32_t s = 0; s < 16; s += every) {
        const float accent = (s & 3) == 0 ? 1.0f : 0.72f;
        pluck_note(step_time(bar, static_cast<double>(s)), arp_tone(c, s / every), vel * accent, bright,
                   (s & 2) != 0 ? 0.45f : -0.45f);
    }
}

void hats_bar(int32_t bar, float vel, bool sixteenths, bool open_last)
{
    for (int32_t s = 0; s < 16; ++s) {
        const double t = step_time(bar, static_cast<double>(s));
        if (open_last && s == 14) {
            hat(t, vel * 0.9f, 0.16, 0.3f);
        } else if ((s & 3) == 2) {
            hat(t, vel, 0.035, 0.25f);
        } else if (sixteenths) {
            hat(t, vel * ((s & 1) != 0 ? 0.45f : 0.6f), 0.025, -0.25f);
        }
    }
}

// Syncopated bass line: root, root, octave on the dotted eighths.
void bass_bar(const chord &c, int32_t bar, float vel, float bright, bool busy)
{
    constexpr std::array<std::pair<int32_t, float>, 6> plain = {{{0, 0.0f}, {3, 0.0f}, {6, 12.0f}, {8, 0.0f}, {11, 0.0f}, {14, 12.0f}}};
    constexpr std::array<std::pair<int32_t, float>, 8> moving = {{{0, 0.0f}, {2, 12.0f}, {3, 0.0f}, {6, 7.0f}, {8, 0.0f}, {10, 12.0f}, {11, 0.0f}, {14, 10.0f}}};
    if (busy) {
        for (const auto &[s, offset] : moving) {
            bass_note(step_time(bar, static_cast<double>(s)), step_s * 1.6, c.root + offset, vel, bright);
        }
    } else {
        for (const auto &[s, offset] : plain) {
            bass_note(step_time(bar, static_cast<double>(s)), step_s * 2.4, c.root + offset, vel, bright);
        }
    }
}

void snare_roll(int32_t bar, int32_t from_step, float vel)
{
    for (int32_t k = from_step * 2; k < 32; ++k) {
        const int32_t step_every = k < 24 ? 2 : 1;
        if (k % step_every != 0) {
            continue;
        }
        const float ramp = 0.4f + 0.6f * static_cast<float>(k) / 32.0f;
        snare(step_time(bar, static_cast<double>(k) * 0.5), vel * ramp);
    }
}

// ---- Arrangement -------------------------------------------------------------------
// Bars start at 1 + 2 * bar seconds, so the sections meet the scenes: intro bars 0-29
// (0-61 s), rise 30-47, groove 48-72, drum break 73-79, groove with variation 80-110,
// calm 111-127, closing from bar 128 (257 s).

void arrange()
{
    // Intro: pad one chord per two bars, an arpeggio that grows, a bell line.
    // The first chord swells from the very start, a second before bar 0.
    for (const float note : am.pad) {
        pad_note(0.0, 5.0, note, 0.75f, 500.0f);
    }
    pad_note(0.0, 5.0, am.root, 0.6f, 400.0f);
    for (int32_t b = 2; b < 30; b += 2) {
        const float open = static_cast<float>(b) / 30.0f;
        pad_chord(main_chords[static_cast<size_t>((b / 2) & 3)], b, 2, 0.8f, 500.0f + 1100.0f * open);
    }
    for (int32_t b = 4; b < 30; ++b) {
        const float grow = static_cast<float>(b - 4) / 25.0f;
        arp_bar(main_chords[static_cast<size_t>((b / 2) & 3)], b, 0.22f + 0.33f * grow, 500.0f + 2000.0f * grow, 1);
    }
    for (int32_t b = 16; b < 30; ++b) {
        phrase_bar(intro_bells, (b - 16) & 7, b, 0.8f, true);
    }
    riser(step_time(28, 0.0), 4.0, 0.35f);

    // Rise: one chord per bar, hats, then bass, kick and claps join; a riser and a roll.
    for (int32_t b = 30; b < 48; ++b) {
        const chord &c = main_chords[static_cast<size_t>(b & 3) ^ 2u];
        const float up = static_cast<float>(b - 30) / 17.0f;
        pad_chord(c, b, 1, 0.7f, 1600.0f + 1600.0f * up);
        arp_bar(c, b, 0.5f + 0.2f * up, 2500.0f + 2000.0f * up, 1);
        hats_bar(b, 0.25f + 0.45f * up, true, false);
        if (b >= 34) {
            bass_bar(c, b, 0.8f, 300.0f + 1500.0f * up, false);
        }
        if (b >= 38) {
            for (int32_t beat = 0; beat < 4; ++beat) {
                kick(step_time(b, static_cast<double>(beat * 4)), 0.85f);
            }
        }
        if (b >= 42 && b < 47) {
            clap(step_time(b, 4.0), 0.8f);
            clap(step_time(b, 12.0), 0.8f);
        }
    }
    riser(step_time(44, 0.0), 8.0, 0.6f);
    snare_roll(47, 0, 0.8f);

    // Groove: full drums, bass, arpeggio, pad in the back and the lead on top.
    for (int32_t b = 48; b < 73; ++b) {
        const chord &c = main_chords[static_cast<size_t>(b & 3)];
        const float sweep = 0.5f + 0.5f * std::sin(static_cast<float>(b - 48) * 0.4f);
        pad_chord(c, b, 1, 0.5f, 2200.0f);
        arp_bar(c, b, b >= 68 ? 0.7f : 0.45f, 1500.0f + 3500.0f * sweep, 1);
        bass_bar(c, b, 1.0f, 900.0f + 900.0f * sweep, false);
        hats_bar(b, 0.75f, true, (b & 1) == 1);
        if (b < 72) {
            for (int32_t beat = 0; beat < 4; ++beat) {
                kick(step_time(b, static_cast<double>(beat * 4)), 1.0f);
            }
            clap(step_time(b, 4.0), 1.0f);
            clap(step_time(b, 12.0), 1.0f);
        } else {
            kick(step_time(b, 0.0), 1.0f);
            kick(step_time(b, 4.0), 1.0f);
            snare_roll(b, 8, 1.0f);
        }
        if (b >= 52 && b < 68) {
            const int32_t k = (b - 52) % 8;
            if (k < 4) {
                phrase_bar(phrase_a, k, b, 1.0f, false);
            } else {
                phrase_bar(phrase_b, k - 4, b, 1.0f, false);
            }
        }
    }
    crash(step_time(48, 0.0), 1.0f);
    crash(step_time(68, 0.0), 0.8f);

    // Drum break: a hit on every second (steps 0 and 8), hats and ghost notes between.
    for (int32_t b = 73; b < 80; ++b) {
        const chord &c = main_chords[static_cast<size_t>((b - 73) & 3)];
        for (const int32_t s : {0, 8}) {
            const double t = step_time(b, static_cast<double>(s));
            kick(t, 1.0f);
            std::array<float, 4> hit = c.pad;
            for (float &note : hit) {
                note -= 12.0f;
            }
            stab(t, hit, 1.0f);
            bass_note(t, step_s * 2.0, c.root - 12.0f, 1.0f, 400.0f);
        }
        snare(step_time(b, 4.0), 0.9f);
        snare(step_time(b, 12.0), 0.9f);
        for (const int32_t s : {7, 10, 15}) {
            snare(step_time(b, static_cast<double>(s)), 0.25f);
        }
        hats_bar(b, 0.6f, true, false);
        if (b == 79) {
            constexpr std::array<float, 6> fill = {{52.0f, 50.0f, 47.0f, 45.0f, 43.0f, 40.0f}};
            for (size_t k = 0; k < fill.size(); ++k) {
                tom(step_time(b, 10.0 + static_cast<double>(k)), fill[k], 0.9f, 0.5f - 0.2f * static_cast<float>(k));
            }
        }
    }
    crash(step_time(73, 0.0), 0.9f);
    crash(step_time(77, 0.0), 0.7f);

    // Groove with variation: busier bass and kick, lead with a harmony voice from bar 88
    // (the roaming tunnel), a breakdown at 96-99, then the full groove again.
    for (int32_t b = 80; b < 111; ++b) {
        const chord &c = main_chords[static_cast<size_t>(b & 3)];
        const float sweep = 0.5f + 0.5f * std::sin(static_cast<float>(b - 80) * 0.35f);
        const bool breakdown = b >= 96 && b < 100;
        pad_chord(c, b, 1, breakdown ? 0.8f : 0.5f, breakdown ? 1500.0f : 2400.0f);
        arp_bar(c, b, breakdown ? 0.6f : 0.45f, 2000.0f + 3000.0f * sweep, 1);
        if (b < 110) {
            hats_bar(b, 0.8f, true, true);
        }
        if (breakdown) {
            phrase_bar(intro_bells, (b - 96) * 2, b, 0.8f, true);
            continue;
        }
        if (b < 110) {
            bass_bar(c, b, 1.0f, 1000.0f + 1000.0f * sweep, true);
            for (int32_t beat = 0; beat < 4; ++beat) {
                kick(step_time(b, static_cast<double>(beat * 4)), 1.0f);
            }
            if ((b & 1) == 1) {
                kick(step_time(b, 10.0), 0.6f);
            }
            clap(step_time(b, 4.0), 1.0f);
            clap(step_time(b, 12.0), 1.0f);
        }
        const int32_t k = (b - 80) % 8;
        const std::array<chord, 4> *harmony = b >= 88 ? &main_chords : nullptr;
        if (b < 108) {
            if (k < 4) {
                phrase_bar(phrase_b, k, b, 1.0f, false, harmony);
            } else {
                phrase_bar(phrase_a, k - 4, b, 1.0f, false, harmony);
            }
        }
    }
    crash(step_time(80, 0.0), 1.0f);
    crash(step_time(88, 0.0), 1.0f);
    crash(step_time(100, 0.0), 0.9f);
    riser(step_time(94, 0.0), 4.0, 0.5f);
    riser(step_time(108, 0.0), 6.0, 0.45f);

    // Calm: slow chords, bells, a gentle arpeggio in eighths, long bass notes, soft hats.
    for (int32_t b = 111; b < 128; ++b) {
        const chord &c = calm_chords[static_cast<size_t>(((b - 111) / 2) & 3)];
        if (((b - 111) & 1) == 0) {
            pad_chord(c, b, b == 127 ? 1 : 2, 0.9f, 1800.0f);
            bass_note(step_time(b, 0.0), bar_s * 2.0 - 0.1, c.root, 0.55f, 150.0f);
        }
        arp_bar(c, b, 0.4f, 1500.0f, 2);
        phrase_bar(calm_bells, (b - 111) & 7, b, 0.95f, true);
        if (b >= 115) {
            for (int32_t s = 2; s < 16; s += 4) {
                hat(step_time(b, static_cast<double>(s)), 0.3f, 0.03, 0.3f);
            }
        }
    }

    // Closing: F, G, then A minor held while everything fades.
    constexpr std::array<chord, 3> closing = {{f_maj, g_maj, am}};
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t b = 128 + k;
        const double bars = k < 2 ? 1.0 : 6.0;
        for (const float note : closing[static_cast<size_t>(k)].pad) {
            pad_note(step_time(b, 0.0), bar_s * bars, note, 0.85f, 1500.0f - 300.0f * static_cast<float>(k));
        }
        bass_note(step_time(b, 0.0), bar_s * bars, closing[static_cast<size_t>(k)].root, 0.55f, 150.0f);
        phrase_bar(closing_bells, k, b, 0.9f, true);
    }
    for (int32_t b = 128; b < 134; ++b) {
        const chord &c = closing[static_cast<size_t>(std::min(b - 128, 2))];
        arp_bar(c, b, 0.35f * (1.0f - static_cast<float>(b - 128) / 6.0f), 1200.0f, 2);
    }
    tom(step_time(130, 0.0), 33.0f, 0.7f, 0.0f);
    crash(step_time(130, 0.0), 0.5f);
}

// ---- Effects and mastering ---------------------------------------------------------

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

// Encodes `count` frames of the mix from frame `first`, every `step`-th one, as
// `channels` channels (mono: the mean of both) at `out_rate` Hz and vorbis quality q.
bool encode(const std::string &path, int64_t first, int64_t count_all, int32_t channels, int32_t out_rate,
            int64_t step, float q)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, out_rate, q) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Vorelund Opera");
    vorbis_comment_add_tag(&comment, "ARTIST", "Quillmote");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    // A fixed serial number: the stream bytes depend on nothing but the samples.
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x564F524C);

    bool ok = true;
    const auto write_page = [&ok, file](const ogg_page &page) {
        ok = ok && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) == static_cast<size_t>(page.body_len);
    };
    ogg_packet header;
    ogg_packet header_comment;
    ogg_packet header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        write_page(page);
    }

    constexpr int64_t chunk = 4096;
    int64_t pos = 0;
    bool done = false;
    while (!done) {
        const int64_t count = std::min(chunk, count_all - pos);
        if (count > 0) {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int64_t i = 0; i < count; ++i) {
                const auto at = static_cast<size_t>(first + (pos + i) * step);
                if (channels == 1) {
                    buffer[0][i] = 0.5f * (mix_left[at] + mix_right[at]);
                } else {
                    buffer[0][i] = mix_left[at];
                    buffer[1][i] = mix_right[at];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            pos += count;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    write_page(page);
                    if (ogg_page_eos(&page) != 0) {
                        done = true;
                    }
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return std::fclose(file) == 0 && ok;
}

} // namespace

bool write_music(const std::string &path, const std::string &excerpt_dir)
{
    const size_t n = static_cast<size_t>(frames);
    mix_left.assign(n, 0.0f);
    mix_right.assign(n, 0.0f);
    delay_send.assign(n, 0.0f);
    reverb_send.assign(n, 0.0f);
    noise_state = 0x13579BDFu;
    arrange();
    apply_delay();
    apply_reverb();
    master();
    bool ok = encode(path, 0, frames, 2, rate, 1, 0.4f);
    if (ok && !excerpt_dir.empty()) {
        // Cuts from second 60 in the forms a player meets (the stereo one long
        // enough for several pages), and a stream without a single frame.
        const int64_t from = 60 * rate;
        const int64_t quarter = rate / 4;
        ok = encode(excerpt_dir + "stereo-44100.ogg", from, 4 * quarter, 2, rate, 1, 0.0f) &&
             encode(excerpt_dir + "mono-44100.ogg", from, quarter, 1, rate, 1, 0.0f) &&
             encode(excerpt_dir + "stereo-22050.ogg", from, quarter / 2, 2, rate / 2, 2, 0.0f) &&
             encode(excerpt_dir + "empty-stream.ogg", from, 0, 2, rate, 1, 0.0f);
    }
    mix_left.clear();
    mix_right.clear();
    delay_send.clear();
    reverb_send.clear();
    return ok;
}
