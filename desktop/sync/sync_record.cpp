// Records a PulseAudio source (a null sink's monitor) and places what it
// records on the host's monotonic clock: the raw samples (16-bit stereo,
// 44100 Hz) go to one file, and after every read a line with the frames read
// so far, the time of the read and the stream's latency at that moment goes
// to another. The latency is signed: a monitor hands over what its sink
// renders before the sink's clock reaches it, so the last frame read was
// heard at the read's time minus the latency, which may lie in the future.
//
//
// Before that, it plays a calibration through the sink the source monitors:
// eight bursts of a 1 kHz tone, 20 ms long and 150 ms apart, after 500 ms of
// silence. After each write it notes the frames written, the time and the
// stream's latency (when the last frame written will be heard, as the server
// reckons it for any player), lines starting "play" in TIMES_FILE, so that
// the recording's placement can be checked against the server's own account
// of when a player's sound is heard.
//
// Usage: sync_record SOURCE SECONDS SAMPLES_FILE TIMES_FILE
#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr uint32_t rate = 44100;
constexpr uint32_t frame_bytes = 4;

// What is recorded stays in memory until the end: a write to a disk that
// other work keeps busy can stall for a tenth of a second, and the server
// would drop what it recorded meanwhile.
std::vector<uint8_t> samples;
std::string times;
uint64_t frames_read = 0;
bool failed = false;

void note_time(const char* format, unsigned long long a, long long b, long long c)
{
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    times += line;
}

std::vector<int16_t> calibration;  // the calibration's frames, stereo
size_t calibration_written = 0;    // frames of it written so far

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs in the main loop's thread whenever recorded data is there.
void on_read(pa_stream* stream, size_t, void*)
{
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            failed = true;
            return;
        }
        if (bytes == 0)
            break;
        const int64_t read_ns = monotonic_ns();
        if (data == nullptr) {
            // A hole: the source lost data. Placed as silence, it keeps the
            // frame count in step with the clock.
            samples.insert(samples.end(), bytes, 0);
        } else {
            const auto* bytes_in = static_cast<const uint8_t*>(data);
            samples.insert(samples.end(), bytes_in, bytes_in + bytes);
        }
        frames_read += bytes / frame_bytes;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0)
            note_time("%llu %lld %lld\n", frames_read, read_ns,
                      negative ? -static_cast<long long>(latency) : static_cast<long long>(latency));
        pa_stream_drop(stream);
    }
}

// The calibration: silence, then the tone bursts, then silence.
void make_calibration()
{
    constexpr uint32_t lead = rate / 2;
    constexpr uint32_t burst = rate / 50;
    constexpr uint32_t spacing = rate * 15 / 100;
    constexpr uint32_t bursts = 8;
    const uint32_t frames = lead + bursts * spacing + rate / 5;
    calibration.assign(static_cast<size_t>(frames) * 2, 0);
    for (uint32_t b = 0; b < bursts; ++b)
        for (uint32_t i = 0; i < burst; ++i) {
            const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate;
            const auto value = static_cast<int16_t>(std::lround(8000.0 * std::sin(phase)));
            const size_t at = static_cast<size_t>(lead + b * spacing + i) * 2;
            calibration[at] = value;
            calibration[at + 1] = value;
        }
}

// Runs in the main loop's thread whenever the calibration's stream has room.
void on_write(pa_stream* stream, size_t bytes, void*)
{
    const size_t left = calibration.size() / 2 - calibration_written;
    size_t frames = bytes / frame_bytes < left ? bytes / frame_bytes : left;
    if (frames == 0)
        return;
    if (pa_stream_write(stream, calibration.data() + calibration_written * 2, frames * frame_bytes, nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
        failed = true;
        return;
    }
    calibration_written += frames;
    const int64_t write_ns = monotonic_ns();
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0 && negative == 0)
        note_time("play %llu %lld %lld\n", calibration_written, write_ns, static_cast<long long>(latency));
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const double seconds = argc == 5 ? std::strtod(argv[2], &end) : 0.0;
    if (argc != 5 || end == argv[2] || *end != '\0' || !(seconds > 0.0) || seconds > 3600.0) {
        std::fprintf(stderr, "usage: %s SOURCE SECONDS SAMPLES_FILE TIMES_FILE\n", argv[0]);
        return 2;
    }
    FILE* samples_file = std::fopen(argv[3], "wb");
    FILE* times_file = std::fopen(argv[4], "w");
    if (samples_file == nullptr || times_file == nullptr) {
        std::perror("sync_record: cannot write its files");
        return 1;
    }
    samples.reserve(static_cast<size_t>((seconds + 1.0) * rate) * frame_bytes);
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "vorelund2x-sync-record");
    if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        std::fprintf(stderr, "sync_record: cannot reach the sound server\n");
        return 1;
    }
    const int64_t deadline = monotonic_ns() + 10 * int64_t{1000000000};
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || monotonic_ns() > deadline ||
            pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            std::fprintf(stderr, "sync_record: cannot reach the sound server: %s\n",
                         pa_strerror(pa_context_errno(context)));
            return 1;
        }
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 2};
    pa_stream* stream = pa_stream_new(context, "monitor", &spec, nullptr);
    if (stream == nullptr) {
        std::fprintf(stderr, "sync_record: %s\n", pa_strerror(pa_context_errno(context)));
        return 1;
    }
    // Fragments of 10 ms: the data comes soon after the sink renders it.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = rate / 100 * frame_bytes;
    pa_stream_set_read_callback(stream, on_read, nullptr);
    if (pa_stream_connect_record(stream, argv[1], &attr,
                                 static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                                PA_STREAM_AUTO_TIMING_UPDATE |
                                                                PA_STREAM_ADJUST_LATENCY)) < 0) {
        std::fprintf(stderr, "sync_record: cannot record %s: %s\n", argv[1], pa_strerror(pa_context_errno(context)));
        return 1;
    }
    // The calibration, played into the sink whose monitor is recorded.
    std::string sink = argv[1];
    if (sink.size() > 8 && sink.compare(sink.size() - 8, 8, ".monitor") == 0)
        sink.resize(sink.size() - 8);
    make_calibration();
    pa_stream* player = pa_stream_new(context, "calibration", &spec, nullptr);
    pa_buffer_attr play_attr{};
    play_attr.maxlength = static_cast<uint32_t>(-1);
    play_attr.tlength = rate / 50 * frame_bytes;
    play_attr.prebuf = static_cast<uint32_t>(-1);
    play_attr.minreq = rate / 200 * frame_bytes;
    if (player == nullptr) {
        std::fprintf(stderr, "sync_record: %s\n", pa_strerror(pa_context_errno(context)));
        return 1;
    }
    pa_stream_set_write_callback(player, on_write, nullptr);
    if (pa_stream_connect_playback(player, sink.c_str(), &play_attr,
                                   static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                                  PA_STREAM_AUTO_TIMING_UPDATE |
                                                                  PA_STREAM_ADJUST_LATENCY),
                                   nullptr, nullptr) < 0) {
        std::fprintf(stderr, "sync_record: cannot play into %s: %s\n", sink.c_str(),
                     pa_strerror(pa_context_errno(context)));
        return 1;
    }
    bool player_done = false;

    const int64_t until = monotonic_ns() + static_cast<int64_t>(seconds * 1e9);
    while (monotonic_ns() < until && !failed) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0 || pa_stream_get_state(stream) == PA_STREAM_FAILED) {
            std::fprintf(stderr, "sync_record: recording failed: %s\n", pa_strerror(pa_context_errno(context)));
            return 1;
        }
        // Once the calibration is written and a second has passed, its
        // stream goes: the recording goes on alone.
        if (!player_done && calibration_written * 2 == calibration.size() &&
            monotonic_ns() > until - static_cast<int64_t>(seconds * 1e9) + 2 * int64_t{1000000000}) {
            pa_stream_disconnect(player);
            player_done = true;
        }
    }
    pa_stream_disconnect(stream);
    pa_context_disconnect(context);
    if (failed || std::fwrite(samples.data(), 1, samples.size(), samples_file) != samples.size() ||
        std::fputs(times.c_str(), times_file) < 0 || std::fclose(samples_file) != 0 ||
        std::fclose(times_file) != 0) {
        std::perror("sync_record: write failed");
        return 1;
    }
    return 0;
}
