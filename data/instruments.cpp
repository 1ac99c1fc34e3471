// The instruments: oscillators with polyBLEP correction, a state variable filter and
// envelopes, rendered sample by sample into the mix buses. Noise comes from a
// fixed-seed generator.
#include "instruments.h"

#include "mix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Each voice turns its start time and length into a frame range clipped to the piece, then
// computes one sample per frame from local phases, filters and envelopes and hands it to out or
// out_stereo. Notes therefore keep no state between calls, except for this generator, which the
// noise-based sounds share: their exact noise depends on the order in which they are rendered. The
// state must stay nonzero, since xorshift maps zero to zero.
uint32_t noise_state = 0x13579BDFu;  // xorshift state of the noise sources

namespace {

constexpr float two_pi = 6.28318530717959f;

// White noise in [-1, 1).
float white()
{
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    // Keeping the top 24 bits makes the conversion to float exact, so the largest result stays
    // just below 1.
    return static_cast<float>(noise_state >> 8) / 8388608.0f - 1.0f;
}

// Notes may be fractional, which is how detune and vibrato are applied: 69 gives 440 Hz, 81 gives
// 880 Hz, and 0.1 is a tenth of a semitone.
float midi_hz(float note)
{
    return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

// Frame range of a sound starting at t0 and lasting len seconds, clipped to the piece.
struct span {
    int64_t first;
    // Exclusive, so a span with first equal to end renders nothing.
    int64_t end;
};

span span_of(double t0, double len)
{
    // Both ends are limited separately, so a sound starting after the piece collapses to an empty
    // span instead of writing past it.
    return span{std::min(frame_at(t0), frames), std::min(frame_at(t0 + len), frames)};
}

// Gain that closes the last 20 ms of a span, so a sound never stops with a click.
float end_fade(int64_t i, const span &s)
{
    // Measured from the clipped end, so a sound cut off by the end of the piece fades too. Ten
    // milliseconds before the end the gain is 0.5.
    return std::min(1.0f, static_cast<float>(s.end - i) / (0.02f * rate_f));
}

// Topology-preserving state variable filter (stable at any cutoff).
struct svf {
    // ic1 and ic2 are the memories of the two integrators; the other fields are coefficients that
    // svf_tune derives from cutoff and q.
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

// Only the coefficients change and the integrator memories are kept, so the filter can be retuned
// in the middle of a note without restarting. q must not be zero.
void svf_tune(svf &f, float cutoff, float q)
{
    // The upper limit keeps the tangent's argument below a quarter turn, where it would grow
    // without bound.
    const float fc = std::clamp(cutoff, 20.0f, rate_f * 0.45f);
    const float g = std::tan(3.14159265f * fc / rate_f);
    f.k = 1.0f / q;
    f.a1 = 1.0f / (1.0f + g * (g + f.k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

// Each call advances the filter by one sample, so a voice must call it once per frame and take all
// the outputs it wants from that one result.
svf_out svf_run(svf &f, float x)
{
    const float v3 = x - f.ic2;
    const float v1 = f.a1 * f.ic1 + f.a2 * v3;
    const float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    // The memories are updated only after v1 and v2 have been computed from their old values.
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
    // Just after the wrap the correction rises from -1 at p = 0 to 0 at p = dt. The branch below
    // mirrors it, rising from 0 to 1 over the last step before the wrap. dt must stay under 0.5 so
    // that the two windows do not overlap.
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

// Subtracting the correction pulls both sides of the jump to 0 at the wrap, so the step from 1 to
// -1 is spread over two samples.
float saw(float p, float dt)
{
    return 2.0f * p - 1.0f - blep(p, dt);
}

// Two saws half a cycle apart cancel their slopes: away from the edges the result is -1 for p
// below 0.5 and +1 above it. Both edges inherit the correction from saw.
float square(float p, float dt)
{
    float q = p + 0.5f;
    if (q >= 1.0f) {
        q -= 1.0f;
    }
    return saw(p, dt) - saw(q, dt);
}

// One subtraction is enough because dt is below 1; it keeps p in the range that blep expects.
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
    // Squaring makes the fall steep at first and gentle at the end: halfway through the release
    // the level is 0.25.
    return r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
}

} // namespace

// Warm pad: three detuned saws per note through a low-pass per side, slow envelope.
void pad_note(double t0, double gate, float note, float vel, float cutoff)
{
    constexpr float attack = 1.2f;
    constexpr float release = 1.8f;
    // The span includes the release, so gate_env has run down to about zero when the loop ends.
    const span s = span_of(t0, gate + static_cast<double>(release));
    const std::array<float, 3> detune = {{-0.09f, 0.0f, 0.1f}};
    std::array<float, 3> dt{};
    // Staggered starting phases keep the three saws from beginning with their jumps lined up.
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
        // The first saw goes only to the left and the third only to the right, while the undetuned
        // one feeds both, which gives width around a steady centre.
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
        // Retuning every 16 frames saves a tangent and an exponential per sample. Frame 0
        // qualifies too, so the cutoff given to make_svf is replaced before the first sample is
        // filtered.
        if (((i - s.first) & 15) == 0) {
            svf_tune(f, 300.0f + bright * std::exp(-t / 0.07f), 1.4f);
        }
        // After 0.45 s the decay still leaves about 2 percent of the level, which end_fade takes
        // to silence.
        const float env = std::exp(-t / 0.12f) * std::min(1.0f, t / 0.002f) * end_fade(i, s) * vel * 0.16f;
        const float x = square(ph, dt) + 0.5f * saw(ph, dt);
        advance(ph, dt);
        out(i, svf_run(f, x).low * env, pan, 0.45f, 0.2f);
    }
}

// Bass: saw plus a sine an octave down, resonant low-pass with a plucky envelope.
void bass_note(double t0, double gate, float note, float vel, float bright)
{
    // The added 0.04 s matches the release passed to gate_env below.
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
        // The sine is added after the filter, so the low octave keeps its level while the cutoff
        // closes.
        const float x = svf_run(f, saw(ph, dt)).low + 0.9f * std::sin(two_pi * sub);
        advance(ph, dt);
        // The sub needs its own phase: half of ph would jump back at every wrap of the saw, in the
        // middle of the sine's cycle.
        sub += dt * 0.5f;
        if (sub >= 1.0f) {
            sub -= 1.0f;
        }
        // Saturating before the envelope keeps the amount of distortion independent of velocity
        // and release.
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
        // Vibrato is absent for the first 0.25 s, then grows to its full 0.14 semitones at about
        // 0.58 s.
        const float vib = 0.14f * std::min(1.0f, std::max(0.0f, t - 0.25f) * 3.0f) * std::sin(two_pi * 5.5f * t);
        const float hz = midi_hz(note + vib);
        // The two factors shift the saws about 6 cents up and down. Steps are recomputed each
        // frame to follow the vibrato, and the phases accumulate them so that pitch changes cause
        // no jumps.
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
        // The level settles from 1 towards 0.75, which accents the start of a held note.
        env *= 0.75f + 0.25f * std::exp(-t / 0.2f);
        out(i, svf_run(f, x).low * env * vel * 0.085f, pan, 0.35f, 0.3f);
    }
}

// Bell: two-operator FM with a decaying index.
void bell_note(double t0, double len, float note, float vel, float pan)
{
    // The extra 1.5 s leaves room for damping, which has by then cut the sound to about 1.4
    // percent of its undamped level.
    const span s = span_of(t0, len + 1.5);
    const float hz = midi_hz(note);
    const float held = static_cast<float>(len);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        // Rings freely while held, then is damped.
        const float damp = t > held ? std::exp(-(t - held) / 0.35f) : 1.0f;
        // The index falls from 2.45 towards 0.25, so the strike is rich in overtones and the tail
        // is close to a sine.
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
        // The pitch drops from 176 Hz towards 46 Hz, passing about 94 Hz after a thirtieth of a
        // second.
        const float hz = 46.0f + 130.0f * std::exp(-t * 30.0f);
        // Accumulating the phase keeps the sweep continuous. It is not wrapped, because half a
        // second adds up to only about 27 cycles and the sine is periodic.
        ph += hz / rate_f;
        const float body = std::sin(two_pi * ph) * std::exp(-t * 6.5f);
        const float click = white() * std::exp(-t * 500.0f) * 0.35f;
        const float env = std::min(1.0f, t / 0.0008f) * end_fade(i, s);
        // tanh bounds the mix of body and click before the gains, so the peak cannot exceed 0.62
        // times vel.
        out(i, std::tanh(1.6f * (body + click)) * env * vel * 0.62f, 0.0f, 0.0f, 0.02f);
    }
}

// A short 190 Hz tone supplies the body and slower-decaying filtered noise the rattle; after 0.3 s
// the noise envelope is below 1 percent.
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

// Three bursts 11 ms apart imitate several hands, and a longer tail sets in with the last one at
// 22 ms.
void clap(double t0, float vel)
{
    const span s = span_of(t0, 0.35);
    svf f = make_svf(1300.0f, 1.6f);
    for (int64_t i = s.first; i < s.end; ++i) {
        const float t = static_cast<float>(i - s.first) / rate_f;
        float env = 0.0f;
        for (int32_t k = 0; k < 3; ++k) {
            const float dt = t - 0.011f * static_cast<float>(k);
            // Without this test a burst that has not started would be loud instead of silent: at t
            // = 0 the third would contribute exp(4.84), about 126.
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
    // Six decay times bring the level down to about 0.25 percent, so the length follows the decay,
    // which must be above zero.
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
        // Each side filters its own noise samples, so the channels are unrelated and the crash
        // sounds wide.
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
        // The pitch starts at one and a half times the note and settles on it: note 57 falls from
        // 330 towards 220 Hz.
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
        // Unlike in the other voices, t is the fraction of the length from 0 to 1, so len must not
        // be zero.
        const float t = static_cast<float>(i - s.first) / rate_f / l;
        if (((i - s.first) & 31) == 0) {
            // The exponent makes the sweep cover equal musical intervals in equal times, from 250
            // Hz to about 6960 Hz.
            svf_tune(f, 250.0f * std::exp2(t * 4.8f), 2.5f);
        }
        // The squared t keeps the swell low for long: halfway through, its gain is only a quarter.
        out(i, svf_run(f, white()).band * t * t * end_fade(i, s) * vel * 0.5f, 0.0f, 0.1f, 0.5f);
    }
}

// Orchestral-style hit: a chord of saws with a closing filter, for the drum break.
void stab(double t0, const std::array<float, 4> &notes, float vel)
{
    // Each chord note is rendered in its own pass over the same span, with its own filter and pan
    // position, from -0.45 to 0.45 in steps of 0.3.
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
            // The step must equal the one given to saw above, because the correction window is
            // sized by it. The factor 2.003 puts this saw slightly above the octave, so it beats
            // against the first.
            advance(ph_up, dt * 2.003f);
            out(i, svf_run(f, x).low * env, pan, 0.15f, 0.35f);
        }
    }
}
