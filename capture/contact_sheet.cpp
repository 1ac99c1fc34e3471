// The contact sheet: the windows found from the timeline itself, a grid of
// full-size frames, and labels drawn with a small built-in digit font.
#include "contact_sheet.h"

#include "frame_image.h"
#include "shell/main_loop.h"

#include <array>
#include <cstring>

std::vector<sheet_cell> sheet_cells;

namespace {

constexpr int32_t frame_w = 320;
constexpr int32_t frame_h = 240;
constexpr int32_t columns = 5;       // cells per row
constexpr int32_t gap = 8;           // margin around and between the cells
constexpr int32_t label_h = 22;      // strip under each cell for its label
constexpr int32_t glyph_scale = 2;   // label glyphs drawn at twice the font's size
constexpr int32_t demo_last_second = 268; // the frame after this second ends the demo

constexpr std::array<uint8_t, 3> background{24, 24, 28};
constexpr std::array<uint8_t, 3> ink{220, 220, 220};

// 5x7 glyphs of "0" to "9" and "s": one byte per row, bit 4 the leftmost column.
constexpr std::array<std::array<uint8_t, 7>, 11> glyphs{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}, // s
}};
constexpr size_t glyph_s = 10;

int32_t sheet_w = 0;           // sheet width in pixels
int32_t sheet_h = 0;           // sheet height in pixels
std::vector<uint8_t> pixels;   // the sheet, rows of 8-bit RGB

// Top-left corner of a cell's frame.
void cell_origin(size_t cell, int32_t* x, int32_t* y)
{
    const int32_t index = static_cast<int32_t>(cell);
    *x = gap + (index % columns) * (frame_w + gap);
    *y = gap + (index / columns) * (frame_h + label_h + gap);
}

// Draws one glyph with its top-left corner at (x, y).
void draw_glyph(size_t glyph, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < 7 * glyph_scale; ++row)
        for (int32_t col = 0; col < 5 * glyph_scale; ++col) {
            if (((glyphs[glyph][row / glyph_scale] >> (4 - col / glyph_scale)) & 1) == 0)
                continue;
            const size_t at = (static_cast<size_t>(y + row) * sheet_w + (x + col)) * 3;
            std::memcpy(&pixels[at], ink.data(), 3);
        }
}

// Draws second followed by "s" with the pen starting at (x, y).
void draw_label(int32_t second, int32_t x, int32_t y)
{
    std::array<size_t, 12> text{};
    size_t length = 0;
    uint32_t rest = second > 0 ? static_cast<uint32_t>(second) : 0u;
    do {
        text[length++] = rest % 10;
        rest /= 10;
    } while (rest != 0 && length < text.size() - 1);
    const int32_t advance = 6 * glyph_scale;
    for (size_t i = 0; i < length; ++i)
        draw_glyph(text[length - 1 - i], x + static_cast<int32_t>(i) * advance, y);
    draw_glyph(glyph_s, x + static_cast<int32_t>(length) * advance + glyph_scale, y);
}

} // namespace

void sheet_begin()
{
    // Windows are the runs of seconds with one scene; the credits window
    // is open-ended, so it is counted up to the last second of the demo.
    sheet_cells.clear();
    int32_t first = 1;
    for (int32_t t = 2; t <= demo_last_second + 1; ++t) {
        if (t <= demo_last_second && timeline_scene(t) == timeline_scene(first))
            continue;
        const int32_t middle = (first + t - 1) / 2;
        sheet_cells.push_back({middle, static_cast<uint64_t>(middle) * 1000000u + 500000u, false});
        first = t;
    }

    const int32_t cells = static_cast<int32_t>(sheet_cells.size());
    const int32_t rows = (cells + columns - 1) / columns;
    sheet_w = gap + columns * (frame_w + gap);
    sheet_h = gap + rows * (frame_h + label_h + gap);
    pixels.assign(static_cast<size_t>(sheet_w) * sheet_h * 3, 0);
    for (size_t i = 0; i < pixels.size(); i += 3)
        std::memcpy(&pixels[i], background.data(), 3);
}

void sheet_put_frame(size_t cell, const uint8_t* rgb, int32_t second)
{
    int32_t x = 0;
    int32_t y = 0;
    cell_origin(cell, &x, &y);
    for (int32_t row = 0; row < frame_h; ++row)
        std::memcpy(&pixels[(static_cast<size_t>(y + row) * sheet_w + x) * 3],
                    rgb + static_cast<size_t>(row) * frame_w * 3, static_cast<size_t>(frame_w) * 3);
    draw_label(second, x, y + frame_h + (label_h - 7 * glyph_scale) / 2);
    sheet_cells[cell].filled = true;
}

bool sheet_write(const std::string& path, std::string* error)
{
    return write_png(path, pixels.data(), sheet_w, sheet_h, error);
}
