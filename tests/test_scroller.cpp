// Tests of the closing scenes on the virtual clock: the background fade, the
// single pass of the scroll text, the pause per frame, and the still credits.
#include "effects/scroller.h"

#include "effects/pixel.h"
#include "font/SFonttr.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int glyph_body = 3;   // every fixture glyph's body is 3 columns wide
constexpr int sheet_height = 9; // 8 rows of text

uint32_t glyph_colour = 0;      // colour of every glyph body in the fixture fonts
uint32_t background_colour = 0; // colour of the whole fixture background

// A font with glyphs "!" to "z", each a solid block of glyph_colour between
// one-column marker runs whose columns are transparent.
font* make_fixture_font()
{
    constexpr int glyphs = 'z' - '!' + 1;
    constexpr int width = glyphs * (glyph_body + 1) + 1;
    SDL_Surface* sheet = test_make_surface(width, sheet_height, 16);
    const uint32_t marker = SDL_MapRGB(sheet->format, 255, 0, 255);
    const uint32_t key = SDL_MapRGB(sheet->format, 8, 8, 8);
    for (int x = 0; x < width; ++x) {
        const bool run = x % (glyph_body + 1) == 0;
        put_pixel(sheet, x, 0, run ? marker : 0);
        for (int y = 1; y < sheet_height; ++y)
            put_pixel(sheet, x, y, run ? key : glyph_colour);
    }
    return font_load(sheet);
}

// Sets up the scenes' pictures and fonts from fixtures (once) and puts the
// scenes' state and the clock back to their start-up values.
void set_up_scenes()
{
    test_open_screen();
    if (scroll_font == nullptr) {
        glyph_colour = SDL_MapRGB(screen->format, 255, 255, 255);
        background_colour = SDL_MapRGB(screen->format, 0, 160, 255);
        scroll_font = make_fixture_font();
        credits_font = make_fixture_font();
        scroller_background = test_make_surface(320, 240, 16);
        SDL_FillRect(scroller_background, nullptr, background_colour);
        credits_logo = test_make_surface(20, 10, 16);
        SDL_FillRect(credits_logo, nullptr, SDL_MapRGB(screen->format, 200, 40, 0));
    }
    ASSERT_NE(scroll_font, nullptr);
    ASSERT_NE(credits_font, nullptr);
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, 0);
    background_alpha = 0;
    scroll_x = 240;
    scroll_y = 125;
    quit_flag = 0;
    virtual_reset();
}

// The screen pixel of the background drawn at the given level over black.
uint32_t background_at(int alpha)
{
    SDL_Surface* black = test_make_surface(320, 240, 16);
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, static_cast<Uint8>(alpha));
    SDL_BlitSurface(scroller_background, nullptr, black, nullptr);
    const uint32_t value = get_pixel(black, 5, 5);
    SDL_FreeSurface(black);
    SDL_SetAlpha(scroller_background, SDL_SRCALPHA, static_cast<Uint8>(background_alpha));
    return value;
}

// Whether any pixel of the screen shows glyph_colour.
bool text_visible()
{
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x)
            if (get_pixel(screen, x, y) == glyph_colour)
                return true;
    return false;
}

// The screen's pixels.
std::vector<uint8_t> screen_bytes()
{
    const uint8_t* p = static_cast<const uint8_t*>(screen->pixels);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(screen->pitch) * screen->h);
}

// Pixel value of the glyph of code c in the spelling font.
constexpr uint32_t spelled(int c)
{
    return 0x4000u + static_cast<uint32_t>(c);
}

// A font whose glyphs "!" to "z" are one column and one row each, every one
// in its own pixel value, so that drawn text can be read back: the body of
// the character at pen x is the pixel (x, y).
font* make_spelling_font()
{
    constexpr int glyphs = 'z' - '!' + 1;
    constexpr int width = 2 * glyphs + 1;
    SDL_Surface* sheet = test_make_surface(width, 2, 16);
    const uint32_t marker = SDL_MapRGB(sheet->format, 255, 0, 255);
    const uint32_t key = 1;
    for (int x = 0; x < width; ++x) {
        const bool run = x % 2 == 0;
        put_pixel(sheet, x, 0, run ? marker : 0);
        put_pixel(sheet, x, 1, run ? key : spelled('!' + x / 2));
    }
    return font_load(sheet);
}

// The text on row y of the screen from column x for n columns, one
// character a column; columns that show no glyph read as spaces, and
// trailing spaces are dropped.
std::string read_back(int x, int y, int n)
{
    std::string text;
    for (int col = x; col < x + n; ++col) {
        const uint32_t v = get_pixel(screen, col, y);
        text += v >= spelled('!') && v <= spelled('z') ? static_cast<char>(v - spelled(0)) : ' ';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

} // namespace

TEST(scroller, the_screen_spells_the_scroll_text_and_the_credits)
{
    set_up_scenes();
    font* const block_scroll_font = scroll_font;
    font* const block_credits_font = credits_font;
    font* const spelling_font = make_spelling_font();
    ASSERT_NE(spelling_font, nullptr);
    scroll_font = spelling_font;
    credits_font = spelling_font;

    // The whole scroll text fits from pen 10 on, one column a character.
    clear_surface(screen, 0, 0, 0);
    scroll_x = 10;
    draw_scroll_text();
    EXPECT_EQ(read_back(10, 125, 310),
              "Vorelund Team has got a GP2X. And with that wonderful console, we'll make much much "
              "better demos and games. This demo planned months ago and some  routines coded then "
              "but actual coding started and finished at the last day before the party (Gloamfest). "
              "Enjoy now...");

    virtual_time_us = 260'000'000;
    run_frame();
    EXPECT_EQ(read_back(10, 110, 50), "Code: Tovrak");
    EXPECT_EQ(read_back(10, 140, 50), "GFX: Pellow_Grist");
    EXPECT_EQ(read_back(10, 170, 50), "Music: Quillmote");

    scroll_font = block_scroll_font;
    credits_font = block_credits_font;
    font_free(spelling_font);
}

TEST(scroller, scroll_text_is_the_whole_message)
{
    EXPECT_EQ(std::strlen(scroll_text), 264u);
    EXPECT_NE(std::strstr(scroll_text, "some  routines"), nullptr);
}

TEST(scroller, first_frame_of_the_window)
{
    set_up_scenes();
    virtual_time_us = 223'000'000;
    run_frame();
    ASSERT_EQ(scene_clock, 223);
    EXPECT_EQ(background_alpha, 15);
    ASSERT_NE(background_at(15), background_at(30));
    EXPECT_EQ(get_pixel(screen, 0, 0), background_at(15));
    // "V" at pen 240: its body covers columns 240-242, rows 125-132; the
    // transparent run column in front of it lands on 239.
    EXPECT_EQ(get_pixel(screen, 240, 125), glyph_colour);
    EXPECT_EQ(get_pixel(screen, 242, 132), glyph_colour);
    EXPECT_EQ(get_pixel(screen, 239, 125), background_at(15));
    EXPECT_EQ(get_pixel(screen, 240, 124), background_at(15));
    EXPECT_EQ(get_pixel(screen, 240, 133), background_at(15));
    EXPECT_EQ(get_pixel(screen, 319, 125), glyph_colour); // clipped at the edge
    EXPECT_EQ(scroll_x, 235);
    EXPECT_EQ(virtual_last_delay_ms, 10u);
    EXPECT_EQ(virtual_delay_total_ms, 10u);
}

TEST(scroller, fade_reaches_full_level_in_the_17th_frame)
{
    set_up_scenes();
    virtual_time_us = 223'000'000;
    for (int frame = 1; frame <= 24; ++frame) {
        run_frame();
        const int level = frame < 17 ? 15 * frame : 255;
        EXPECT_EQ(background_alpha, level) << "frame " << frame;
        EXPECT_EQ(get_pixel(screen, 0, 0), background_at(level)) << "frame " << frame;
        EXPECT_EQ(scroll_x, 240 - 5 * frame);
    }
    EXPECT_EQ(get_pixel(screen, 0, 0), background_colour);
    EXPECT_EQ(virtual_delay_total_ms, 24u * 10u);
}

TEST(scroller, text_makes_one_pass)
{
    set_up_scenes();
    const int32_t width = font_text_width(scroll_font, scroll_text);
    ASSERT_EQ(width, 264 * glyph_body);
    virtual_time_us = 223'000'000;

    // While any part of the text is right of the left edge, it shows.
    while (scroll_x + width > 0) {
        run_frame();
        ASSERT_LE(scene_clock, 247);
        ASSERT_TRUE(text_visible()) << "pen " << scroll_x + 5;
    }
    // Then only the picture, for the rest of the window.
    std::vector<uint8_t> picture(static_cast<size_t>(screen->pitch) * screen->h);
    for (int y = 0; y < screen->h; ++y)
        std::memcpy(picture.data() + static_cast<size_t>(y) * screen->pitch,
                    static_cast<const uint8_t*>(scroller_background->pixels)
                        + static_cast<size_t>(y) * scroller_background->pitch,
                    static_cast<size_t>(screen->w) * 2);
    int frames_after = 0;
    while (virtual_time_us < 248'000'000) {
        run_frame();
        ASSERT_EQ(screen_bytes(), picture) << "pen " << scroll_x + 5;
        ++frames_after;
    }
    EXPECT_GT(frames_after, 100);
}

TEST(scroller, credits_are_the_same_in_every_frame)
{
    set_up_scenes();
    virtual_time_us = 258'000'000;
    run_frame();
    ASSERT_EQ(scene_clock, 258);
    const std::vector<uint8_t> first = screen_bytes();

    const uint32_t logo = SDL_MapRGB(screen->format, 200, 40, 0);
    EXPECT_EQ(get_pixel(screen, 62, 7), logo);
    EXPECT_EQ(get_pixel(screen, 81, 16), logo);
    EXPECT_EQ(get_pixel(screen, 61, 7), 0u);
    EXPECT_EQ(get_pixel(screen, 82, 17), 0u);
    // Each line's first glyph body starts at its pen (10, y).
    for (int y : {110, 140, 170}) {
        EXPECT_EQ(get_pixel(screen, 10, y), glyph_colour) << y;
        EXPECT_EQ(get_pixel(screen, 10, y + sheet_height - 2), glyph_colour) << y;
        EXPECT_EQ(get_pixel(screen, 9, y), 0u) << y;
        EXPECT_EQ(get_pixel(screen, 10, y - 1), 0u) << y;
    }
    // "Code: Tovrak" is 12 advances of 3 wide: its "k" ends at column 45.
    EXPECT_EQ(get_pixel(screen, 45, 110), glyph_colour);
    EXPECT_EQ(get_pixel(screen, 46, 110), 0u);

    for (uint64_t t_ms : {258'500u, 260'000u, 265'250u, 268'999u, 269'000u}) {
        virtual_time_us = t_ms * 1000;
        run_frame();
        EXPECT_EQ(screen_bytes(), first) << "at " << t_ms << " ms";
    }
    EXPECT_EQ(virtual_delay_total_ms, 0u);
    EXPECT_EQ(quit_flag, 1); // the frame at second 269 ended the demo
    quit_flag = 0;
}
