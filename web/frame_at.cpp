// The page's test mode: runs the demo on the virtual clock (1/60 s a frame,
// pauses included, seed 1, as the capture program does) up to the first
// frame that starts at or after the given time, and shows that frame alone.
// Usage (from the page): frame_at SECONDS
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    const uint64_t target_us =
        seconds > 0 && seconds < 1e6 ? static_cast<uint64_t>(std::llround(seconds * 1e6)) : 0;

    // Only the chosen frame goes to the canvas.
    EM_ASM(Module['sdlHidden'] = true;);
    demo_startup();
    for (;;) {
        const uint64_t start_us = virtual_time_us;
        run_frame();
        if (start_us >= target_us || quit_flag != 0)
            break;
    }
    EM_ASM(Module['sdlHidden'] = false;);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    EM_ASM(if (Module['onFrameShown']) Module['onFrameShown']($0);, scene_clock);
    return 0;
}
