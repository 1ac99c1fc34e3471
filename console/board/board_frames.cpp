// The demo on the virtual clock, presenting through the board's real screen:
// the card program's start-up and main loop with 1/60 s per frame and the
// capture's seed, so that every frame is the capture's frame of the same
// instant. At each instant given on the command line (seconds, ascending) it
// stops after the first frame that starts at or after it, says so on
// standard output ("hold <microseconds>") and keeps that frame on the screen
// until a line arrives on standard input; after the last one it ends.
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<uint64_t> holds_us;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(argv[i], &end);
        if (errno != 0 || end == argv[i] || *end != '\0' || !(seconds >= 0.0) || seconds > 300.0 ||
            (!holds_us.empty() && seconds * 1e6 < static_cast<double>(holds_us.back()))) {
            std::fprintf(stderr, "usage: %s SECONDS... (ascending, 0 to 300)\n", argv[0]);
            return 2;
        }
        holds_us.push_back(static_cast<uint64_t>(seconds * 1e6 + 0.5));
    }

    // The capture's conditions: its frame time and seed, and no sound (the
    // mixer's thread plays to SDL's dummy driver).
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    virtual_frame_us = 16667;
    virtual_seed = 1;
    demo_startup();

    size_t next = 0;
    while (next < holds_us.size() && quit_flag == 0) {
        const uint64_t start_us = virtual_time_us;
        run_frame();
        if (start_us < holds_us[next])
            continue;
        std::printf("hold %llu\n", static_cast<unsigned long long>(start_us));
        std::fflush(stdout);
        char line[64];
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            return 1;
        ++next;
    }
    return next == holds_us.size() ? 0 : 1;
}
