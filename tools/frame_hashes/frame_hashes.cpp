// Runs the demo's start-up and whole timeline in virtual time and prints an
// FNV-1a hash of the screen after every frame, then one hash of them all and
// the next random value, so that two builds can be compared frame by frame.
// Usage: frame_hashes DATA_DIR [--frame-ms N] [--seed S] [--summary]
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "shell/random.h"
#include "platform/platform_virtual.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint64_t fnv_offset = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

// Adds size bytes to an FNV-1a hash.
uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * fnv_prime;
    return hash;
}

// Hash of the visible pixels of a surface, row by row (the padding at the
// end of a row, if any, is left out).
uint64_t surface_hash(SDL_Surface* surface)
{
    const size_t row_bytes = static_cast<size_t>(surface->w) * surface->format->BytesPerPixel;
    uint64_t hash = fnv_offset;
    for (int32_t y = 0; y < surface->h; ++y)
        hash = fnv1a(hash, static_cast<const uint8_t*>(surface->pixels)
                               + static_cast<size_t>(y) * surface->pitch, row_bytes);
    return hash;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DATA_DIR [--frame-ms N] [--seed S] [--summary]\n", argv[0]);
        return 2;
    }
    bool summary = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frame-ms") == 0 && i + 1 < argc) {
            virtual_frame_us = static_cast<uint64_t>(std::atoi(argv[++i])) * 1000u;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            virtual_seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else {
            std::fprintf(stderr, "usage: %s DATA_DIR [--frame-ms N] [--seed S] [--summary]\n",
                         argv[0]);
            return 2;
        }
    }

    demo_startup();
    uint64_t all = fnv_offset;
    uint32_t frames = 0;
    do {
        run_frame();
        const uint64_t hash = surface_hash(screen);
        all = fnv1a(all, reinterpret_cast<const uint8_t*>(&hash), sizeof hash);
        ++frames;
        if (!summary)
            std::printf("frame %u clock %d hash %016llx\n", frames, scene_clock,
                        static_cast<unsigned long long>(hash));
    } while (quit_flag == 0);
    std::printf("frames %u all %016llx next-rand %d\n", frames, static_cast<unsigned long long>(all),
                random_next());
    return 0;
}
