// Loading of the demo's pictures, music and fonts, and the whole-surface
// fill and blits. Owns every asset variable.
#include "shell/assets.h"

#include "font/SFonttr.h"
#include "shell/demo.h"

#include <cstdio>
#include <cstdlib>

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

// Whether the BMP header at the start of stream claims a picture no larger
// than largest_side on either axis. SDL's reader would otherwise try to
// allocate whatever a damaged header claims, gigabytes from a tiny file.
// The stream is left at its start.
bool bmp_size_plausible(SDL_RWops* stream)
{
    uint8_t header[26] = {};
    const int got = SDL_RWread(stream, header, 1, sizeof header);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    const uint32_t info_size = header[14] | header[15] << 8 | header[16] << 16
                             | static_cast<uint32_t>(header[17]) << 24;
    if (got < 26 || header[0] != 'B' || header[1] != 'M' || info_size < 40)
        return true; // SDL's reader tells what is wrong with it
    auto read_int32 = [&header](int at) {
        const uint32_t v = header[at] | header[at + 1] << 8 | header[at + 2] << 16
                         | static_cast<uint32_t>(header[at + 3]) << 24;
        return static_cast<int32_t>(v);
    };
    const int32_t w = read_int32(18);
    const int32_t h = read_int32(22);
    if (w >= -largest_side && w <= largest_side && h >= -largest_side && h <= largest_side)
        return true;
    SDL_SetError("picture claims %dx%d pixels, more than %dx%d", w, h, largest_side, largest_side);
    return false;
}

// Reads a BMP file as it is stored; null on failure.
SDL_Surface* read_bmp(const char* path)
{
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    if (stream == nullptr)
        return nullptr;
    if (!bmp_size_plausible(stream)) {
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

// Makes a font of a font sheet that must hold every character the demo draws.
font* require_font(const char* path)
{
    font* f = font_load(require_picture(load_image(path), path, 1, 2));
    if (f == nullptr)
        fail_to_load(path, "not a usable font sheet");
    if (!font_has_glyphs(f, '!', 'z'))
        fail_to_load(path, "font sheet lacks glyphs for \"!\" to \"z\"");
    return f;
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

void clear_surface(SDL_Surface* surface, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, r, g, b));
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
    melt_image = require_picture(load_image("bg.bmp"), "bg.bmp", 320, 240);
    scroller_background = require_picture(load_image("bg.bmp"), "bg.bmp", 320, 240);
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, 0);
    tunnel_texture = require_picture(load_image("tex.bmp"), "tex.bmp", 64, 64);
    credits_logo = require_picture(load_image("zavo_logo.bmp"), "zavo_logo.bmp", 1, 1);
    music = Mix_LoadMUS("vorelund_opera.ogg");
    scroll_font = require_font("font2.bmp");
    credits_font = require_font("font.bmp");
}
