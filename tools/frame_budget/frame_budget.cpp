// Runs the demo's start-up and then one measured frame in every window of the
// timeline, on the virtual platform. Under callgrind (see frame-budget.sh)
// each measured part is written as its own dump, named after the window.
// Usage: frame_budget DATA_DIR
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "shell/platform_virtual.h"

#include <valgrind/callgrind.h>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

// A window to measure: its name, and the virtual time of the frames before
// the measured one (warm-up frames let the scene reach a typical state).
struct measured_window {
    const char* name;
    double second;
    int warm_up_frames;
};

constexpr std::array<measured_window, 9> windows{{
    {"logo", 30.0, 3},
    {"stars", 80.0, 60},
    {"slide-in", 100.0, 3},
    {"fixed-tunnel", 120.0, 3},
    {"bars", 150.0, 3},
    {"roaming-tunnel", 200.0, 3},
    {"scroller", 235.0, 30},
    {"melt", 250.0, 3},
    {"credits", 262.0, 3},
}};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
        return 2;
    }
    CALLGRIND_TOGGLE_COLLECT;
    demo_startup();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("start-up");

    for (const measured_window& w : windows) {
        virtual_time_us = static_cast<uint64_t>(w.second * 1e6);
        for (int i = 0; i < w.warm_up_frames; ++i)
            run_frame();
        CALLGRIND_TOGGLE_COLLECT;
        run_frame();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(w.name);
        std::printf("%s: scene clock %d\n", w.name, scene_clock);
    }
    return 0;
}
