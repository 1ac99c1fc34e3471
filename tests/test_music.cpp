// Tests of the music as the program plays it, through SDL_mixer: on the
// console's build its own static SDL_mixer on the integer decoder, elsewhere
// the system's. The piece matches the float decoder's music, plays as often as
// asked and then gives silence, damaged files end cleanly, and the audio
// device opens, plays and closes as the start-up expects. The mixing runs
// here, one device buffer at a time, through SDL_mixer's own callback with
// the device paused (tests/support/mixer_callback.h).
#include "mixer_callback.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
constexpr int buffer_frames = 1024;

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

// SDL_mixer open on the dummy driver, paused, for each test.
class music : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(mixer_open_paused(), 0) << Mix_GetError();
    }
    void TearDown() override
    {
        Mix_CloseAudio();
        SDL_Quit();
    }
};

// Appends the samples (interleaved stereo) of `buffers` device buffers.
void mix_buffers(std::vector<int16_t>& samples, int buffers)
{
    std::vector<uint8_t> buffer(4 * buffer_frames);
    for (int i = 0; i < buffers; ++i) {
        mixer_mix(buffer.data(), static_cast<int>(buffer.size()));
        for (size_t j = 0; j + 1 < buffer.size(); j += 2)
            samples.push_back(static_cast<int16_t>(buffer[j] | buffer[j + 1] << 8));
    }
}

// The samples of the next `frames` frames.
std::vector<int16_t> mix(int64_t frames)
{
    std::vector<int16_t> samples;
    mix_buffers(samples, static_cast<int>((frames + buffer_frames - 1) / buffer_frames));
    samples.resize(static_cast<size_t>(2 * frames));
    return samples;
}

// The samples mixed until the music stops (at most `limit` device buffers),
// and one buffer more.
std::vector<int16_t> mix_until_stopped(int limit)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < limit && Mix_PlayingMusic() != 0; ++i)
        mix_buffers(samples, 1);
    mix_buffers(samples, 1);
    return samples;
}

// Frames up to the last one that is not silent.
int64_t sounding_frames(const std::vector<int16_t>& samples)
{
    size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0)
        --end;
    return static_cast<int64_t>((end + 1) / 2);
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

// The float decoder's samples (interleaved stereo) of `frames` frames of the
// piece from frame `first`.
void float_decoded(int64_t first, int64_t frames, std::vector<int16_t>* samples)
{
    std::string command = std::string(VORELUND_FLOAT_DECODE) + " " + music_file + " " +
                          std::to_string(first) + " " + std::to_string(frames);
#ifdef VORELUND_TEST_EMULATOR
    command = std::string(VORELUND_TEST_EMULATOR) + " " + command;
#endif
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(4 * frames));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), pipe);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(got, bytes.size());
    samples->assign(static_cast<size_t>(2 * frames), 0);
    for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

TEST_F(music, sdl_mixer_gives_the_float_decoders_music)
{
    // Two seconds from second 60, both ways.
    const int64_t first = 60 * rate;
    const int64_t frames = 2 * rate;
    std::vector<int16_t> reference;
    ASSERT_NO_FATAL_FAILURE(float_decoded(first, frames, &reference));

    Mix_Music* piece = Mix_LoadMUS(music_file.c_str());
    ASSERT_NE(piece, nullptr) << Mix_GetError();
    ASSERT_EQ(Mix_PlayMusic(piece, 1), 0) << Mix_GetError();
    // Played up to second 60 rather than sought: SDL_mixer 1.2.12 on tremor
    // takes Mix_SetMusicPosition's seconds for milliseconds.
    const std::vector<int16_t> played = mix(first + frames);
    const std::vector<int16_t> decoded(played.end() - 2 * frames, played.end());
    Mix_FreeMusic(piece);

    // Measured: 73.0 dB for the integer decoder on ARM; the system's
    // SDL_mixer plays the float decoder's own samples. Swapped channels, a
    // wrong rate, the other byte order or a lost packet (a shift of a
    // block) fall far below.
    const double snr = snr_db(reference, decoded);
    std::printf("SNR of SDL_mixer's music against the float decoder: %.1f dB\n", snr);
    EXPECT_GT(snr, 72.0);
    EXPECT_LT(snr_db(reference, decoded, 0, true), 10.0);
    EXPECT_LT(snr_db(reference, decoded, 1024), 10.0);
    EXPECT_LT(snr_db(reference, decoded, 128), 10.0);
}
#endif

#ifdef VORELUND_FLOAT_DECODE

TEST_F(music, a_piece_started_at_a_position_plays_from_that_sample)
{
    // The demo starts its music where the scene clock will be when it is
    // heard: whole and fractional seconds, each against the float decoder's
    // samples from that frame on. A seek to the wrong unit (milliseconds
    // taken for seconds) or to the page before falls far below.
    for (const double position : {60.0, 2.5}) {
        const auto first = static_cast<int64_t>(position * static_cast<double>(rate));
        const int64_t frames = rate / 2;
        std::vector<int16_t> reference;
        ASSERT_NO_FATAL_FAILURE(float_decoded(first, frames, &reference));

        Mix_Music* piece = Mix_LoadMUS(music_file.c_str());
        ASSERT_NE(piece, nullptr) << Mix_GetError();
        ASSERT_EQ(Mix_FadeInMusicPos(piece, 1, 0, position), 0) << Mix_GetError();
        const std::vector<int16_t> played = mix(frames);
        Mix_HaltMusic();
        Mix_FreeMusic(piece);

        const double snr = snr_db(reference, played);
        std::printf("SNR of the music started at %.1f s against the float decoder: %.1f dB\n", position, snr);
        EXPECT_GT(snr, 60.0) << "started at " << position << " s";
    }
}
#endif

TEST_F(music, a_piece_plays_as_often_as_asked_and_then_stops)
{
    // The cuts last a second (stereo) and a quarter of a second (mono and
    // 22,050 Hz: 5,512 frames, twice as many at the device's rate).
    struct loops_case {
        const char* file;
        int loops;
        int plays;
        int64_t frames; // of one play
    };
    constexpr loops_case cases[] = {
        {"stereo-44100.ogg", 0, 1, rate},      {"stereo-44100.ogg", 1, 1, rate},
        {"stereo-44100.ogg", 2, 3, rate},      {"mono-44100.ogg", 2, 3, rate / 4},
        {"stereo-22050.ogg", 1, 1, 2 * 5512},
    };
    for (const loops_case& c : cases) {
        Mix_Music* piece = Mix_LoadMUS((excerpts + c.file).c_str());
        ASSERT_NE(piece, nullptr) << c.file << ": " << Mix_GetError();
        ASSERT_EQ(Mix_PlayMusic(piece, c.loops), 0) << Mix_GetError();
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        const std::vector<int16_t> samples = mix_until_stopped(1000);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        // Each play the same music, then silence.
        EXPECT_EQ(sounding_frames(samples), c.plays * c.frames) << c.file << " loops " << c.loops;
        ASSERT_GE(samples.size(), static_cast<size_t>(2 * c.plays * c.frames));
        const auto first = samples.begin();
        for (int play = 1; play < c.plays; ++play)
            EXPECT_TRUE(std::equal(first, first + 2 * c.frames, first + 2 * play * c.frames))
                << c.file << " play " << play;
        Mix_FreeMusic(piece);
    }

    // -1 plays forever.
    Mix_Music* piece = Mix_LoadMUS((excerpts + "stereo-44100.ogg").c_str());
    ASSERT_NE(piece, nullptr) << Mix_GetError();
    ASSERT_EQ(Mix_PlayMusic(piece, -1), 0);
    mix(3 * rate + rate / 2);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    Mix_FreeMusic(piece);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(music, mono_is_played_in_both_channels)
{
    Mix_Music* mono = Mix_LoadMUS((excerpts + "mono-44100.ogg").c_str());
    ASSERT_NE(mono, nullptr) << Mix_GetError();
    ASSERT_EQ(Mix_PlayMusic(mono, 1), 0);
    const std::vector<int16_t> samples = mix(rate / 4);
    int64_t loud = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], samples[i + 1]) << i;
        loud += std::abs(samples[i]) > 1000;
    }
    EXPECT_GT(loud, rate / 40);
    Mix_FreeMusic(mono);
}

TEST_F(music, damaged_or_missing_files_give_no_music_or_end_cleanly)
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
        {"a page missing", file_bytes(damaged + "page-missing.ogg")},
        {"cut in the audio", file_bytes(damaged + "truncated-in-audio.ogg")},
        {"cut in the headers", file_bytes(damaged + "truncated-in-headers.ogg")},
        {"a stream without audio", file_bytes(excerpts + "empty-stream.ogg")},
    };
    for (const damaged_case& c : cases) {
        const std::string path = temp_file("damaged.ogg", c.bytes);
        Mix_Music* piece = Mix_LoadMUS(path.c_str());
        if (piece == nullptr) {
            EXPECT_EQ(Mix_PlayMusic(piece, 1), -1) << c.name;
        } else {
            // Whatever the damage, the piece ends within what its bytes hold.
            EXPECT_EQ(Mix_PlayMusic(piece, 1), 0) << c.name;
            EXPECT_LT(mix_until_stopped(400).size(), static_cast<size_t>(2 * 400 * buffer_frames)) << c.name;
            Mix_FreeMusic(piece);
        }
        EXPECT_EQ(Mix_PlayingMusic(), 0) << c.name;
        std::remove(path.c_str());
    }
    // A missing file says which one.
    EXPECT_EQ(Mix_LoadMUS("/nonexistent/vorelund_opera.ogg"), nullptr);
    EXPECT_NE(std::string(Mix_GetError()).find("/nonexistent/vorelund_opera.ogg"), std::string::npos);
}

// Frames the device's own thread has mixed (SDL_mixer's post-mix hook).
std::atomic<uint32_t> device_frames{0};

void count_device_frames(void*, Uint8*, int len)
{
    device_frames.fetch_add(static_cast<uint32_t>(len / 4));
}

TEST(music_device, opens_plays_the_music_and_closes)
{
    // No device: opening fails, and nothing plays.
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    SDL_Init(SDL_INIT_AUDIO);
    EXPECT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), -1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    Mix_CloseAudio();
    SDL_Quit();

    // The dummy driver's thread takes the music at the pace of real time.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), 0) << Mix_GetError();
    Mix_SetPostMix(count_device_frames, nullptr);
    Mix_Music* piece = Mix_LoadMUS(music_file.c_str());
    ASSERT_NE(piece, nullptr) << Mix_GetError();
    ASSERT_EQ(Mix_PlayMusic(piece, 1), 0);
    const uint32_t before = device_frames.load();
    // Half a second of music, however long a loaded machine or an emulator
    // takes to mix it; the bound of 300 s only stops a hang.
    for (int i = 0; i < 3000 && device_frames.load() - before < rate / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(device_frames.load() - before, static_cast<uint32_t>(rate / 2));
    EXPECT_EQ(Mix_PlayingMusic(), 1);

    // Closing stops the thread and the music.
    Mix_CloseAudio();
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    const uint32_t closed = device_frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(device_frames.load(), closed);
    Mix_FreeMusic(piece);
    SDL_Quit();
}

} // namespace
