// Loading of the demo's pictures, music and fonts, and the whole-surface
// fill and blits. Owns every asset variable.
#include "shell/assets.h"

#include "effects/melt.h"
#include "effects/pixel.h"
#include "effects/scroller.h"
#include "font/SFonttr.h"
#include "shell/demo.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

SDL_Surface* logo_image = nullptr;
SDL_Surface* logo_overlay = nullptr;
SDL_Surface* tunnel_canvas = nullptr;
SDL_Surface* melt_image = nullptr;
SDL_Surface* scroller_background = nullptr;
SDL_Surface* tunnel_texture = nullptr;
SDL_Surface* credits_logo = nullptr;
Mix_Music* music = nullptr;
font* scroll_font = nullptr;
font* credits_font = nullptr;

namespace {

// Largest width and height of a picture the demo accepts.
constexpr int32_t largest_side = 4096;

// Reads the little-endian number of `bytes` bytes at `at` of a header.
uint32_t read_le(const uint8_t* header, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | header[at + i];
    return v;
}

// Whether the BMP header at the start of stream is one that SDL's reader
// reads as it is meant: a header of 12 bytes is the core header with 16-bit
// sizes, a header of any other size is read as a Windows header with 32-bit
// sizes. Refused, with the reason in SDL's error: a header cut short, a size
// of 0 or beyond largest_side either way (SDL would try to allocate whatever
// a damaged header claims), depths other than 1, 4, 8, 16, 24 and 32 bits,
// and compressions other than none and bit fields. Anything else is left to
// SDL's reader. The stream is left at its start.
bool bmp_header_usable(SDL_RWops* stream)
{
    constexpr int file_header = 14;
    constexpr int core_header = 12;
    constexpr int windows_header = 40;
    constexpr uint32_t uncompressed = 0; // BI_RGB
    constexpr uint32_t bit_fields = 3;   // BI_BITFIELDS
    uint8_t header[file_header + windows_header] = {};
    const int got = SDL_RWread(stream, header, 1, sizeof header);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (got < 2 || header[0] != 'B' || header[1] != 'M')
        return true; // SDL's reader tells what it is not
    const bool core = got >= file_header + 4 && read_le(header, file_header, 4) == core_header;
    const int needed = file_header + (core ? core_header : windows_header);
    if (got < needed) {
        SDL_SetError("picture header cut short: %d of %d bytes", got, needed);
        return false;
    }
    // Core header: 16-bit unsigned sizes. Windows header: 32-bit signed
    // sizes, a negative height meaning rows stored top down.
    const int32_t w = core ? static_cast<int32_t>(read_le(header, 18, 2))
                           : static_cast<int32_t>(read_le(header, 18, 4));
    const int32_t h = core ? static_cast<int32_t>(read_le(header, 20, 2))
                           : static_cast<int32_t>(read_le(header, 22, 4));
    const uint32_t bits = read_le(header, core ? 24 : 28, 2);
    const uint32_t compression = core ? uncompressed : read_le(header, 30, 4);
    if (w == 0 || h == 0) {
        SDL_SetError("picture claims %dx%d pixels, none on one side", w, h);
        return false;
    }
    if (w < -largest_side || w > largest_side || h < -largest_side || h > largest_side) {
        SDL_SetError("picture claims %dx%d pixels, more than %dx%d", w, h, largest_side, largest_side);
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        SDL_SetError("picture claims %u bits per pixel", static_cast<unsigned>(bits));
        return false;
    }
    if (compression != uncompressed && compression != bit_fields) {
        SDL_SetError("picture claims compression %u, not read here", static_cast<unsigned>(compression));
        return false;
    }
    return true;
}

// Reads a BMP file as it is stored; null on failure.
SDL_Surface* read_bmp(const char* path)
{
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    if (stream == nullptr)
        return nullptr;
    if (!bmp_header_usable(stream)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    return SDL_LoadBMP_RW(stream, 1);
}

// Converts a loaded picture to the screen's format and frees the original.
SDL_Surface* to_display_format(SDL_Surface* loaded)
{
    if (loaded == nullptr)
        return nullptr;
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

// Ends start-up with the reason a data file cannot be used.
[[noreturn]] void fail_to_load(const char* path, const char* reason)
{
    std::fprintf(stderr, "Couldn't load %s: %s\n", path, reason);
    std::exit(3);
}

// Stops start-up unless the picture loaded and is at least min_w x min_h.
SDL_Surface* require_picture(SDL_Surface* picture, const char* path, int min_w, int min_h)
{
    char reason[256];
    if (!picture_usable(picture, min_w, min_h, reason, sizeof reason))
        fail_to_load(path, reason);
    return picture;
}

// Makes a font of a font sheet that must hold a glyph for every character of
// the texts drawn with it.
font* require_font(const char* path, std::initializer_list<const char*> texts)
{
    font* f = font_load(require_picture(load_image(path), path, 1, 2));
    if (f == nullptr)
        fail_to_load(path, "not a usable font sheet");
    for (const char* text : texts) {
        const uint8_t missing = font_first_missing_glyph(f, text);
        if (missing != 0) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "font sheet lacks a glyph for \"%c\"", missing);
            fail_to_load(path, reason);
        }
    }
    return f;
}

// The pixels of the melt's picture: 240 rows of melt_padded_pitch bytes.
alignas(32) std::array<uint8_t, melt_padded_pitch * 240> melt_pixels{};

// The top-left 320x240 pixels of a 16-bit picture copied into melt_pixels,
// as a surface with rows of melt_padded_pitch bytes (only those pixels are
// ever melted or shown). Other pictures are kept as they are.
SDL_Surface* padded_melt_picture(SDL_Surface* picture)
{
    if (picture == nullptr || picture->format->BytesPerPixel != 2 || picture->w < 320 || picture->h < 240)
        return picture;
    const SDL_PixelFormat* format = picture->format;
    SDL_Surface* padded = SDL_CreateRGBSurfaceFrom(melt_pixels.data(), 320, 240, 16, melt_padded_pitch,
                                                   format->Rmask, format->Gmask, format->Bmask,
                                                   format->Amask);
    if (padded == nullptr)
        return picture;
    SDL_Rect corner{0, 0, 320, 240};
    SDL_BlitSurface(picture, &corner, padded, nullptr);
    SDL_FreeSurface(picture);
    return padded;
}

} // namespace

bool picture_usable(SDL_Surface* picture, int min_w, int min_h, char* reason, size_t reason_size)
{
    if (picture == nullptr) {
        std::snprintf(reason, reason_size, "%s", SDL_GetError());
        return false;
    }
    if (picture->w < min_w || picture->h < min_h) {
        std::snprintf(reason, reason_size, "picture is %dx%d, needs at least %dx%d", picture->w,
                      picture->h, min_w, min_h);
        return false;
    }
    return true;
}

SDL_Surface* load_image(const char* path)
{
    return to_display_format(read_bmp(path));
}

SDL_Surface* load_image_keyed(const char* path, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_Surface* loaded = read_bmp(path);
    if (loaded != nullptr)
        SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, SDL_MapRGB(loaded->format, r, g, b));
    return to_display_format(loaded);
}

namespace {

// Stores the word 8 times from p on, p on a 32-byte boundary: one data cache
// line. On ARM one store multiple of eight registers, which the write buffer
// takes as one burst; the console's screen is uncached, so a fill of it made
// of single words costs a memory write per word, three times as many cycles.
[[gnu::always_inline]] inline void fill_line(uint32_t* p, uint32_t word)
{
#if defined(__arm__) && !defined(__thumb__)
    register uint32_t w0 asm("r2") = word;
    register uint32_t w1 asm("r3") = word;
    register uint32_t w2 asm("r4") = word;
    register uint32_t w3 asm("r5") = word;
    register uint32_t w4 asm("r6") = word;
    register uint32_t w5 asm("r7") = word;
    register uint32_t w6 asm("r8") = word;
    register uint32_t w7 asm("r9") = word;
    asm volatile("stmia %0, {%1, %2, %3, %4, %5, %6, %7, %8}"
                 :
                 : "r"(p), "r"(w0), "r"(w1), "r"(w2), "r"(w3), "r"(w4), "r"(w5), "r"(w6), "r"(w7)
                 : "memory");
#else
    for (int32_t i = 0; i < 8; ++i)
        p[i] = word;
#endif
}

// Fills the bytes [begin, end) of 16-bit pixels with the pixel value; both
// ends on even addresses. Whole cache lines in bursts, the ragged ends in
// words and halfwords.
void fill_pixels_16(uint8_t* begin, uint8_t* end, uint16_t pixel)
{
    const uint32_t word = static_cast<uint32_t>(pixel) << 16 | pixel;
    uint8_t* p = begin;
    if (p < end && reinterpret_cast<uintptr_t>(p) % 4 != 0) {
        store_pixel_16(p, pixel);
        p += 2;
    }
    while (end - p >= 4 && reinterpret_cast<uintptr_t>(p) % 32 != 0) {
        std::memcpy(__builtin_assume_aligned(p, 4), &word, sizeof word);
        p += 4;
    }
    for (; end - p >= 32; p += 32)
        fill_line(static_cast<uint32_t*>(__builtin_assume_aligned(p, 32)), word);
    for (; end - p >= 4; p += 4)
        std::memcpy(__builtin_assume_aligned(p, 4), &word, sizeof word);
    if (p < end)
        store_pixel_16(p, pixel);
}

} // namespace

void clear_columns(SDL_Surface* surface, int32_t columns, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t colour = SDL_MapRGB(surface->format, r, g, b);
    // As SDL_FillRect: the clip rectangle, every row of it, here only as far
    // as its first columns.
    SDL_Rect area = surface->clip_rect;
    if (columns < area.w)
        area.w = static_cast<Uint16>(columns < 0 ? 0 : columns);
    if (surface->format->BytesPerPixel != 2) {
        SDL_FillRect(surface, &area, colour);
        return;
    }
    if (area.w == 0 || area.h == 0 || SDL_LockSurface(surface) != 0)
        return;
    const int32_t pitch = surface->pitch;
    const int32_t row_bytes = area.w * 2;
    uint8_t* row = static_cast<uint8_t*>(surface->pixels) + area.y * pitch + area.x * 2;
    if (row_bytes == pitch) {
        // Rows without padding: one run.
        fill_pixels_16(row, row + area.h * pitch, static_cast<uint16_t>(colour));
    } else {
        for (int32_t y = 0; y < area.h; ++y, row += pitch)
            fill_pixels_16(row, row + row_bytes, static_cast<uint16_t>(colour));
    }
    SDL_UnlockSurface(surface);
}

void clear_surface(SDL_Surface* surface, uint8_t r, uint8_t g, uint8_t b)
{
    clear_columns(surface, surface->clip_rect.w, r, g, b);
}

int blit_to_surface(SDL_Surface* src, SDL_Surface* dst, int32_t x, int32_t y)
{
    // SDL_Rect holds 16-bit coordinates.
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    return SDL_UpperBlit(src, nullptr, dst, &at);
}

int blit_to_screen(SDL_Surface* surface, int32_t x, int32_t y)
{
    return blit_to_surface(surface, screen, x, y);
}

void load_assets()
{
    logo_image = require_picture(load_image("_logo.bmp"), "_logo.bmp", 1, 1);
    logo_overlay = require_picture(load_image_keyed("2x.bmp", 0, 0, 0), "2x.bmp", 1, 1);
    SDL_SetAlpha(logo_overlay, SDL_SRCALPHA, 0);
    tunnel_canvas = require_picture(load_image("a.bmp"), "a.bmp", 320, 240);
    melt_image = padded_melt_picture(require_picture(load_image("bg.bmp"), "bg.bmp", 320, 240));
    scroller_background = require_picture(load_image("bg.bmp"), "bg.bmp", 320, 240);
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, 0);
    tunnel_texture = require_picture(load_image("tex.bmp"), "tex.bmp", 64, 64);
    credits_logo = require_picture(load_image("zavo_logo.bmp"), "zavo_logo.bmp", 1, 1);
    music = Mix_LoadMUS("vorelund_opera.ogg");
    scroll_font = require_font("font2.bmp", {scroll_text});
    credits_font = require_font("font.bmp",
                                {credits_lines[0].text, credits_lines[1].text, credits_lines[2].text});
}
