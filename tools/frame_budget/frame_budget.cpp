// Runs the demo's start-up and then one measured frame in every window of the
// timeline, on the virtual platform. Under callgrind (see frame-budget.sh)
// each measured part is written as its own dump, named after the window.
// Usage: frame_budget DATA_DIR            (the measured run, under callgrind)
//        frame_budget --tables-ms         (prints the milliseconds of a cold
//                                          build of the tunnel tables)
#include "effects/tunnel_tables.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"

#include <valgrind/callgrind.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Random draws of one melt frame: one per pixel.
constexpr int melt_draws = 320 * 240;

double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The two table builders as the demo's start-up calls them, in a process
// that has touched none of the tables yet.
int print_cold_table_build()
{
    const double start = now_ms();
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);
    std::printf("%.3f\n", now_ms() - start);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--tables-ms") == 0)
        return print_cold_table_build();
    if (argc != 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DATA_DIR | --tables-ms\n", argv[0]);
        return 2;
    }
    // No screen and no sound: the dummy drivers whatever the environment says.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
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

    // The melt's floor: the bare calls of rand that one melt frame must make.
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < melt_draws; ++i)
        static_cast<void>(std::rand());
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("rand-floor");
    return 0;
}
