// Tests of the bitmap font: the marker scan, the glyph geometry and pen
// advances, the bounds of drawing, and sheets that are not well formed.
#include "font/SFonttr.h"

#include "effects/pixel.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t marker_16 = 0xF81F;   // (255, 0, 255) in the 5-6-5 format
constexpr uint32_t column_base = 0x0400; // glyph rows of sheet column c hold column_base + c

// A 16-bit sheet whose marker row follows the pattern ('M' marker, anything
// else not), and whose glyph rows show their own column: pixel (c, y >= 1)
// holds column_base + c. The key pixel (0, height - 1) is therefore
// column_base, so sheet column 0 is transparent.
SDL_Surface* make_sheet(const std::string& markers, int height)
{
    const int width = static_cast<int>(markers.size());
    SDL_Surface* s = test_make_surface(width, height, 16);
    for (int x = 0; x < width; ++x) {
        put_pixel(s, x, 0, markers[static_cast<size_t>(x)] == 'M' ? marker_16 : 0);
        for (int y = 1; y < height; ++y)
            put_pixel(s, x, y, column_base + static_cast<uint32_t>(x));
    }
    return s;
}

// A marker pattern of runs of one column around bodies of the given widths.
std::string runs_around(const std::vector<int>& bodies)
{
    std::string m = "M";
    for (int w : bodies)
        m += std::string(static_cast<size_t>(w), '.') + "M";
    return m;
}

// The sheet column drawn at (x, y) of dst, or -1 for an untouched pixel.
int drawn_column(SDL_Surface* dst, int x, int y)
{
    const uint32_t v = get_pixel(dst, x, y);
    return v == 0 ? -1 : static_cast<int>(v - column_base);
}

// The sheet columns drawn along row y of dst, -1 where nothing was drawn.
std::vector<int> drawn_row(SDL_Surface* dst, int y)
{
    std::vector<int> row;
    for (int x = 0; x < dst->w; ++x)
        row.push_back(drawn_column(dst, x, y));
    return row;
}

// Whether nothing at all was drawn on dst.
bool untouched(SDL_Surface* dst)
{
    for (int y = 0; y < dst->h; ++y)
        for (int x = 0; x < dst->w; ++x)
            if (get_pixel(dst, x, y) != 0)
                return false;
    return true;
}

// The sheet of the worked example: 10 x 5, markers in columns 0-1, 5 and 8-9.
font* worked_example_font()
{
    return font_load(make_sheet("MM...M..MM", 5));
}

} // namespace

TEST(font, worked_example_scan_geometry_and_drawing)
{
    font* f = worked_example_font();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->run_count, 3);
    EXPECT_EQ(std::vector<int32_t>(f->run_bounds, f->run_bounds + 6),
              (std::vector<int32_t>{0, 2, 5, 6, 8, 10}));
    EXPECT_EQ(f->scan_end, 10);
    EXPECT_EQ(font_text_height(f), 4);
    EXPECT_EQ(font_text_width(f, "!\""), 5);
    EXPECT_EQ(font_text_width(f, "!"), 3);  // advance of "!" (and S)
    EXPECT_EQ(font_text_width(f, "\""), 2); // advance of the double quote
    EXPECT_EQ(font_text_width(f, " "), 3);

    // "!" at pen 10: sheet columns 1-4 (L 1, R 5) at 9-12; the quote at pen
    // 13 - 0.5 = 12: sheet columns 5-8 at 12-15, over the last column of
    // "!"; a third "!" at the final pen 15 starts at 14.
    SDL_Surface* dst = test_make_surface(24, 8, 16);
    font_draw_text(dst, f, 10, 2, "!\"!");
    std::vector<int> expected(24, -1);
    for (int c = 1; c <= 4; ++c)
        expected[static_cast<size_t>(8 + c)] = c;
    for (int c = 5; c <= 8; ++c)
        expected[static_cast<size_t>(7 + c)] = c;
    for (int c = 1; c <= 4; ++c)
        expected[static_cast<size_t>(13 + c)] = c;
    for (int y = 2; y <= 5; ++y)
        EXPECT_EQ(drawn_row(dst, y), expected) << "row " << y;
    EXPECT_EQ(drawn_row(dst, 1), std::vector<int>(24, -1));
    EXPECT_EQ(drawn_row(dst, 6), std::vector<int>(24, -1));
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, key_is_the_bottom_left_pixel)
{
    SDL_Surface* sheet = make_sheet("MM...M..MM", 5);
    put_pixel(sheet, 0, 4, 0x1234);
    put_pixel(sheet, 3, 2, 0x1234); // a body pixel in the key colour
    font* f = font_load(sheet);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(sheet->locked, 0);
    SDL_Surface* dst = test_make_surface(20, 8, 16);
    font_draw_text(dst, f, 10, 0, "!");
    EXPECT_EQ(drawn_column(dst, 11, 1), -1); // sheet (3, 2) is transparent
    EXPECT_EQ(drawn_column(dst, 11, 0), 3);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, marker_scan_reads_every_depth)
{
    for (int bits : {8, 16, 24, 32}) {
        SDL_Surface* s = test_make_surface(10, 3, bits);
        ASSERT_NE(s, nullptr);
        if (bits == 8) {
            SDL_Color colours[3] = {{0, 0, 0, 0}, {255, 0, 255, 0}, {0, 255, 0, 0}};
            SDL_SetColors(s, colours, 0, 3);
        }
        const uint32_t marker = SDL_MapRGB(s->format, 255, 0, 255);
        const uint32_t other = SDL_MapRGB(s->format, 0, 255, 0);
        const std::string pattern = "MM...M..MM";
        for (int x = 0; x < 10; ++x)
            put_pixel(s, x, 0, pattern[static_cast<size_t>(x)] == 'M' ? marker : other);
        ASSERT_NE(marker, other) << bits;
        font* f = font_load(s);
        ASSERT_NE(f, nullptr) << bits;
        EXPECT_EQ(std::vector<int32_t>(f->run_bounds, f->run_bounds + 6),
                  (std::vector<int32_t>{0, 2, 5, 6, 8, 10})) << bits;
        EXPECT_EQ(f->scan_end, 10) << bits;
        font_free(f);
    }
}

TEST(font, get_pixel_by_depth)
{
    SDL_Surface* s24 = test_make_surface(4, 2, 24);
    uint8_t* p = static_cast<uint8_t*>(s24->pixels) + s24->pitch + 3 * 2;
    p[s24->format->Rshift / 8] = 0x12;
    p[s24->format->Gshift / 8] = 0x34;
    p[s24->format->Bshift / 8] = 0x56;
    EXPECT_EQ(GetPixel(s24, 2, 1), SDL_MapRGB(s24->format, 0x12, 0x34, 0x56));
    SDL_FreeSurface(s24);

    SDL_Surface* s32 = test_make_surface(4, 2, 32);
    put_pixel(s32, 3, 1, 0x00ABCDEF);
    EXPECT_EQ(GetPixel(s32, 3, 1), 0x00ABCDEFu);
    SDL_FreeSurface(s32);

    SDL_Surface* s8 = test_make_surface(4, 2, 8);
    put_pixel(s8, 1, 0, 0xC3);
    EXPECT_EQ(GetPixel(s8, 1, 0), 0xC3u);
    // A depth the reader does not know gives all ones.
    const Uint8 bytes = s8->format->BytesPerPixel;
    s8->format->BytesPerPixel = 5;
    EXPECT_EQ(GetPixel(s8, 0, 0), 0xFFFFFFFFu);
    s8->format->BytesPerPixel = bytes;
    SDL_FreeSurface(s8);
}

TEST(font, lead_in_half_truncates_toward_zero)
{
    // A 3-column lead-in run (H = 1.5, L = 1) before a 15-column body.
    const std::string markers = "MMM" + std::string(15, '.') + "M";
    font* f = font_load(make_sheet(markers, 3));
    ASSERT_NE(f, nullptr);
    struct position_case {
        int32_t pen;
        int32_t first_drawn_x; // where sheet column L lands
    };
    for (const position_case pc : {position_case{-10, -11}, {10, 8}, {1, 0}, {0, -1}, {-1, -2}}) {
        SDL_Surface* dst = test_make_surface(40, 4, 16);
        font_draw_text(dst, f, pc.pen, 0, "!");
        const int32_t left = pc.first_drawn_x;
        // Sheet column c (1..17) lands at left + c - 1.
        const int32_t probe = left < 0 ? 0 : left;
        EXPECT_EQ(drawn_column(dst, probe, 0), probe - left + 1) << "pen " << pc.pen;
        if (left > 0) {
            EXPECT_EQ(drawn_column(dst, left - 1, 0), -1) << "pen " << pc.pen;
        }
        SDL_FreeSurface(dst);
    }
    font_free(f);
}

TEST(font, pen_stops_only_beyond_the_width)
{
    // A 5-column lead-in run (H = 2.5) reaches left of the pen.
    const std::string markers = "MMMMM...M";
    font* f = font_load(make_sheet(markers, 3));
    ASSERT_NE(f, nullptr);
    SDL_Surface* dst = test_make_surface(20, 3, 16);
    font_draw_text(dst, f, 21, 0, "!");
    EXPECT_TRUE(untouched(dst)) << "pen beyond the width draws nothing";
    font_draw_text(dst, f, 20, 0, "!");
    // Pen 20 still draws: 20 - 2.5 truncates to 17, showing sheet columns 2-4.
    EXPECT_EQ(drawn_column(dst, 17, 0), 2);
    EXPECT_EQ(drawn_column(dst, 19, 0), 4);
    EXPECT_EQ(drawn_column(dst, 16, 0), -1);
    SDL_FreeSurface(dst);

    // A pen that passes the width in the middle of the text stops there.
    // Pens 15 and 18 draw at 12 and 15 (sheet columns 2-7); pen 21 would
    // put sheet column 2 at 18.
    dst = test_make_surface(20, 3, 16);
    font_draw_text(dst, f, 15, 0, "!!!");
    EXPECT_EQ(drawn_column(dst, 12, 0), 2);
    EXPECT_EQ(drawn_column(dst, 15, 0), 2);
    EXPECT_EQ(drawn_column(dst, 18, 0), 5);
    EXPECT_EQ(drawn_column(dst, 19, 0), 6);
    SDL_FreeSurface(dst);

    // Far to the left, the 16-bit destination saturates instead of wrapping
    // round onto the surface.
    dst = test_make_surface(20, 3, 16);
    font_draw_text(dst, f, -65536 + 10, 0, "!");
    EXPECT_TRUE(untouched(dst));
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, undrawable_codes_advance_by_space)
{
    // 101 columns, markers at every even column up to 98: 50 runs, glyphs
    // "!" to "Q" found; scan_end 100 makes codes up to "R" pass the bound test.
    std::string markers;
    for (int x = 0; x < 101; ++x)
        markers += (x % 2 == 0 && x <= 98) ? 'M' : '.';
    font* f = font_load(make_sheet(markers, 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->scan_end, 100);
    EXPECT_EQ(f->run_count, 50);
    EXPECT_TRUE(font_has_glyphs(f, '!', 'Q'));
    EXPECT_FALSE(font_has_glyphs(f, '!', 'R'));

    // Body width 1 everywhere, so S is 1 too; give "!" a wider body.
    font_free(f);
    markers[2] = '.';
    markers[4] = '.';
    // Runs now at 0, 6, 8, ...: "!" has body 1-5 (S 5), every other glyph 1.
    f = font_load(make_sheet(markers, 3));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(font_text_width(f, "!"), 5);
    ASSERT_EQ(font_text_width(f, "\""), 1);
    struct width_case {
        const char* text;
        int32_t width;
    };
    const width_case cases[] = {
        {" ", 5}, {"\t", 5}, {"\n", 5}, {"\x01", 5},  // below 33
        {"\x7f", 5}, {"\xc8", 5}, {"\xff", 5},         // past the scan bound
        {"~", 5},                                      // past the bound as well
        {"\"\t\"", 7},
        {"", 0},
    };
    for (const width_case& wc : cases)
        EXPECT_EQ(font_text_width(f, wc.text), wc.width) << static_cast<int>(wc.text[0]);
    EXPECT_EQ(font_text_width(f, nullptr), 0);

    // Undrawable characters draw nothing; the pen still moves.
    SDL_Surface* dst = test_make_surface(40, 3, 16);
    font_draw_text(dst, f, 0, 0, " \x80\xff\t");
    EXPECT_TRUE(untouched(dst));
    font_draw_text(dst, f, 10, 0, " \"");     // the quote at pen 15
    EXPECT_EQ(drawn_column(dst, 15, 0), 7);   // its body, sheet column 7
    font_draw_text(dst, f, 0, 0, nullptr);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, high_codes_are_unsigned)
{
    // Glyphs for every code from 33 to 255; body widths 1, 2, 3, 1, 2, 3, ...
    std::vector<int> bodies;
    for (int i = 0; i < 223; ++i)
        bodies.push_back(1 + i % 3);
    font* f = font_load(make_sheet(runs_around(bodies), 3));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(font_has_glyphs(f, 33, 255));
    EXPECT_EQ(font_text_width(f, "\xc8"), 1 + (0xc8 - 33) % 3);
    EXPECT_EQ(font_text_width(f, "\xff"), 1 + (0xff - 33) % 3);
    EXPECT_EQ(font_text_width(f, "\x80"), 1 + (0x80 - 33) % 3);

    // Glyph 0x80 - 33 = 95: run 95 at column 95 + (sum of the bodies before it).
    SDL_Surface* dst = test_make_surface(8, 3, 16);
    font_draw_text(dst, f, 2, 0, "\x80");
    const int32_t body_start = f->run_bounds[2 * 95 + 1];
    EXPECT_EQ(drawn_column(dst, 2, 0), body_start);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, last_run_touching_the_right_edge)
{
    font* f = font_load(make_sheet("M.M..MM", 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->run_count, 3);
    EXPECT_EQ(f->run_bounds[4], 5);
    EXPECT_EQ(f->run_bounds[5], 7);
    EXPECT_EQ(f->scan_end, 7);
    EXPECT_TRUE(font_has_glyphs(f, '!', '"'));
    // The quote's rectangle reaches the middle of the last run: columns 2-5.
    SDL_Surface* dst = test_make_surface(10, 3, 16);
    font_draw_text(dst, f, 3, 0, "\"");
    EXPECT_EQ(drawn_row(dst, 0), (std::vector<int>{-1, -1, 2, 3, 4, 5, -1, -1, -1, -1}));
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, centred_text)
{
    font* f = font_load(make_sheet(runs_around({101}), 3));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(font_text_width(f, "!"), 101);
    SDL_Surface* dst = test_make_surface(320, 3, 16);
    font_draw_centred(dst, f, 0, "!");
    // Pen 160 - 50 = 110: the first body column (sheet column 1) lands there.
    EXPECT_EQ(drawn_column(dst, 110, 0), 1);
    EXPECT_EQ(drawn_column(dst, 109, 0), -1);
    EXPECT_EQ(drawn_column(dst, 210, 0), 101);
    EXPECT_EQ(drawn_column(dst, 211, 0), -1);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, negative_y_clips_every_glyph_alike)
{
    font* f = worked_example_font();
    ASSERT_NE(f, nullptr);
    SDL_Surface* dst = test_make_surface(24, 8, 16);
    font_draw_text(dst, f, 10, -2, "!\"");
    // Sheet rows 3 and 4 remain, on destination rows 0 and 1, for both glyphs.
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(drawn_column(dst, 9, y), 1);
        EXPECT_EQ(drawn_column(dst, 15, y), 8);
    }
    EXPECT_EQ(drawn_column(dst, 9, 2), -1);
    EXPECT_EQ(drawn_column(dst, 15, 2), -1);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, more_runs_than_the_table_holds)
{
    // 5000 one-column runs: the first 2048 are recorded, the rest scanned past.
    std::string markers;
    for (int k = 0; k < 5000; ++k)
        markers += "M.";
    font* f = font_load(make_sheet(markers, 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->run_count, font_max_runs);
    EXPECT_EQ(f->run_bounds[2 * font_max_runs - 2], 2 * (font_max_runs - 1));
    EXPECT_EQ(f->run_bounds[2 * font_max_runs - 1], 2 * font_max_runs - 1);
    EXPECT_EQ(f->scan_end, 9999);
    EXPECT_TRUE(font_has_glyphs(f, 33, 255));
    EXPECT_EQ(font_text_width(f, "\xff!"), 2);
    font_free(f);
}

TEST(font, sheets_without_pixels_are_refused)
{
    for (const auto& size : {std::pair{0, 5}, std::pair{10, 0}, std::pair{0, 0}}) {
        SDL_Surface* sheet = test_make_surface(size.first, size.second, 16);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(font_load(sheet), nullptr) << size.first << "x" << size.second;
        SDL_FreeSurface(sheet); // still the caller's
    }
    EXPECT_EQ(font_load(nullptr), nullptr);
}

TEST(font, character_past_the_found_runs)
{
    // Three runs in a 30-column sheet: "!" and the quote are found; "#" and
    // more pass the bound test (scan_end 29) but have no runs.
    font* f = font_load(make_sheet("M..M.M" + std::string(24, '.'), 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->run_count, 3);
    EXPECT_EQ(f->scan_end, 29);
    EXPECT_TRUE(font_has_glyphs(f, '!', '"'));
    EXPECT_FALSE(font_has_glyphs(f, '!', '#'));
    EXPECT_EQ(font_text_width(f, "#$%"), 6); // three times S = 2
    SDL_Surface* dst = test_make_surface(20, 3, 16);
    font_draw_text(dst, f, 0, 0, "#$%&");
    EXPECT_TRUE(untouched(dst));
    font_draw_text(dst, f, 0, 0, "#!"); // "!" at pen 2
    EXPECT_EQ(drawn_column(dst, 2, 0), 1);
    EXPECT_EQ(drawn_column(dst, 1, 0), -1);
    SDL_FreeSurface(dst);
    font_free(f);
}

TEST(font, sheet_with_fewer_than_two_runs)
{
    // No "!" glyph: every character is undrawable and S is 0.
    for (const std::string& markers : {std::string("...."), std::string(".MM.")}) {
        font* f = font_load(make_sheet(markers, 3));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(font_text_width(f, "! ab"), 0) << markers;
        EXPECT_FALSE(font_has_glyphs(f, '!', '!'));
        SDL_Surface* dst = test_make_surface(8, 3, 16);
        font_draw_text(dst, f, 0, 0, "!\"#");
        EXPECT_TRUE(untouched(dst));
        SDL_FreeSurface(dst);
        font_free(f);
    }
}
