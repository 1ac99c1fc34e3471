// Speed of the tunnel: the table builders against a build that applies the
// cell formula to every cell, and one frame of each renderer against plain
// passes that read both tables, or the packed keys and a 64x64 texture, and
// write a 320x240 16-bit frame.
#include "effects/tunnel.h"
#include "effects/tunnel_tables.h"
#include "shell/assets.h"
#include "platform/platform_virtual.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

std::array<int32_t, 320 * 240> direct_distance{};
std::array<uint32_t, 320 * 240> direct_angle{};
std::array<int32_t, 640 * 480> direct_wide_distance{};
std::array<uint32_t, 640 * 480> direct_wide_angle{};
std::array<uint16_t, 320 * 240> floor_frame{};
std::array<uint16_t, 64 * 64> floor_texels{};

// One cell by the formula as written: square root, quotient, arc tangent
// and scaled angle, each time.
void direct_cell(double ratio, double half_span, int32_t period, double sum, double dx, double dy,
                 int32_t& distance, uint32_t& angle)
{
    distance = remainder_toward_zero(truncate_to_int32(ratio / std::sqrt(sum)), period);
    angle = truncate_to_uint32(half_span * std::atan2(dy, dx) / 3.1416);
}

void direct_build(int32_t angle_span, int32_t distance_period)
{
    const double ratio = static_cast<double>(static_cast<float>(distance_period) * 32.0f);
    const double half_span = angle_span * 0.5;
    for (int32_t c = 0; c < 320; ++c)
        for (int32_t r = 0; r < 240; ++r) {
            const double dx = c - 160.0;
            const double dy = r - 120.0;
            direct_cell(ratio, half_span, distance_period, dy * dy + dx * dx, dx, dy,
                        direct_distance[c * 240 + r], direct_angle[c * 240 + r]);
        }
    for (int32_t c = 0; c < 640; ++c)
        for (int32_t r = 0; r < 480; ++r) {
            const int32_t dx = c - 320;
            const int32_t dy = r - 240;
            const float sum = static_cast<float>(dy * dy + dx * dx);
            direct_cell(ratio, half_span, distance_period, static_cast<double>(sum),
                        static_cast<double>(static_cast<float>(dx)),
                        static_cast<double>(static_cast<float>(dy)),
                        direct_wide_distance[c * 480 + r], direct_wide_angle[c * 480 + r]);
        }
}

// A 64x64 texture and a 320x240 canvas in the screen's 16-bit format.
void set_up_surfaces(SDL_Surface*& target)
{
    static SDL_Surface* canvas = nullptr;
    if (canvas == nullptr) {
        canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        tunnel_texture = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 16, 0xF800, 0x07E0, 0x001F, 0);
        auto* texels = static_cast<uint16_t*>(tunnel_texture->pixels);
        for (int32_t i = 0; i < 64 * tunnel_texture->pitch / 2; ++i)
            texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        build_tunnel_tables(128, 128);
        build_wide_tunnel_tables(128, 128);
    }
    target = canvas;
}

void bm_build_tables(benchmark::State& state)
{
    for (auto _ : state) {
        build_tunnel_tables(128, 128);
        build_wide_tunnel_tables(128, 128);
        benchmark::DoNotOptimize(wide_tunnel_angle.data());
    }
}
BENCHMARK(bm_build_tables)->Unit(benchmark::kMillisecond);

void bm_build_tables_direct(benchmark::State& state)
{
    for (auto _ : state) {
        direct_build(128, 128);
        benchmark::DoNotOptimize(direct_wide_angle.data());
    }
}
BENCHMARK(bm_build_tables_direct)->Unit(benchmark::kMillisecond);

// The streaming floor: the same column-by-column walk over both tables into
// a row-major 16-bit frame, with no texture lookup.
void bm_streaming_floor(benchmark::State& state)
{
    build_tunnel_tables(128, 128);
    for (auto _ : state) {
        for (int32_t x = 0; x < 320; ++x) {
            const int32_t* d = tunnel_distance.data() + x * 240;
            const uint32_t* a = tunnel_angle.data() + x * 240;
            for (int32_t y = 0; y < 240; ++y)
                floor_frame[y * 320 + x] = static_cast<uint16_t>(static_cast<uint32_t>(d[y]) + a[y]);
        }
        benchmark::DoNotOptimize(floor_frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_streaming_floor)->Unit(benchmark::kMicrosecond);

// The renderers' own floor: per pixel one key, one texel and one store, the
// same row-by-row walk over the row-major keys.
void bm_keyed_floor(benchmark::State& state)
{
    build_tunnel_tables(128, 128);
    for (size_t i = 0; i < floor_texels.size(); ++i)
        floor_texels[i] = static_cast<uint16_t>(i * 40503u);
    for (auto _ : state) {
        for (int32_t y = 0; y < 240; ++y) {
            const uint16_t* key = tunnel_keys.data() + y * 320;
            for (int32_t x = 0; x < 320; ++x)
                floor_frame[y * 320 + x] = floor_texels[key[x]];
        }
        benchmark::DoNotOptimize(floor_frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_keyed_floor)->Unit(benchmark::kMicrosecond);

void bm_draw_tunnel(benchmark::State& state)
{
    SDL_Surface* target = nullptr;
    set_up_surfaces(target);
    virtual_time_us = 123456789;
    for (auto _ : state) {
        draw_tunnel(target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_draw_tunnel)->Unit(benchmark::kMicrosecond);

void bm_draw_roaming_tunnel(benchmark::State& state)
{
    SDL_Surface* target = nullptr;
    set_up_surfaces(target);
    virtual_time_us = 123456789;
    for (auto _ : state) {
        draw_roaming_tunnel(target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_draw_roaming_tunnel)->Unit(benchmark::kMicrosecond);

}  // namespace
