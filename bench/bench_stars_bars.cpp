// Speed of one starfield frame and one equalizer frame on the 320x240 16-bit
// screen. The "frames:100" variants run exactly 100 frames, for counting
// instructions per frame under callgrind (--toggle-collect=draw_starfield).
#include "effects/equalizer.h"
#include "effects/starfield.h"
#include "shell/colour_ramps.h"
#include "shell/demo.h"
#include "shell/random.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>

namespace {

// The dummy screen, the ramps, the column heights and a starfield that has
// run long enough for stars at every depth.
void set_up()
{
    if (screen != nullptr)
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_Init(SDL_INIT_VIDEO);
    screen = SDL_SetVideoMode(320, 240, 16, 0);
    build_colour_ramps();
    bar_heights = static_cast<int32_t*>(std::malloc(320 * sizeof(int32_t)));
    random_seed(1);
    roll_bar_heights();
    init_starfield();
    for (int i = 0; i < 400; ++i)
        draw_starfield();
}

void bm_draw_starfield(benchmark::State& state)
{
    set_up();
    for (auto _ : state) {
        draw_starfield();
        benchmark::ClobberMemory();
    }
}

// Argument: the bar length (75 and 129 bound the short bars, 200 and 254 the
// long ones; 254 writes the most pixels).
void bm_draw_equalizer(benchmark::State& state)
{
    set_up();
    const auto length = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        draw_equalizer(length);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(bm_draw_starfield)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_draw_equalizer)->Arg(75)->Arg(129)->Arg(200)->Arg(254)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_draw_starfield)->Name("bm_draw_starfield/frames:100")->Iterations(100);
BENCHMARK(bm_draw_equalizer)->Name("bm_draw_equalizer/frames:100")->Arg(254)->Iterations(100);
