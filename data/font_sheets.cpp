// Builds the font sheets from DejaVu Sans Bold: every glyph is thresholded (no
// anti-aliased fringe against the colour key), filled with a vertical gradient, ringed
// by a one-pixel outline and a drop shadow, and placed between two marker runs.
#include "font_sheets.h"

#include "glyphs.h"
#include "image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t first_code = 33;       // "!"
constexpr uint32_t last_code = 122;       // "z"
constexpr int32_t run_width = 2;          // width of every marker run
constexpr colour marker{255.0f, 0.0f, 255.0f};
constexpr colour transparent{0.0f, 0.0f, 0.0f};

// Colours of one sheet; the gradient runs from the cap line (top) over the middle of the
// x-height (mid) to the baseline (bottom) and continues darker into the descenders.
struct sheet_style {
    int32_t text_height;
    colour top;
    colour mid;
    colour bottom;
    colour outline;
    colour shadow;
};

constexpr sheet_style scroll_style{
    28,
    {255.0f, 255.0f, 255.0f},
    {120.0f, 220.0f, 255.0f},
    {40.0f, 110.0f, 240.0f},
    {16.0f, 16.0f, 72.0f},
    {8.0f, 8.0f, 40.0f},
};

constexpr sheet_style credits_style{
    21,
    {255.0f, 252.0f, 210.0f},
    {255.0f, 200.0f, 60.0f},
    {225.0f, 100.0f, 16.0f},
    {72.0f, 24.0f, 8.0f},
    {40.0f, 16.0f, 8.0f},
};

// Decorations around the thresholded glyph: outline on every side, shadow one more
// pixel right and down.
constexpr int32_t pad_left = 1;
constexpr int32_t pad_top = 1;
constexpr int32_t pad_right = 2;
constexpr int32_t pad_bottom = 2;

// One glyph after thresholding, with its ink box relative to pen and baseline.
struct sheet_glyph {
    mask body;     // 1 where the letter is filled
    int32_t left;  // pen-relative column of body column 0
    int32_t top;   // rows above the baseline of body row 0
};

// Thresholds the coverage at one half and trims the columns and rows that lost all ink,
// so the body width follows what is really drawn.
sheet_glyph threshold(const glyph_image &g)
{
    int32_t x0 = g.cover.w;
    int32_t x1 = -1;
    int32_t y0 = g.cover.h;
    int32_t y1 = -1;
    for (int32_t y = 0; y < g.cover.h; ++y) {
        for (int32_t x = 0; x < g.cover.w; ++x) {
            if (mask_at(g.cover, x, y) >= 0.5f) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return sheet_glyph{make_mask(0, 0), g.left, g.top};
    }
    sheet_glyph s{make_mask(x1 - x0 + 1, y1 - y0 + 1), g.left + x0, g.top - y0};
    for (int32_t y = 0; y < s.body.h; ++y) {
        for (int32_t x = 0; x < s.body.w; ++x) {
            s.body.a[static_cast<size_t>(y * s.body.w + x)] = mask_at(g.cover, x + x0, y + y0) >= 0.5f ? 1.0f : 0.0f;
        }
    }
    return s;
}

// Gradient colour for a sheet row, given the cap line and baseline rows.
colour fill_colour(const sheet_style &st, int32_t row, int32_t cap_row, int32_t base_row)
{
    const float t = static_cast<float>(row - cap_row) / static_cast<float>(std::max(1, base_row - cap_row));
    if (t < 0.5f) {
        return mix(st.top, st.mid, std::max(0.0f, t) * 2.0f);
    }
    if (t <= 1.0f) {
        return mix(st.mid, st.bottom, (t - 0.5f) * 2.0f);
    }
    return mix(st.bottom, scale(st.bottom, 0.6f), std::min(1.0f, (t - 1.0f) * 3.0f));
}

bool write_sheet(const std::string &path, const sheet_style &st)
{
    // Largest pixel size whose tallest and deepest glyphs fit the drawn height.
    int32_t size = 48;
    int32_t max_top = 0;
    for (; size > 6; --size) {
        int32_t top = 0;
        int32_t bottom = 0;
        for (uint32_t c = first_code; c <= last_code; ++c) {
            const sheet_glyph g = threshold(glyph_render(c, size));
            top = std::max(top, g.top);
            bottom = std::max(bottom, g.body.h - g.top);
        }
        if (top + bottom + pad_top + pad_bottom <= st.text_height) {
            max_top = top;
            break;
        }
    }
    const int32_t height = st.text_height + 1;
    const int32_t base_row = 1 + pad_top + max_top;
    const glyph_image cap = glyph_render('H', size);
    const int32_t cap_row = base_row - cap.top;
    const int32_t space_advance = glyph_render(' ', size).advance;

    // Body width of each glyph: ink box plus decorations plus a one-pixel gap.
    std::vector<sheet_glyph> glyphs;
    std::vector<int32_t> widths;
    int32_t sheet_w = run_width;
    for (uint32_t c = first_code; c <= last_code; ++c) {
        sheet_glyph g = threshold(glyph_render(c, size));
        int32_t w = g.body.w + pad_left + pad_right + 1;
        if (c == first_code) {
            // "!" doubles as the space width of the font: give it side bearings.
            w = std::max(w, space_advance + 2);
        }
        sheet_w += w + run_width;
        glyphs.push_back(std::move(g));
        widths.push_back(w);
    }

    image sheet = make_image(sheet_w, height, transparent);
    int32_t x = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        for (int32_t k = 0; k < run_width; ++k) {
            sheet.px[static_cast<size_t>(x + k)] = marker;
        }
        x += run_width;
        const sheet_glyph &g = glyphs[i];
        const int32_t w = widths[i];
        // Ink centred in the body (the gap falls on the right for "!" too, rounding
        // down); the letter sits inside a margin that leaves room for its decorations.
        const int32_t ink_w = g.body.w + pad_left + pad_right;
        const int32_t ox = x + (w - ink_w) / 2 + pad_left;
        const int32_t oy = base_row - g.top;
        mask framed = make_mask(g.body.w + pad_left + pad_right, g.body.h + pad_top + pad_bottom);
        for (int32_t yy = 0; yy < g.body.h; ++yy) {
            for (int32_t xx = 0; xx < g.body.w; ++xx) {
                framed.a[static_cast<size_t>((yy + pad_top) * framed.w + xx + pad_left)] = mask_at(g.body, xx, yy);
            }
        }
        const mask ring = dilate(framed, 1);
        for (int32_t yy = -pad_top; yy < g.body.h + pad_bottom; ++yy) {
            for (int32_t xx = -pad_left; xx < g.body.w + pad_right; ++xx) {
                const int32_t sx = ox + xx;
                const int32_t sy = oy + yy;
                const int32_t fx = xx + pad_left;
                const int32_t fy = yy + pad_top;
                colour c{};
                bool ink = true;
                if (mask_at(g.body, xx, yy) > 0.0f) {
                    c = fill_colour(st, sy, cap_row, base_row);
                    // Top edges catch the light, bottom edges fall into shade.
                    if (mask_at(g.body, xx, yy - 1) == 0.0f) {
                        c = mix(c, colour{255.0f, 255.0f, 255.0f}, 0.55f);
                    } else if (mask_at(g.body, xx, yy + 1) == 0.0f) {
                        c = scale(c, 0.78f);
                    }
                } else if (mask_at(ring, fx, fy) > 0.0f) {
                    c = st.outline;
                } else if (mask_at(ring, fx - 1, fy - 1) > 0.0f) {
                    c = st.shadow;
                } else {
                    ink = false;
                }
                if (ink && sy >= 1 && sy < height) {
                    sheet.px[static_cast<size_t>(sy * sheet_w + sx)] = c;
                }
            }
        }
        x += w;
    }
    for (int32_t k = 0; k < run_width; ++k) {
        sheet.px[static_cast<size_t>(x + k)] = marker;
    }
    return write_bmp(path, sheet, false);
}

} // namespace

bool write_scroll_font(const std::string &path)
{
    return write_sheet(path, scroll_style);
}

bool write_credits_font(const std::string &path)
{
    return write_sheet(path, credits_style);
}
