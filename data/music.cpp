// The demo's music, a 120 BPM piece arranged along the demo's timeline: harmony,
// phrases and patterns, the arrangement that plays them on the instruments
// (instruments.h), then the master stage (master.h) and the Ogg Vorbis file
// (ogg_writer.h).
#include "music.h"

#include "instruments.h"
#include "master.h"
#include "mix.h"
#include "ogg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr double bar_s = 2.0;   // four beats at 120 BPM
constexpr double step_s = 0.125; // one sixteenth
constexpr double first_bar_s = 1.0;  // bar 0 starts one second in: sections start on odd seconds

// Start time of a sixteenth step within a bar.
double step_time(int32_t bar, double step)
{
    return first_bar_s + static_cast<double>(bar) * bar_s + step * step_s;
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

} // namespace

bool write_music(const std::string &path, const std::string &excerpt_dir)
{
    mix_open();
    noise_state = 0x13579BDFu;
    arrange();
    apply_delay();
    apply_reverb();
    master();
    bool ok = write_ogg(path, mix_left, mix_right, 0, frames, 2, rate, 1, 0.4f);
    if (ok && !excerpt_dir.empty()) {
        // Cuts from second 60 in the forms a player meets (the stereo one long
        // enough for several pages), and a stream without a single frame.
        const int64_t from = 60 * rate;
        const int64_t quarter = rate / 4;
        ok = write_ogg(excerpt_dir + "stereo-44100.ogg", mix_left, mix_right, from, 4 * quarter, 2, rate, 1, 0.0f) &&
             write_ogg(excerpt_dir + "mono-44100.ogg", mix_left, mix_right, from, quarter, 1, rate, 1, 0.0f) &&
             write_ogg(excerpt_dir + "stereo-22050.ogg", mix_left, mix_right, from, quarter / 2, 2, rate / 2, 2, 0.0f) &&
             write_ogg(excerpt_dir + "empty-stream.ogg", mix_left, mix_right, from, 0, 2, rate, 1, 0.0f);
    }
    mix_close();
    return ok;
}
