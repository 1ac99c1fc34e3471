// The demo's own start-up, timeline and shutdown on the virtual platform:
// the whole run takes seconds instead of minutes. Prints the number of
// presented frames, the last scene clock, the hand-overs asked for and the
// allocator calls the program's thread made after start-up on standard output
// (-1 where they cannot be counted, under the address sanitizer), and how
// many of a probe's allocations, one through each of the allocator's entry
// points made on that thread at the end of the run, were counted: the proof
// that the count of the run could have been other than 0.
// Options: --frame-ms N (virtual time per frame, default 1/60 s),
//          --until S (stop after the first frame past second S).
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "alloc_count.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int until = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frame-ms") == 0) {
            virtual_frame_us = static_cast<uint64_t>(std::atoi(argv[i + 1])) * 1000u;
        } else if (std::strcmp(argv[i], "--until") == 0) {
            until = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s [--frame-ms N] [--until SECONDS]\n", argv[0]);
            return 2;
        }
    }

    demo_startup();
    // From here on the program's thread should never call the allocator.
    counting_allocations = true;
    if (until < 0) {
        main_loop();
    } else {
        while (quit_flag == 0 && scene_clock <= until)
            run_frame();
    }
    const long probe_counted = allocation_probe();
    counting_allocations = false;
    demo_shutdown();

#ifdef VORELUND_COUNT_ALLOCATIONS
    const long allocations = counted_allocations.load();
    const long probe = probe_counted;
#else
    const long allocations = -1;
    (void)probe_counted;
    const long probe = -1;
#endif
    std::printf("frames %u clock %d hand-overs %u allocations %ld probe %ld of %ld\n", virtual_present_count,
                scene_clock, virtual_hand_over_count, allocations, probe, allocation_probe_calls);

    return 0;
}
