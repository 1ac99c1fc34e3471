// The desktop build's presentation: command-line options, the choice of the
// window's whole scale factor, the window keys, and the nearest-neighbour
// enlargement of the 16-bit frame that the desktop platform presents.
#include "platform/desktop.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifndef VORELUND_VERSION
#define VORELUND_VERSION "unknown"
#endif

int32_t desktop_scale = 0;
bool desktop_fullscreen = false;
uint32_t pacing_run_start_ms = 0;
uint32_t pacing_run_frames = 0;
uint32_t pacing_run_pause_ms = 0;

namespace {

constexpr int32_t frame_w = 320;
constexpr int32_t frame_h = 240;

const char* const usage_text = "Usage: vorelund2x [--scale N] [--fullscreen] [--help] [--version]\n";

const char* const help_text =
    "vorelund 2X: a self-running audiovisual demo.\n"
    "\n"
    "  --scale N      show every pixel as an N x N block (N from 1 to 8);\n"
    "                 by default the largest that fits 3/4 of the desktop\n"
    "  --fullscreen   start in fullscreen\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "F11 or Alt+Enter toggles fullscreen; any other key ends the demo.\n";

// A whole number from 1 to max_scale_factor written in plain digits, or 0.
int32_t parse_factor(const char* text)
{
    const size_t length = std::strlen(text);
    if (length == 0 || length > 2)
        return 0;
    int32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto digit = static_cast<unsigned char>(text[i]);
        if (digit < '0' || digit > '9')
            return 0;
        value = value * 10 + static_cast<int32_t>(digit - '0');
    }
    return value >= 1 && value <= max_scale_factor ? value : 0;
}

option_outcome bad_option(const std::string& message)
{
    return {2, "", "vorelund2x: " + message + "\n" + usage_text};
}

// The largest factor (1-max) whose enlarged frame fits w x h; at least 1.
int32_t largest_fitting_factor(int32_t w, int32_t h)
{
    int32_t factor = 1;
    while (factor < max_scale_factor && frame_w * (factor + 1) <= w && frame_h * (factor + 1) <= h)
        ++factor;
    return factor;
}

// Four 16-bit pixel values as one 64-bit word whose bytes, stored to memory,
// hold them in this order.
constexpr uint64_t pack4(uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3)
{
    if constexpr (SDL_BYTEORDER == SDL_LIL_ENDIAN)
        return p0 | p1 << 16 | p2 << 32 | p3 << 48;
    else
        return p3 | p2 << 16 | p1 << 32 | p0 << 48;
}

void store_word(uint16_t* target, uint64_t word)
{
    std::memcpy(target, &word, sizeof word);
}

#if defined(__SSE2__)
void store_vector(uint16_t* target, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), value);
}
#endif

// Eight pixels widened with SSE2 (part of every x86-64 processor): factor
// 2 and 4 interleave the pixels with themselves, factor 3 takes each of its
// three 16-byte stores from two 32-bit and 16-bit lane shuffles of the
// source. Returns the number of pixels done, a multiple of eight.
template <int32_t factor>
int32_t widen_wide(const uint16_t* source, uint16_t* target, int32_t n)
{
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= n; x += 8, target += 8 * factor) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        if constexpr (factor == 2) {
            store_vector(target, _mm_unpacklo_epi16(v, v));
            store_vector(target + 8, _mm_unpackhi_epi16(v, v));
        } else if constexpr (factor == 3) {
            // p0 p0 p0 p1 p1 p1 p2 p2 | p2 p3 p3 p3 p4 p4 p4 p5 | p5 p5 p6 p6 p6 p7 p7 p7
            const __m128i low = _mm_shuffle_epi32(v, 0x44);  // p0 p1 p2 p3 p0 p1 p2 p3
            const __m128i high = _mm_shuffle_epi32(v, 0xEE); // p4 p5 p6 p7 p4 p5 p6 p7
            store_vector(target, _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0x40), 0xA5));
            store_vector(target + 8, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFE), 0x40));
            store_vector(target + 16, _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xA5), 0xFE));
        } else if constexpr (factor == 4) {
            const __m128i a = _mm_unpacklo_epi16(v, v);
            const __m128i b = _mm_unpackhi_epi16(v, v);
            store_vector(target, _mm_unpacklo_epi32(a, a));
            store_vector(target + 8, _mm_unpackhi_epi32(a, a));
            store_vector(target + 16, _mm_unpacklo_epi32(b, b));
            store_vector(target + 24, _mm_unpackhi_epi32(b, b));
        } else {
            break;
        }
    }
#else
    static_cast<void>(source);
    static_cast<void>(target);
    static_cast<void>(n);
#endif
    return x;
}

// One source row of n pixels written as n runs of factor copies each: eight
// pixels at a time with SSE2 where there is SSE2, then groups of four stored
// as whole 64-bit words (one store per four target pixels instead of one
// per pixel), then single pixels.
template <int32_t factor>
void widen_row(const uint16_t* source, uint16_t* target, int32_t n)
{
    if constexpr (factor == 1) {
        std::memcpy(target, source, static_cast<size_t>(n) * sizeof(uint16_t));
        return;
    }
    int32_t x = widen_wide<factor>(source, target, n);
    target += x * factor;
    if constexpr (factor == 2) {
        for (; x + 4 <= n; x += 4, target += 8) {
            const uint64_t a = source[x], b = source[x + 1], c = source[x + 2], d = source[x + 3];
            store_word(target, pack4(a, a, b, b));
            store_word(target + 4, pack4(c, c, d, d));
        }
    } else if constexpr (factor == 3) {
        for (; x + 4 <= n; x += 4, target += 12) {
            const uint64_t a = source[x], b = source[x + 1], c = source[x + 2], d = source[x + 3];
            store_word(target, pack4(a, a, a, b));
            store_word(target + 4, pack4(b, b, c, c));
            store_word(target + 8, pack4(c, d, d, d));
        }
    } else if constexpr (factor % 4 == 0) {
        for (; x < n; ++x) {
            const uint64_t word = source[x] * uint64_t{0x0001000100010001};
            for (int32_t k = 0; k < factor; k += 4, target += 4)
                store_word(target, word);
        }
    }
    // The rest of the row, and every pixel at the other factors.
    for (; x < n; ++x) {
        const uint16_t value = source[x];
        for (int32_t k = 0; k < factor; ++k)
            target[k] = value;
        target += factor;
    }
}

// The enlargement of the whole frame: each row is widened once into the
// first line of its block and then copied to the block's other lines.
template <int32_t factor>
void enlarge(const uint8_t* source, int32_t source_pitch, uint8_t* target, int32_t target_pitch,
             int32_t w, int32_t h)
{
    const size_t row_bytes = static_cast<size_t>(w) * factor * sizeof(uint16_t);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* first = target + static_cast<ptrdiff_t>(y) * factor * target_pitch;
        widen_row<factor>(reinterpret_cast<const uint16_t*>(source + static_cast<ptrdiff_t>(y) * source_pitch),
                          reinterpret_cast<uint16_t*>(first), w);
        for (int32_t k = 1; k < factor; ++k)
            std::memcpy(first + static_cast<ptrdiff_t>(k) * target_pitch, first, row_bytes);
    }
}

} // namespace

option_outcome parse_desktop_options(int argc, const char* const* argv)
{
    int32_t scale = 0;
    bool fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return {0, std::string(usage_text) + "\n" + help_text, ""};
        if (option == "--version")
            return {0, std::string("vorelund 2X ") + VORELUND_VERSION + "\n", ""};
        if (option == "--fullscreen") {
            fullscreen = true;
        } else if (option == "--scale" || option.rfind("--scale=", 0) == 0) {
            const char* value = nullptr;
            if (option == "--scale") {
                if (i + 1 >= argc)
                    return bad_option("--scale needs a number from 1 to 8");
                value = argv[++i];
            } else {
                value = argv[i] + std::strlen("--scale=");
            }
            scale = parse_factor(value);
            if (scale == 0)
                return bad_option("--scale needs a number from 1 to 8, not '" + std::string(value) + "'");
        } else {
            return bad_option("unknown option '" + option + "'");
        }
    }
    desktop_scale = scale;
    desktop_fullscreen = fullscreen;
    return {-1, "", ""};
}

int32_t window_scale_factor(int32_t desktop_w, int32_t desktop_h)
{
    if (desktop_w <= 0 || desktop_h <= 0)
        return 1;
    return largest_fitting_factor(desktop_w / 4 * 3, desktop_h / 4 * 3);
}

int32_t default_window_factor(const char* driver, int32_t desktop_w, int32_t desktop_h)
{
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0)
        return 1;
    return window_scale_factor(desktop_w, desktop_h);
}

void pacing_add_pause(uint32_t ms)
{
    pacing_run_pause_ms += ms;
}

uint32_t pacing_wait_ms(uint32_t now_ms)
{
    // A run starts when its first frame is presented; the slot of its frame
    // n (counting that one as 0) ends at start + n * 1000 / 60 plus the
    // pauses so far: the slots stay 16 or 17 ms long without drifting, and
    // each pause moves every later slot along.
    const uint64_t slot_end_offset =
        static_cast<uint64_t>(pacing_run_frames) * 1000 / 60 + pacing_run_pause_ms;
    // The tick count wraps after 49 days; the offsets within a run do not.
    const uint32_t elapsed = now_ms - pacing_run_start_ms;
    if (pacing_run_frames == 0 || elapsed > slot_end_offset) {
        pacing_run_start_ms = now_ms;
        pacing_run_frames = 1;
        pacing_run_pause_ms = 0;
        return 0;
    }
    ++pacing_run_frames;
    return static_cast<uint32_t>(slot_end_offset - elapsed);
}

int32_t fullscreen_scale_factor(int32_t screen_w, int32_t screen_h)
{
    return largest_fitting_factor(screen_w, screen_h);
}

bool is_fullscreen_toggle(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN)
        return false;
    const SDLKey key = event.key.keysym.sym;
    if (key == SDLK_F11)
        return true;
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0;
}

bool is_window_key(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN)
        return false;
    const SDLKey key = event.key.keysym.sym;
    return key == SDLK_LALT || key == SDLK_RALT || is_fullscreen_toggle(event);
}

bool scale_frame(SDL_Surface* frame, SDL_Surface* target, int32_t factor)
{
    if (frame->format->BytesPerPixel != 2 || target->format->BytesPerPixel != 2 || factor < 1 ||
        factor > max_scale_factor)
        return false;
    const int32_t w = frame->w;
    const int32_t h = frame->h;
    if (w * factor > target->w || h * factor > target->h)
        return false;
    const int32_t left = (target->w - w * factor) / 2;
    const int32_t top = (target->h - h * factor) / 2;

    if (SDL_MUSTLOCK(frame))
        SDL_LockSurface(frame);
    if (SDL_MUSTLOCK(target))
        SDL_LockSurface(target);
    const auto* source = static_cast<const uint8_t*>(frame->pixels);
    uint8_t* corner = static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(top) * target->pitch +
                      static_cast<ptrdiff_t>(left) * 2;
    const int32_t sp = frame->pitch;
    const int32_t tp = target->pitch;
    switch (factor) {
    case 1: enlarge<1>(source, sp, corner, tp, w, h); break;
    case 2: enlarge<2>(source, sp, corner, tp, w, h); break;
    case 3: enlarge<3>(source, sp, corner, tp, w, h); break;
    case 4: enlarge<4>(source, sp, corner, tp, w, h); break;
    case 5: enlarge<5>(source, sp, corner, tp, w, h); break;
    case 6: enlarge<6>(source, sp, corner, tp, w, h); break;
    case 7: enlarge<7>(source, sp, corner, tp, w, h); break;
    default: enlarge<8>(source, sp, corner, tp, w, h); break;
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    if (SDL_MUSTLOCK(frame))
        SDL_UnlockSurface(frame);
    return true;
}
