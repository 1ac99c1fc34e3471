// Proportional bitmap fonts: the marker scan that turns a font sheet into a
// table of glyph bounds, and text drawing that blits one sheet rectangle per
// character while advancing a pen.
#include "font/SFonttr.h"

#include "shell/convert.h"
#include "shell/range_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t first_glyph_code = 33; // "!", the character of glyph 0

// Clamps a coordinate into the 16 bits of an SDL_Rect field. Clamping rather
// than wrapping keeps a position far off one edge from reappearing at the other.
Sint16 saturate_to_int16(int32_t value)
{
    if (value > std::numeric_limits<Sint16>::max())
        return std::numeric_limits<Sint16>::max();
    if (value < std::numeric_limits<Sint16>::min())
        return std::numeric_limits<Sint16>::min();
    return static_cast<Sint16>(value);
}

// Whether the character counts as drawable: a glyph code whose index passes
// the bound test against the end of the marker scan.
bool is_drawable(const font* f, int32_t code)
{
    const int32_t i = code - first_glyph_code;
    return code >= first_glyph_code && 2 * i + 1 <= f->scan_end;
}

// Whether the scan recorded both marker runs around glyph i.
bool glyph_found(const font* f, int32_t i)
{
    return i + 1 < f->run_count;
}

// Pen advance of a space: the body width of "!" (0 when the sheet has no "!").
int32_t space_advance(const font* f)
{
    if (f->run_count < 2)
        return 0;
    return f->run_bounds[2] - f->run_bounds[1];
}

// Pen advance of one character, and whether it shows a glyph.
int32_t char_advance(const font* f, int32_t code, bool* shows_glyph)
{
    const int32_t i = code - first_glyph_code;
    *shows_glyph = is_drawable(f, code) && glyph_found(f, i);
    if (!*shows_glyph)
        return space_advance(f);
    return f->run_bounds[2 * i + 2] - f->run_bounds[2 * i + 1];
}

// Blits glyph i with its body starting at pen x; its top row lands on row y.
void draw_glyph(SDL_Surface* dst, const font* f, int32_t i, int32_t x, int32_t y)
{
    const int32_t* b = f->run_bounds;
    // The rectangle reaches from the middle of the run before the body to the
    // middle of the run after it.
    const int32_t left = (b[2 * i] + b[2 * i + 1]) / 2;
    const int32_t right = (b[2 * i + 2] + b[2 * i + 3]) / 2;
    SDL_Rect source{static_cast<Sint16>(left), 1, static_cast<Uint16>(right - left),
                    static_cast<Uint16>(f->sheet->h - 1)};

    // The rectangle starts half a lead-in run before the body. The half is
    // taken in single precision and the difference truncated toward zero, so
    // left of column 0 an odd run lands the glyph one column to the right.
    const float lead_in_half = static_cast<float>(b[2 * i + 1] - b[2 * i]) / 2.0f;
    const float start = static_cast<float>(x) - lead_in_half;
    SDL_Rect at{saturate_to_int16(truncate_to_int32(static_cast<double>(start))), saturate_to_int16(y), 0, 0};
    SDL_UpperBlit(f->sheet, &source, dst, &at);
}

} // namespace

uint32_t GetPixel(SDL_Surface* Surface, int32_t X, int32_t Y)
{
    RANGE_CHECK(X>=0);
    RANGE_CHECK(X<Surface->w);
    const int32_t bytes = Surface->format->BytesPerPixel;
    const uint8_t* p = static_cast<const uint8_t*>(Surface->pixels)
                     + static_cast<intptr_t>(Y) * Surface->pitch + static_cast<intptr_t>(X) * bytes;
    switch (bytes) {
    case 1:
        return *p;
    case 2: {
        uint16_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    case 3: {
        const SDL_PixelFormat* format = Surface->format;
        return SDL_MapRGB(Surface->format, p[format->Rshift / 8], p[format->Gshift / 8],
                          p[format->Bshift / 8]);
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    default:
        return 0xFFFFFFFFu;
    }
}

font* font_load(SDL_Surface* sheet)
{
    if (sheet == nullptr)
        return nullptr;
    // A sheet without pixels has no marker row and no key pixel; one whose
    // rows are shorter than its width (SDL's 16-bit pitch overflowed) cannot
    // be read safely.
    const int32_t width = sheet->w;
    const int32_t height = sheet->h;
    if (width <= 0 || height <= 0
        || static_cast<int32_t>(sheet->pitch) < width * static_cast<int32_t>(sheet->format->BytesPerPixel))
        return nullptr;

    font* f = static_cast<font*>(std::malloc(sizeof(font)));
    if (f == nullptr)
        return nullptr;
    f->sheet = sheet;
    if (SDL_LockSurface(sheet) != 0 || sheet->pixels == nullptr) {
        std::free(f);
        return nullptr;
    }

    // Marker scan of row 0: record each maximal run of the marker colour.
    // Runs beyond the table's capacity are scanned past but not recorded.
    const uint32_t marker = SDL_MapRGB(sheet->format, 255, 0, 255);
    int32_t x = 0;
    int32_t k = 0;
    while (x < width) {
        if (GetPixel(sheet, x, 0) != marker) {
            ++x;
            continue;
        }
        const int32_t run_start = x;
        while (x < width && GetPixel(sheet, x, 0) == marker)
            ++x;
        if (k < 2 * font_max_runs) {
            f->run_bounds[k] = run_start;
            f->run_bounds[k + 1] = x;
            k += 2;
        }
        // The column after a run is never marker: resume one further on.
        ++x;
    }
    f->scan_end = x - 1;
    f->run_count = k / 2;

    // The bottom-left pixel is the transparent colour.
    const uint32_t key = GetPixel(sheet, 0, height - 1);
    SDL_UnlockSurface(sheet);
    SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, key);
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
    if (f == nullptr || text == nullptr)
        return;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        // Only a pen beyond the right edge stops; left of the surface the
        // blit clips.
        if (x > dst->w)
            break;
        const int32_t code = *c;
        bool shows_glyph = false;
        const int32_t advance = char_advance(f, code, &shows_glyph);
        if (shows_glyph)
            draw_glyph(dst, f, code - first_glyph_code, x, y);
        x += advance;
    }
}

int32_t font_text_width(font* f, const char* text)
{
    if (f == nullptr || text == nullptr)
        return 0;
    // Summed in 64 bits and clamped, so that no text length can overflow.
    int64_t width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        bool shows_glyph = false;
        width += char_advance(f, *c, &shows_glyph);
        if (width > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(width);
}

int32_t font_text_height(font* f)
{
    return f->sheet->h - 1;
}

void font_draw_centred(SDL_Surface* dst, font* f, int32_t y, const char* text)
{
    const int32_t x = dst->w / 2 - font_text_width(f, text) / 2;
    font_draw_text(dst, f, x, y, text);
}

bool font_has_glyphs(font* f, uint8_t first, uint8_t last)
{
    if (f == nullptr)
        return false;
    for (int32_t code = first; code <= last; ++code)
        if (!is_drawable(f, code) || !glyph_found(f, code - first_glyph_code))
            return false;
    return true;
}

uint8_t font_first_missing_glyph(font* f, const char* text)
{
    for (; *text != '\0'; ++text) {
        const auto code = static_cast<uint8_t>(*text);
        if (code >= first_glyph_code && !font_has_glyphs(f, code, code))
            return code;
    }
    return 0;
}
