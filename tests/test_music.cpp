// Tests of the music player: the integer decoder gives the float decoder's
// music, one play-through and then silence, damaged files end cleanly, and
// SDL's audio device opens, plays and closes as the start-up expects.
#include "platform/music.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string music_file = std::string(VORELUND_DATA_DIR) + "/vorelund_opera.ogg";
const std::string excerpts = std::string(VORELUND_SOURCE_DIR) + "/fuzz/seeds/fuzz_music/";
const std::string damaged = std::string(VORELUND_SOURCE_DIR) + "/fuzz/regressions/fuzz_music/";
constexpr int64_t rate = 44100;

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string temp_file(const std::string& name, const std::string& bytes)
{
    const std::string path = "/tmp/vorelund-music-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Samples (interleaved stereo) of the next `frames` frames, mixed through
// device buffers of 1024 frames as the audio callback mixes them.
std::vector<int16_t> mix(int64_t frames)
{
    std::vector<uint8_t> buffer(4096);
    std::vector<int16_t> samples;
    while (static_cast<int64_t>(samples.size()) < 2 * frames) {
        music_mix(buffer.data(), static_cast<int>(buffer.size()));
        for (size_t i = 0; i + 1 < buffer.size(); i += 2)
            samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
    }
    samples.resize(static_cast<size_t>(2 * frames));
    return samples;
}

// Frames mixed until the music stops (at most `limit` device buffers).
int64_t frames_until_stopped(int limit)
{
    std::vector<uint8_t> buffer(4096);
    const uint32_t before = music_frames_mixed.load();
    for (int i = 0; i < limit && music_playing() != 0; ++i)
        music_mix(buffer.data(), static_cast<int>(buffer.size()));
    return static_cast<int64_t>(static_cast<uint32_t>(music_frames_mixed.load() - before));
}

#ifdef VORELUND_FLOAT_DECODE
// Signal-to-noise ratio in dB of `test` against `reference`; `shift` frames
// of delay and swapped channels model faults.
double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, size_t shift = 0,
              bool swapped = false)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 2 * shift; i < reference.size(); ++i) {
        const size_t j = swapped ? (i ^ 1) - 2 * shift : i - 2 * shift;
        const double r = reference[i];
        signal += r * r;
        noise += (r - test[j]) * (r - test[j]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(music, the_integer_decoder_gives_the_float_decoders_music)
{
    // Two seconds from second 60, both ways.
    const int64_t first = 60 * rate;
    const int64_t frames = 2 * rate;
    const std::string command = std::string(VORELUND_FLOAT_DECODE) + " " + music_file + " " +
                                std::to_string(first) + " " + std::to_string(frames);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<int16_t> reference(static_cast<size_t>(2 * frames));
    std::vector<uint8_t> bytes(reference.size() * 2);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), pipe);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(got, bytes.size());
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);

    music_track* track = music_load(music_file.c_str());
    ASSERT_NE(track, nullptr) << SDL_GetError();
    ASSERT_EQ(music_play(track, 1), 0);
    ASSERT_EQ(music_seek(track, first), 0);
    const std::vector<int16_t> decoded = mix(frames);
    music_free(track);

    // Measured: 73.0 dB on x86-64. Swapped channels, a wrong rate, the other
    // byte order or a lost packet (a shift of a block) fall far below.
    const double snr = snr_db(reference, decoded);
    std::printf("SNR of the integer decoder against the float decoder: %.1f dB\n", snr);
    EXPECT_GT(snr, 72.0);
    EXPECT_LT(snr_db(reference, decoded, 0, true), 10.0);
    EXPECT_LT(snr_db(reference, decoded, 1024), 10.0);
    EXPECT_LT(snr_db(reference, decoded, 128), 10.0);
}
#endif

TEST(music, a_piece_plays_as_often_as_sdl_mixer_counts_and_then_stops)
{
    // The stereo cut lasts one second: 44,100 frames.
    struct loops_case {
        int loops;
        int64_t frames;
    };
    constexpr loops_case cases[] = {{0, rate}, {1, rate}, {2, 3 * rate}};
    music_track* track = music_load((excerpts + "stereo-44100.ogg").c_str());
    ASSERT_NE(track, nullptr) << SDL_GetError();
    for (const loops_case& c : cases) {
        ASSERT_EQ(music_play(track, c.loops), 0);
        EXPECT_EQ(music_playing(), 1);
        EXPECT_EQ(frames_until_stopped(1000), c.frames) << c.loops;
        EXPECT_EQ(music_playing(), 0);
        // Silence after the end.
        for (const int16_t s : mix(1024))
            ASSERT_EQ(s, 0);
    }
    // -1 plays forever.
    ASSERT_EQ(music_play(track, -1), 0);
    EXPECT_EQ(frames_until_stopped(200), 200 * 1024);
    EXPECT_EQ(music_playing(), 1);
    music_free(track);
    EXPECT_EQ(music_playing(), 0);

    // A piece without a single frame does not start again forever.
    music_track* empty = music_load((excerpts + "empty-stream.ogg").c_str());
    ASSERT_NE(empty, nullptr) << SDL_GetError();
    ASSERT_EQ(music_play(empty, -1), 0);
    EXPECT_EQ(frames_until_stopped(10), 0);
    EXPECT_EQ(music_playing(), 0);
    music_free(empty);
}

TEST(music, mono_is_played_in_both_channels_and_other_rates_are_refused)
{
    music_track* mono = music_load((excerpts + "mono-44100.ogg").c_str());
    ASSERT_NE(mono, nullptr) << SDL_GetError();
    ASSERT_EQ(music_play(mono, 1), 0);
    const std::vector<int16_t> samples = mix(rate / 4);
    int64_t loud = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], samples[i + 1]) << i;
        loud += std::abs(samples[i]) > 1000;
    }
    EXPECT_GT(loud, rate / 40);
    EXPECT_EQ(frames_until_stopped(10), 0);
    EXPECT_EQ(music_playing(), 0);
    music_free(mono);

    EXPECT_EQ(music_load((excerpts + "stereo-22050.ogg").c_str()), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("22050 Hz"), std::string::npos) << SDL_GetError();
}

TEST(music, damaged_or_missing_files_give_no_music_or_end_cleanly)
{
    std::string random(20000, '\0');
    uint32_t x = 12345;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const std::string real = file_bytes(music_file);
    const std::string picture = file_bytes(std::string(VORELUND_DATA_DIR) + "/bg.bmp");
    ASSERT_FALSE(picture.empty());
    struct damaged_case {
        const char* name;
        std::string bytes;
    };
    const damaged_case cases[] = {
        {"empty", ""},
        {"random bytes", random},
        {"a picture renamed", picture},
        {"the music cut in its headers", real.substr(0, 3000)},
        {"the music cut after 40 KB", real.substr(0, 40000)},
        {"the music with a page lost", real.substr(0, 20000) + real.substr(30000, 20000)},
        {"a page damaged", file_bytes(damaged + "damaged-packets.ogg")},
        {"a page failing its checksum", file_bytes(damaged + "damaged-checksum.ogg")},
        {"a stream without audio", file_bytes(excerpts + "empty-stream.ogg")},
    };
    for (const damaged_case& c : cases) {
        const std::string path = temp_file("damaged.ogg", c.bytes);
        music_track* track = music_load(path.c_str());
        if (track == nullptr) {
            EXPECT_EQ(music_play(track, 1), -1) << c.name;
        } else {
            // Whatever the damage, the piece ends within what its bytes hold.
            EXPECT_EQ(music_play(track, 1), 0) << c.name;
            EXPECT_LT(frames_until_stopped(400), 400 * 1024) << c.name;
            music_free(track);
        }
        EXPECT_EQ(music_playing(), 0) << c.name;
        std::remove(path.c_str());
    }
    // A missing file says which one.
    EXPECT_EQ(music_load("/nonexistent/vorelund_opera.ogg"), nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find("/nonexistent/vorelund_opera.ogg"), std::string::npos);
}

TEST(music, the_device_opens_plays_the_music_and_closes)
{
    // No device: opening fails as SDL_mixer's would, and nothing plays.
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    SDL_Init(SDL_INIT_AUDIO);
    EXPECT_EQ(music_open_audio(44100, AUDIO_S16LSB, 2, 1024), -1);
    EXPECT_EQ(music_playing(), 0);
    music_close_audio();
    SDL_Quit();

    // The dummy driver's thread takes the music at the pace of real time.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_EQ(music_open_audio(22050, AUDIO_S16LSB, 2, 1024), -1);
    ASSERT_EQ(music_open_audio(44100, AUDIO_S16LSB, 2, 1024), 0) << SDL_GetError();
    music_track* track = music_load(music_file.c_str());
    ASSERT_NE(track, nullptr) << SDL_GetError();
    const uint32_t before = music_frames_mixed.load();
    ASSERT_EQ(music_play(track, 1), 0);
    // Half a second of music, however long a loaded machine or an emulator
    // takes to mix it; the bound of 300 s only stops a hang.
    for (int i = 0; i < 3000 && music_frames_mixed.load() - before < rate / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(music_frames_mixed.load() - before, static_cast<uint32_t>(rate / 2));
    EXPECT_EQ(music_playing(), 1);

    // Closing stops the thread and the music.
    music_close_audio();
    EXPECT_EQ(music_playing(), 0);
    const uint32_t closed = music_frames_mixed.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(music_frames_mixed.load(), closed);
    music_free(track);
    SDL_Quit();
}

} // namespace
