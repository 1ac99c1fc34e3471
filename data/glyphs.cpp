// FreeType front end of the generator: opens one face, renders single glyphs and whole
// lines into coverage masks. The library and face handles are file-local state.
#include "glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace {

FT_Library library = nullptr;  // FreeType instance, open between glyphs_open and glyphs_close
FT_Face face = nullptr;        // the one face in use

// Whole pixels of a 26.6 fixed-point value, rounded to nearest.
int32_t round_26_6(FT_Pos v)
{
    return static_cast<int32_t>((v + 32) >> 6);
}

} // namespace

void glyphs_set_shape(float x_scale, float shear)
{
    FT_Matrix m{static_cast<FT_Fixed>(x_scale * 65536.0f), static_cast<FT_Fixed>(shear * 65536.0f), 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
}

bool glyphs_open(const std::string &path)
{
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        library = nullptr;
        return false;
    }
    return true;
}

void glyphs_close()
{
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (library != nullptr) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

glyph_image glyph_render(uint32_t c, int32_t pixel_size)
{
    glyph_image g{make_mask(0, 0), 0, 0, 0};
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) {
        return g;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    g.cover = make_mask(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.rows));
    for (int32_t y = 0; y < g.cover.h; ++y) {
        const unsigned char *row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int32_t x = 0; x < g.cover.w; ++x) {
            g.cover.a[static_cast<size_t>(y * g.cover.w + x)] = static_cast<float>(row[x]) / 255.0f;
        }
    }
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = round_26_6(slot->advance.x);
    return g;
}

mask text_render(const std::string &text, int32_t pixel_size, int32_t margin, int32_t &baseline)
{
    // First pass: place every glyph on the pen line and find the ink box.
    struct placed {
        glyph_image g;
        int32_t x;
    };
    std::vector<placed> glyphs;
    int32_t pen = 0;
    FT_UInt previous = 0;
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t max_top = 0;
    int32_t max_bottom = 0;
    for (const char ch : text) {
        const uint32_t c = static_cast<unsigned char>(ch);
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector k{0, 0};
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            pen += round_26_6(k.x);
        }
        previous = index;
        placed p{glyph_render(c, pixel_size), pen};
        min_x = std::min(min_x, pen + p.g.left);
        max_x = std::max(max_x, pen + p.g.left + p.g.cover.w);
        max_top = std::max(max_top, p.g.top);
        max_bottom = std::max(max_bottom, p.g.cover.h - p.g.top);
        pen += p.g.advance;
        glyphs.push_back(std::move(p));
    }
    // Second pass: copy the coverage into one tight mask.
    mask out = make_mask(max_x - min_x + 2 * margin, max_top + max_bottom + 2 * margin);
    baseline = max_top + margin;
    for (const placed &p : glyphs) {
        const int32_t ox = p.x + p.g.left - min_x + margin;
        const int32_t oy = max_top - p.g.top + margin;
        for (int32_t y = 0; y < p.g.cover.h; ++y) {
            for (int32_t x = 0; x < p.g.cover.w; ++x) {
                float &dst = out.a[static_cast<size_t>((oy + y) * out.w + ox + x)];
                dst = std::max(dst, p.g.cover.a[static_cast<size_t>(y * p.g.cover.w + x)]);
            }
        }
    }
    return out;
}
