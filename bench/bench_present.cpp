// Speed of the desktop's enlarged present: the nearest-neighbour copy of the
// 320x240 16-bit frame at factors 2 to 4, against a plain memcpy of a frame
// of the enlarged size and against one frame of the fixed tunnel.
#include "effects/tunnel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "platform/desktop.h"
#include "platform/platform_virtual.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

SDL_Surface* make_surface(int32_t w, int32_t h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// A 320x240 frame of varied pixels.
SDL_Surface* make_frame()
{
    SDL_Surface* frame = make_surface(320, 240);
    auto* pixels = static_cast<uint16_t*>(frame->pixels);
    for (int32_t i = 0; i < 240 * frame->pitch / 2; ++i)
        pixels[i] = static_cast<uint16_t>(static_cast<uint32_t>(i) * 2654435761u >> 16);
    return frame;
}

void bm_scale_frame(benchmark::State& state)
{
    const auto factor = static_cast<int32_t>(state.range(0));
    SDL_Surface* frame = make_frame();
    SDL_Surface* window = make_surface(320 * factor, 240 * factor);
    for (auto _ : state) {
        scale_frame(frame, window, factor);
        benchmark::DoNotOptimize(window->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window->pitch * window->h);
    SDL_FreeSurface(window);
    SDL_FreeSurface(frame);
}
BENCHMARK(bm_scale_frame)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// The floor: copying a finished frame of the enlarged size.
void bm_memcpy_enlarged(benchmark::State& state)
{
    const auto factor = static_cast<size_t>(state.range(0));
    const size_t bytes = 320 * factor * 240 * factor * sizeof(uint16_t);
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(bm_memcpy_enlarged)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// What a present must stay below: one frame of the fixed tunnel.
void bm_tunnel_frame(benchmark::State& state)
{
    SDL_Surface* canvas = make_surface(320, 240);
    tunnel_texture = make_surface(64, 64);
    auto* texels = static_cast<uint16_t*>(tunnel_texture->pixels);
    for (int32_t i = 0; i < 64 * tunnel_texture->pitch / 2; ++i)
        texels[i] = static_cast<uint16_t>(static_cast<uint32_t>(i) * 2654435761u >> 16);
    build_tunnel_tables(128, 128);
    virtual_time_us = 123456789;
    for (auto _ : state) {
        draw_tunnel(canvas);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(canvas);
}
BENCHMARK(bm_tunnel_frame)->Unit(benchmark::kMicrosecond);

} // namespace
