// Reads the demo's clock off screendumps of its tunnels: the tunnels take
// their motion from the millisecond clock alone (the fixed tunnel's texture
// shifts, the roaming tunnel's shifts and its window over the tables), so the
// picture a screendump shows names the milliseconds at which it was drawn.
// For each screendump (a binary PPM of 320x240) and a span of milliseconds to
// look in, it draws the tunnel at every millisecond of the span on the
// virtual clock (the demo's start-up and tables, as the card has them) and
// compares the pictures in 5-6-5 space. The board draws its tunnels straight
// onto the screen, row by row, so a screendump may hold the frame being drawn
// above a row and the last one below it: the rows from the top that equal
// each millisecond's picture, and those from the bottom, are kept too.
//
// Usage: vorelund2x-board-tunnel-clock DATA_DIR < REQUESTS
// Each line of REQUESTS: "fixed|roaming FIRST_MS LAST_MS PATH". For each it
// prints one line:
//   PATH top <first>-<last>:<rows>[,...] bottom <first>-<last>:<rows>[,...]
// the spans of milliseconds whose picture equals the most rows of the
// screendump from the top, and from the bottom (240 rows: the whole picture).
#include "effects/tunnel.h"
#include "shell/demo.h"
#include "platform/platform_virtual.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t width = 320;
constexpr int32_t height = 240;

using picture = std::vector<uint16_t>;

// A binary PPM of 320x240 with 8-bit channels, in 5-6-5 space.
bool read_ppm(const char* path, picture& out)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    int32_t w = 0;
    int32_t h = 0;
    int32_t max = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const bool ok = header && w == width && h == height && max == 255 &&
                    std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    if (!ok)
        return false;
    out.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint16_t>(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) | (rgb[3 * i + 2] >> 3));
    return true;
}

// The screen as the board shows it, in 5-6-5 space.
void screen_565(SDL_Surface* surface, picture& out)
{
    out.resize(static_cast<size_t>(width) * height);
    const SDL_PixelFormat* format = surface->format;
    if (format->BytesPerPixel == 2 && format->Rmask == 0xf800 && format->Gmask == 0x07e0 && format->Bmask == 0x001f) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(out.data() + static_cast<size_t>(y) * width,
                        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch, width * sizeof(uint16_t));
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch +
                               x * surface->format->BytesPerPixel;
            uint32_t value = 0;
            std::memcpy(&value, p, surface->format->BytesPerPixel);
            uint8_t r = 0;
            uint8_t g = 0;
            uint8_t b = 0;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        }
}

// Rows of a and b that are equal, counted from the top and from the bottom.
std::array<int32_t, 2> equal_rows(const picture& a, const picture& b)
{
    const auto row_equal = [&](int32_t y) {
        return std::memcmp(a.data() + static_cast<size_t>(y) * width, b.data() + static_cast<size_t>(y) * width,
                           width * sizeof(uint16_t)) == 0;
    };
    int32_t top = 0;
    while (top < height && row_equal(top))
        ++top;
    int32_t bottom = 0;
    while (bottom < height && row_equal(height - 1 - bottom))
        ++bottom;
    return {top, bottom};
}

// The spans of milliseconds at which rows is largest, "first-last:rows,...".
std::string best_spans(const std::vector<int32_t>& rows, int64_t first_ms)
{
    int32_t best = 0;
    for (const int32_t r : rows)
        best = r > best ? r : best;
    std::string out;
    if (best == 0)
        return "none";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != best || (i > 0 && rows[i - 1] == best))
            continue;
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == best)
            ++j;
        char span[64];
        std::snprintf(span, sizeof span, "%s%lld-%lld:%d", out.empty() ? "" : ",",
                      static_cast<long long>(first_ms + static_cast<int64_t>(i)),
                      static_cast<long long>(first_ms + static_cast<int64_t>(j)), best);
        out += span;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DATA_DIR < REQUESTS\n", argv[0]);
        return 2;
    }
    // Offscreen, silent: only the tunnel's pictures are wanted.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    demo_startup();
    SDL_Surface* const target = screen;
    char view[16];
    long long first_ms = 0;
    long long last_ms = 0;
    char path[4096];
    picture dump;
    picture drawn;
    while (std::scanf("%15s %lld %lld %4095s", view, &first_ms, &last_ms, path) == 4) {
        const bool roaming = std::strcmp(view, "roaming") == 0;
        if ((!roaming && std::strcmp(view, "fixed") != 0) || last_ms < first_ms || last_ms - first_ms > 600000 ||
            !read_ppm(path, dump)) {
            std::printf("%s unreadable\n", path);
            continue;
        }
        std::vector<int32_t> top;
        std::vector<int32_t> bottom;
        for (long long ms = first_ms; ms <= last_ms; ++ms) {
            virtual_time_us = static_cast<uint64_t>(ms) * 1000u;
            if (roaming)
                draw_roaming_tunnel(target);
            else
                draw_tunnel(target);
            screen_565(target, drawn);
            const std::array<int32_t, 2> rows = equal_rows(drawn, dump);
            top.push_back(rows[0]);
            bottom.push_back(rows[1]);
        }
        std::printf("%s top %s bottom %s\n", path, best_spans(top, first_ms).c_str(),
                    best_spans(bottom, first_ms).c_str());
        std::fflush(stdout);
    }
    return 0;
}
