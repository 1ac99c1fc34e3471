// The demo's own start-up, timeline and shutdown on the virtual platform:
// the whole run takes seconds instead of minutes. Prints the number of
// presented frames and the last scene clock on standard output.
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "shell/platform_virtual.h"

#include <cstdio>

int main(int, char**)
{
    demo_startup();
    main_loop();
    demo_shutdown();
    std::printf("frames %u clock %d hand-overs %u\n", virtual_present_count, scene_clock,
                virtual_hand_over_count);
    return 0;
}
