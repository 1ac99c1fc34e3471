// A steady writer to the board's OSS sound device, without SDL: writes a tone
// to /dev/dsp in the blocks the demo's SDL asks for (two fragments of 4,096
// bytes: 1,024 frames of 16-bit stereo at 44,100 Hz) for a given time, and
// says on standard output how long each write waited where that was out of
// the ordinary, and when the device fails a write:
//   board: writer: <n> blocks, ...            (every 10 s)
//   board: writer: write <n> waited <ms> ms at <uptime>
//   board: writer: write <n> failed: <error> at <uptime>
//   board: writer: done <n> blocks in <seconds> s, longest wait <ms> ms, <n> writes failed
// It tells the device's own stalls from a program's: it stops writing only
// where the device fails a write for good (other than EINTR or EAGAIN), and
// exits with status 1 where any write failed, 0 otherwise.
//
// Usage: vorelund2x-board-sound-writer SECONDS
#include "board_uptime.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int rate = 44100;
constexpr int block_frames = 1024;
constexpr double late_ms = 40.0;  // a write that waits longer than this is reported

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int fd = open("/dev/dsp", O_WRONLY);
    if (fd < 0) {
        std::printf("board: writer: no /dev/dsp: %s\n", std::strerror(errno));
        return 1;
    }
    // As SDL's OSS driver asks: two fragments of 2^12 bytes, then the format.
    int fragments = 0x0002000c;
    int format = AFMT_S16_LE;
    int channels = 2;
    int speed = rate;
    ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragments);
    if (ioctl(fd, SNDCTL_DSP_SETFMT, &format) < 0 || ioctl(fd, SNDCTL_DSP_CHANNELS, &channels) < 0 ||
        ioctl(fd, SNDCTL_DSP_SPEED, &speed) < 0) {
        std::printf("board: writer: the device refuses 16-bit stereo at %d Hz: %s\n", rate, std::strerror(errno));
        return 1;
    }
    audio_buf_info space{};
    ioctl(fd, SNDCTL_DSP_GETOSPACE, &space);
    std::printf("board: writer: %d Hz, %d fragments of %d bytes at %.2f\n", speed, space.fragstotal,
                space.fragsize, uptime());
    std::fflush(stdout);

    std::array<int16_t, 2 * block_frames> block{};
    const double start = now();
    double longest = 0.0;
    double next_report = start + 10.0;
    long phase = 0;
    long written = 0;
    long failed = 0;
    while (now() - start < seconds) {
        // A 440 Hz tone, one phase on from block to block.
        for (int i = 0; i < block_frames; ++i, ++phase) {
            const auto sample =
                static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(phase) / rate));
            block[2 * i] = sample;
            block[2 * i + 1] = sample;
        }
        const double before = now();
        const ssize_t n = write(fd, block.data(), sizeof block);
        const double waited = 1000.0 * (now() - before);
        ++written;
        if (n < 0) {
            ++failed;
            std::printf("board: writer: write %ld failed: %s at %.2f\n", written, std::strerror(errno), uptime());
            std::fflush(stdout);
            if (errno != EINTR && errno != EAGAIN) {
                break;
            }
            continue;
        }
        longest = std::max(longest, waited);
        if (waited > late_ms) {
            std::printf("board: writer: write %ld waited %.1f ms at %.2f\n", written, waited, uptime());
            std::fflush(stdout);
        }
        if (now() >= next_report) {
            std::printf("board: writer: %ld blocks, %.1f s of sound at %.2f\n", written,
                        static_cast<double>(written * block_frames) / rate, uptime());
            std::fflush(stdout);
            next_report += 10.0;
        }
    }
    std::printf("board: writer: done %ld blocks in %.1f s, longest wait %.1f ms, %ld writes failed\n", written,
                now() - start, longest, failed);
    close(fd);
    return failed == 0 ? 0 : 1;
}
