// Runs the demo's start-up and then one measured frame in every window of the
// timeline, on the virtual platform. Under callgrind (see frame-budget.sh)
// each measured part is written as its own dump, named after the window.
// Under qemu-arm the same parts lie between calls of measure_begins and
// measure_ends, which the instruction log and the cycle model's plugin see
// (frame-budget.sh --arm).
// Usage: frame_budget DATA_DIR            (the measured run, under callgrind
//                                          or qemu-arm)
//        frame_budget --tables-ms         (prints the milliseconds of a cold
//                                          build of the tunnel tables; under
//                                          qemu-arm the build is the measured
//                                          part)
#include "effects/tunnel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "mixer_callback.h"

#include <SDL_mixer.h>

#include <valgrind/callgrind.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <link.h>
#include <unistd.h>

// The markers of measured parts, defined below.
void measure_begins();
void measure_ends();
void measure_uncached(const volatile uint8_t* first, const volatile uint8_t* last);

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
    measure_begins();
    build_tunnel_tables(128, 128);
    build_wide_tunnel_tables(128, 128);
    measure_ends();
    std::printf("%.3f\n", now_ms() - start);
    return 0;
}

// Prints where the program and each loaded library start, so that addresses
// in qemu's log can be given names.
int print_object(dl_phdr_info* info, size_t, void*)
{
    // The program itself has no name here.
    const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    std::printf("object %s %#lx\n", program ? "-" : info->dlpi_name, static_cast<unsigned long>(info->dlpi_addr));
    return 0;
}

void print_loaded_objects()
{
    dl_iterate_phdr(print_object, nullptr);
}

} // namespace

// Calls that mark the start and the end of a measured part in qemu's log of
// executed code: the log counts what runs between them. They do nothing, but
// are real calls that the compiler keeps.
[[gnu::noinline]] void measure_begins()
{
    asm volatile("");
}

[[gnu::noinline]] void measure_ends()
{
    asm volatile("");
}

// Tells the cycle model (console/cycles) that the bytes first to last are
// uncached memory: it takes them from the addresses of these two loads.
[[gnu::noinline]] void measure_uncached(const volatile uint8_t* first, const volatile uint8_t* last)
{
    static_cast<void>(*first);
    static_cast<void>(*last);
}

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
    measure_begins();
    demo_startup();
    measure_ends();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("start-up");
    std::printf("measured start-up\n");
    // On the console SDL hands out the frame buffer itself as the screen
    // (no shadow copy), and the kernel maps it uncached.
    const auto* screen_pixels = static_cast<const uint8_t*>(screen->pixels);
    measure_uncached(screen_pixels, screen_pixels + screen->h * screen->pitch - 1);
    print_loaded_objects();

    for (const measured_window& w : windows) {
        virtual_time_us = static_cast<uint64_t>(w.second * 1e6);
        for (int i = 0; i < w.warm_up_frames; ++i)
            run_frame();
        CALLGRIND_TOGGLE_COLLECT;
        measure_begins();
        run_frame();
        measure_ends();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(w.name);
        std::printf("measured %s: scene clock %d\n", w.name, scene_clock);
    }

    // The two tunnel renderers alone, one call each (for the count per pixel
    // under qemu; callgrind takes them from the frames above).
    virtual_time_us = 120'000'000;
    measure_begins();
    draw_tunnel(tunnel_canvas);
    measure_ends();
    std::printf("measured draw_tunnel\n");
    virtual_time_us = 200'000'000;
    measure_begins();
    draw_roaming_tunnel(tunnel_canvas);
    measure_ends();
    std::printf("measured draw_roaming_tunnel\n");

    // The melt's floor: the bare calls of rand that one melt frame must make.
    CALLGRIND_TOGGLE_COLLECT;
    measure_begins();
    for (int i = 0; i < melt_draws; ++i)
        static_cast<void>(std::rand());
    measure_ends();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("rand-floor");
    std::printf("measured rand-floor\n");

    // The audio thread's work: four seconds of the music from second 60,
    // mixed by SDL_mixer's own callback, here on this thread with the device
    // paused (under qemu: the part "audio").
    // SDL_mixer 1.2.12 on tremor (the console's) takes Mix_SetMusicPosition's
    // seconds for milliseconds.
#ifdef VORELUND_TREMOR_MIXER
    constexpr double second_60 = 60000.0;
#else
    constexpr double second_60 = 60.0;
#endif
    SDL_PauseAudio(1);
    if (music != nullptr && Mix_PlayMusic(music, 1) == 0 && Mix_SetMusicPosition(second_60) == 0) {
        std::array<uint8_t, 4096> device_buffer{};
        constexpr int buffers = 4 * 44100 / 1024;
        measure_begins();
        for (int i = 0; i < buffers; ++i)
            mixer_mix(device_buffer.data(), static_cast<int>(device_buffer.size()));
        measure_ends();
        // Music all along, or the count would be of silence.
        std::printf("measured audio: %.4f seconds of music\n",
                    Mix_PlayingMusic() != 0 ? buffers * 1024 / 44100.0 : 0.0);
    }
    return 0;
}
