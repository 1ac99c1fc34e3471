// Proportional bitmap fonts made from font sheets.
#include "font/SFonttr.h"

#include <cstdlib>

font* font_load(SDL_Surface* sheet)
{
    if (sheet == nullptr)
        return nullptr;
    font* f = static_cast<font*>(std::malloc(sizeof(font)));
    if (f == nullptr)
        return nullptr;
    f->sheet = sheet;
    f->scan_end = -1;
    return f;
}

void font_free(font* f)
{
    if (f == nullptr)
        return;
    SDL_FreeSurface(f->sheet);
    std::free(f);
}

void font_draw_text(SDL_Surface* dst, font* f, int32_t x, int32_t y, const char* text)
{
    static_cast<void>(dst);
    static_cast<void>(f);
    static_cast<void>(x);
    static_cast<void>(y);
    static_cast<void>(text);
}

int32_t font_text_width(font* f, const char* text)
{
    static_cast<void>(f);
    static_cast<void>(text);
    return 0;
}

int32_t font_text_height(font* f)
{
    return f->sheet->h - 1;
}

void font_draw_centred(SDL_Surface* dst, font* f, int32_t y, const char* text)
{
    static_cast<void>(dst);
    static_cast<void>(f);
    static_cast<void>(y);
    static_cast<void>(text);
}

bool font_has_glyphs(font* f, uint8_t first, uint8_t last)
{
    static_cast<void>(f);
    static_cast<void>(first);
    static_cast<void>(last);
    return true;
}

uint32_t GetPixel(SDL_Surface* surface, int32_t X, int32_t Y)
{
    static_cast<void>(surface);
    static_cast<void>(X);
    static_cast<void>(Y);
    return 0;
}
