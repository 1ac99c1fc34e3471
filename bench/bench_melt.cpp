// Cost of one melt frame against its floor: the 76,800 calls of rand that
// the fixed random sequence demands whatever the pixel work costs.
#include "effects/melt.h"
#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/random.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int draws_per_frame = 320 * 240;

// The dummy screen and a screen-format 320x240 picture of noise, once.
void set_up_melt()
{
    if (melt_image != nullptr)
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_Init(SDL_INIT_VIDEO);
    screen = SDL_SetVideoMode(320, 240, 16, 0);
    const SDL_PixelFormat* f = screen->format;
    melt_image = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, f->Rmask, f->Gmask, f->Bmask, 0);
    uint32_t noise = 12345;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            noise = noise * 1664525u + 1013904223u;
            put_pixel(melt_image, x, y, noise >> 16);
        }
}

void bm_melt_picture(benchmark::State& state)
{
    set_up_melt();
    random_seed(1);
    for (auto _ : state)
        melt_picture();
}
BENCHMARK(bm_melt_picture)->Unit(benchmark::kMicrosecond);

void bm_rand_floor(benchmark::State& state)
{
    std::srand(1);
    for (auto _ : state)
        for (int i = 0; i < draws_per_frame; ++i)
            benchmark::DoNotOptimize(std::rand());
}
BENCHMARK(bm_rand_floor)->Unit(benchmark::kMicrosecond);

} // namespace
