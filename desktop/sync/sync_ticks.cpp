// Names the tick counts a watched picture of the tunnel can show. The tunnels
// take their motion from SDL's tick count, so a picture of one tells which
// milliseconds it was drawn in. This renders the demo's frame at every
// millisecond from FROM_MS to TO_MS on the virtual clock, then reads the
// pictures sync_watch wrote (standard input) and prints, for each, its two
// clock bounds and the runs of milliseconds whose frame is that picture:
//   <lo_ns> <hi_ns> <first_ms>-<last_ms>[,<first_ms>-<last_ms>...]
// or "none" in place of the runs.
//
// Usage: sync_ticks DATA_DIR FROM_MS TO_MS < WATCHED_PICTURES
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"

#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr size_t row_bytes = static_cast<size_t>(width) * 2;

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t screen_hash()
{
    uint64_t hash = 14695981039346656037ull;
    SDL_LockSurface(screen);
    const auto* pixels = static_cast<const uint8_t*>(screen->pixels);
    for (int y = 0; y < height; ++y)
        hash = fnv1a(hash, pixels + static_cast<size_t>(y) * screen->pitch, row_bytes);
    SDL_UnlockSurface(screen);
    return hash;
}

bool parse_ms(const char* text, uint32_t* ms)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value > 300000)
        return false;
    *ms = static_cast<uint32_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t from_ms = 0;
    uint32_t to_ms = 0;
    if (argc != 4 || !parse_ms(argv[2], &from_ms) || !parse_ms(argv[3], &to_ms) || to_ms < from_ms) {
        std::fprintf(stderr, "usage: %s DATA_DIR FROM_MS TO_MS < WATCHED_PICTURES\n", argv[0]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror("sync_ticks: no data folder");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    demo_startup();

    std::unordered_map<uint64_t, std::vector<uint32_t>> frames_by_hash;
    for (uint32_t ms = from_ms; ms <= to_ms; ++ms) {
        virtual_time_us = static_cast<uint64_t>(ms) * 1000;
        run_frame();
        frames_by_hash[screen_hash()].push_back(ms);
    }

    std::vector<uint8_t> picture(row_bytes * height);
    int64_t bounds[2];
    while (std::fread(bounds, sizeof bounds, 1, stdin) == 1) {
        if (std::fread(picture.data(), 1, picture.size(), stdin) != picture.size()) {
            std::fprintf(stderr, "sync_ticks: a picture is cut short\n");
            return 1;
        }
        std::printf("%lld %lld ", static_cast<long long>(bounds[0]), static_cast<long long>(bounds[1]));
        const auto found = frames_by_hash.find(fnv1a(14695981039346656037ull, picture.data(), picture.size()));
        if (found == frames_by_hash.end()) {
            std::printf("none\n");
            continue;
        }
        const std::vector<uint32_t>& ms = found->second;
        size_t first = 0;
        for (size_t i = 1; i <= ms.size(); ++i) {
            if (i < ms.size() && ms[i] == ms[i - 1] + 1)
                continue;
            std::printf("%s%u-%u", first == 0 ? "" : ",", ms[first], ms[i - 1]);
            first = i;
        }
        std::printf("\n");
    }
    return 0;
}
