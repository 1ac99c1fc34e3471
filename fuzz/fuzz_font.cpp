// Fuzz target of the bitmap font: builds a font sheet of any size and depth
// from the input, with marker runs in any pattern, loads it and draws,
// measures and centres arbitrary text on a 320x240 16-bit surface.
#include "effects/pixel.h"
#include "font/SFonttr.h"

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Takes bytes from the front of the input; zeros once it is used up.
struct input_reader {
    const uint8_t* data;
    size_t size;
};

uint8_t take_byte(input_reader* in)
{
    if (in->size == 0)
        return 0;
    const uint8_t b = *in->data;
    ++in->data;
    --in->size;
    return b;
}

// A destination like the screen: 320x240, 16 bits, 5-6-5.
SDL_Surface* destination()
{
    static SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    return dst;
}

// A sheet of the given depth with the standard masks (a palette at 8 bits).
SDL_Surface* make_sheet(int32_t width, int32_t height, int32_t bits)
{
    Uint32 r = 0, g = 0, b = 0;
    if (bits == 16) {
        r = 0xF800;
        g = 0x07E0;
        b = 0x001F;
    } else if (bits > 16) {
        r = 0xFF0000;
        g = 0x00FF00;
        b = 0x0000FF;
    }
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bits, r, g, b, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input_reader in{data, size};

    // Header: size, depth, pen, the marker pattern and the text.
    constexpr std::array<int32_t, 4> depths{8, 16, 24, 32};
    const int32_t width = (take_byte(&in) | take_byte(&in) << 8) & 0x1FFF; // 0..8191
    const int32_t height = take_byte(&in) % 9;                             // 0..8
    const int32_t bits = depths[take_byte(&in) % depths.size()];
    const int32_t x = static_cast<int16_t>(take_byte(&in) | take_byte(&in) << 8) * 3;
    const int32_t y = static_cast<int8_t>(take_byte(&in)) * 2;
    const size_t pattern_length = take_byte(&in) % 65;
    const size_t text_length = take_byte(&in);

    std::vector<uint8_t> pattern;
    for (size_t i = 0; i < pattern_length; ++i)
        pattern.push_back(take_byte(&in));
    std::vector<char> text;
    for (size_t i = 0; i < text_length; ++i)
        text.push_back(static_cast<char>(take_byte(&in)));
    text.push_back('\0');

    SDL_Surface* sheet = make_sheet(width, height, bits);
    if (sheet == nullptr)
        return 0;

    // Pixels: the rest of the input, then zeros. Row 0 gets marker pixels
    // where the repeating bit pattern says so.
    if (width > 0 && height > 0) {
        const uint32_t marker = SDL_MapRGB(sheet->format, 255, 0, 255);
        const size_t row_bytes = static_cast<size_t>(width) * sheet->format->BytesPerPixel;
        for (int32_t row = 0; row < height; ++row) {
            uint8_t* pixels = static_cast<uint8_t*>(sheet->pixels) + static_cast<size_t>(row) * sheet->pitch;
            const size_t n = in.size < row_bytes ? in.size : row_bytes;
            std::memcpy(pixels, in.data, n);
            std::memset(pixels + n, 0, row_bytes - n);
            in.data += n;
            in.size -= n;
        }
        if (!pattern.empty())
            for (int32_t col = 0; col < width; ++col) {
                const size_t bit = static_cast<size_t>(col) % (pattern.size() * 8);
                if ((pattern[bit / 8] >> (bit % 8) & 1) != 0)
                    put_pixel(sheet, col, 0, marker);
            }
    }

    font* f = font_load(sheet);
    if (f == nullptr) {
        SDL_FreeSurface(sheet);
        if (width > 0 && height > 0)
            std::abort(); // every sheet with pixels makes a font
        return 0;
    }
    if (f->run_count < 0 || f->run_count > font_max_runs)
        std::abort();

    SDL_Surface* dst = destination();
    font_draw_text(dst, f, x, y, text.data());
    if (font_text_width(f, text.data()) < 0)
        std::abort();
    font_draw_centred(dst, f, y, text.data());
    font_has_glyphs(f, '!', 'z');
    font_first_missing_glyph(f, text.data());
    font_text_height(f);
    font_free(f);
    return 0;
}
