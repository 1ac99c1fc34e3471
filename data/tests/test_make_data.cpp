// Checks the generated data files: sizes, the font sheet layout as the font loader scans
// it, colour-key safety of the overlay, picture properties the effects rely on, the
// music's length and level, and that two runs of the generator give the same bytes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

const std::string data_dir = VORELUND_DATA_DIR;

// A picture as loaded from disk plus its conversion to the screen's 5-6-5 format.
struct picture {
    SDL_Surface *file;    // as stored (24-bit)
    SDL_Surface *screen;  // converted to 16 bits, 5-6-5
};

picture load(const std::string &name)
{
    picture p{SDL_LoadBMP((data_dir + "/" + name).c_str()), nullptr};
    if (p.file != nullptr) {
        SDL_Surface *fmt = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0);
        p.screen = SDL_ConvertSurface(p.file, fmt->format, SDL_SWSURFACE);
        SDL_FreeSurface(fmt);
    }
    return p;
}

void release(picture &p)
{
    SDL_FreeSurface(p.file);
    SDL_FreeSurface(p.screen);
}

uint32_t rgb_at(SDL_Surface *s, int32_t x, int32_t y)
{
    const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + y * s->pitch;
    const uint32_t bpp = s->format->BytesPerPixel;
    uint32_t v = 0;
    for (uint32_t k = 0; k < bpp; ++k) {
        v |= static_cast<uint32_t>(row[static_cast<uint32_t>(x) * bpp + k]) << (8 * k);
    }
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

uint16_t value_565(SDL_Surface *s, int32_t x, int32_t y)
{
    const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + y * s->pitch;
    return static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
}

std::vector<char> read_bytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char *const all_files[] = {
    "_logo.bmp", "2x.bmp", "a.bmp", "bg.bmp", "tex.bmp", "zavo_logo.bmp", "font2.bmp", "font.bmp", "vorelund_opera.ogg",
};

struct size_case {
    const char *name;
    int32_t min_w, max_w, min_h, max_h;
};

TEST(make_data, pictures_have_the_sizes_the_demo_relies_on)
{
    const size_case cases[] = {
        {"_logo.bmp", 320, 320, 150, 150},
        {"2x.bmp", 60, 80, 70, 90},
        {"a.bmp", 320, 320, 240, 240},
        {"bg.bmp", 320, 320, 240, 240},
        {"tex.bmp", 64, 64, 64, 64},
        {"zavo_logo.bmp", 180, 210, 85, 105},
        {"font2.bmp", 200, 8000, 25, 33},  // 24-32 rows of drawn text plus the marker row
        {"font.bmp", 200, 8000, 19, 25},   // 18-24 rows plus the marker row
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface *s = SDL_LoadBMP((data_dir + "/" + c.name).c_str());
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_GE(s->w, c.min_w);
        EXPECT_LE(s->w, c.max_w);
        EXPECT_GE(s->h, c.min_h);
        EXPECT_LE(s->h, c.max_h);
        SDL_FreeSurface(s);
    }
    EXPECT_GT(std::filesystem::file_size(data_dir + "/vorelund_opera.ogg"), 1000000u);
}

// Scans a sheet the way the font loader does and checks everything drawing relies on.
void check_sheet(const char *name)
{
    picture p = load(name);
    ASSERT_NE(p.screen, nullptr) << SDL_GetError();
    SDL_Surface *s = p.screen;
    const uint16_t marker = static_cast<uint16_t>(SDL_MapRGB(s->format, 255, 0, 255));
    std::vector<int32_t> bounds;
    int32_t x = 0;
    while (x < s->w) {
        if (value_565(s, x, 0) != marker) {
            ++x;
            continue;
        }
        bounds.push_back(x);
        while (x < s->w && value_565(s, x, 0) == marker) {
            ++x;
        }
        bounds.push_back(x);
        ++x;
    }
    const int32_t scan_end = x - 1;
    const int32_t glyphs = 122 - 33 + 1;
    ASSERT_GE(bounds.size(), static_cast<size_t>(2 * (glyphs + 1)));
    EXPECT_GE(scan_end, 2 * (glyphs - 1) + 1);  // "z" is drawable
    EXPECT_EQ(bounds[0], 0);                     // nothing before the first run

    const uint16_t key = value_565(s, 0, s->h - 1);
    const uint32_t key_rgb = rgb_at(p.file, 0, s->h - 1);
    EXPECT_NE(key, marker);
    // Every visible pixel stays visible and never reads as marker in 16 bits.
    for (int32_t y = 1; y < s->h; ++y) {
        for (int32_t px = 0; px < s->w; ++px) {
            if (rgb_at(p.file, px, y) != key_rgb) {
                ASSERT_NE(value_565(s, px, y), key) << "at " << px << "," << y;
                ASSERT_NE(value_565(s, px, y), marker) << "at " << px << "," << y;
            }
        }
    }
    for (int32_t g = 0; g < glyphs; ++g) {
        SCOPED_TRACE("glyph " + std::to_string(g + 33));
        const int32_t run_start = bounds[static_cast<size_t>(2 * g)];
        const int32_t body_start = bounds[static_cast<size_t>(2 * g + 1)];
        const int32_t body_end = bounds[static_cast<size_t>(2 * g + 2)];
        ASSERT_GT(body_end, body_start);
        // Below the marker runs the sheet is transparent, so neighbours are not covered.
        for (int32_t y = 1; y < s->h; ++y) {
            for (int32_t c = run_start; c < body_start; ++c) {
                ASSERT_EQ(value_565(s, c, y), key);
            }
        }
        // Ink in the body, and a clear column at its edges so letters do not touch.
        int32_t ink = 0;
        bool left_clear = true;
        bool right_clear = true;
        for (int32_t y = 1; y < s->h; ++y) {
            for (int32_t c = body_start; c < body_end; ++c) {
                ink += value_565(s, c, y) != key ? 1 : 0;
            }
            left_clear = left_clear && value_565(s, body_start, y) == key;
            right_clear = right_clear && value_565(s, body_end - 1, y) == key;
        }
        EXPECT_GT(ink, 0);
        EXPECT_TRUE(left_clear || right_clear);
    }
    // "!" doubles as the space: wide enough to separate words, not a gulf.
    const int32_t space = bounds[2] - bounds[1];
    EXPECT_GE(space, (s->h - 1) / 4);
    EXPECT_LE(space, (s->h - 1) / 2 + 2);
    release(p);
}

TEST(make_data, scroll_font_sheet_has_every_glyph_and_a_safe_key)
{
    check_sheet("font2.bmp");
}

TEST(make_data, credits_font_sheet_has_every_glyph_and_a_safe_key)
{
    check_sheet("font.bmp");
}

TEST(make_data, no_visible_overlay_pixel_turns_into_the_key)
{
    picture p = load("2x.bmp");
    ASSERT_NE(p.screen, nullptr);
    int32_t visible = 0;
    for (int32_t y = 0; y < p.file->h; ++y) {
        for (int32_t x = 0; x < p.file->w; ++x) {
            if (rgb_at(p.file, x, y) != 0) {
                ++visible;
                ASSERT_NE(value_565(p.screen, x, y), 0) << "at " << x << "," << y;
            }
        }
    }
    // A bold glyph pair: a good part of the picture is ink, and the corners are key.
    EXPECT_GT(visible, p.file->w * p.file->h / 4);
    EXPECT_EQ(rgb_at(p.file, 0, 0), 0u);
    release(p);
}

TEST(make_data, background_top_row_has_many_colours_for_the_melt)
{
    picture p = load("bg.bmp");
    ASSERT_NE(p.screen, nullptr);
    std::set<uint16_t> colours;
    for (int32_t x = 0; x < p.screen->w; ++x) {
        colours.insert(value_565(p.screen, x, 0));
    }
    EXPECT_GE(colours.size(), 40u);
    release(p);
}

TEST(make_data, texture_wraps_seamlessly_and_has_structure_on_both_axes)
{
    picture p = load("tex.bmp");
    ASSERT_NE(p.file, nullptr);
    const auto grey = [&p](int32_t x, int32_t y) {
        const uint32_t c = rgb_at(p.file, x & 63, y & 63);
        return static_cast<double>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3.0;
    };
    // Seamless: the step across the wrap edge is no harsher than the harshest step
    // between two neighbouring columns (rows) inside the tile.
    const auto column_step = [&grey](int32_t x) {
        double sum = 0.0;
        for (int32_t y = 0; y < 64; ++y) {
            sum += std::abs(grey(x, y) - grey(x + 1, y));
        }
        return sum / 64.0;
    };
    const auto row_step = [&grey](int32_t y) {
        double sum = 0.0;
        for (int32_t x = 0; x < 64; ++x) {
            sum += std::abs(grey(x, y) - grey(x, y + 1));
        }
        return sum / 64.0;
    };
    double worst_column = 0.0;
    double worst_row = 0.0;
    for (int32_t i = 0; i < 63; ++i) {
        worst_column = std::max(worst_column, column_step(i));
        worst_row = std::max(worst_row, row_step(i));
    }
    EXPECT_LE(column_step(63), worst_column);
    EXPECT_LE(row_step(63), worst_row);
    // Column means vary (the turning shows) and row means vary (the streaming shows).
    double col_var = 0.0;
    double row_var = 0.0;
    std::vector<double> cols(64, 0.0);
    std::vector<double> rows(64, 0.0);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            cols[static_cast<size_t>(x)] += grey(x, y) / 64.0;
            rows[static_cast<size_t>(y)] += grey(x, y) / 64.0;
        }
    }
    double mean = 0.0;
    for (const double v : cols) {
        mean += v / 64.0;
    }
    for (int32_t i = 0; i < 64; ++i) {
        col_var += (cols[static_cast<size_t>(i)] - mean) * (cols[static_cast<size_t>(i)] - mean) / 64.0;
        row_var += (rows[static_cast<size_t>(i)] - mean) * (rows[static_cast<size_t>(i)] - mean) / 64.0;
    }
    EXPECT_GT(std::sqrt(col_var), 4.0);
    EXPECT_GT(std::sqrt(row_var), 4.0);
    release(p);
}

// Level in dBFS of a mean square value.
double db(double mean_square)
{
    return 10.0 * std::log10(mean_square);
}

TEST(make_data, music_decodes_long_enough_and_within_level)
{
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen((data_dir + "/vorelund_opera.ogg").c_str(), &vf), 0);
    const vorbis_info *info = ov_info(&vf, -1);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_GE(ov_time_total(&vf, -1), 275.0);

    double peak = 0.0;
    double sum = 0.0;
    int64_t count = 0;
    int64_t clipped = 0;
    int64_t frame = 0;
    // Mean squares of the logo intro (1-60 s) and of the tunnel groove (97-146 s).
    double intro = 0.0;
    double groove = 0.0;
    int bitstream = 0;
    float **pcm = nullptr;
    long n = 0;
    while ((n = ov_read_float(&vf, &pcm, 4096, &bitstream)) > 0) {
        for (long i = 0; i < n; ++i, ++frame) {
            const double second = static_cast<double>(frame) / 44100.0;
            for (int ch = 0; ch < 2; ++ch) {
                const double v = pcm[ch][i];
                peak = std::max(peak, std::abs(v));
                clipped += std::abs(v) >= 1.0 ? 1 : 0;
                sum += v * v;
                ++count;
                if (second >= 1.0 && second < 60.0) {
                    intro += v * v / (59.0 * 88200.0);
                } else if (second >= 97.0 && second < 146.0) {
                    groove += v * v / (49.0 * 88200.0);
                }
            }
        }
    }
    ov_clear(&vf);
    EXPECT_GE(static_cast<double>(frame) / 44100.0, 275.0);
    EXPECT_EQ(clipped, 0);
    EXPECT_LE(20.0 * std::log10(peak), -1.0);
    const double rms = db(sum / static_cast<double>(count));
    EXPECT_GE(rms, -20.0);
    EXPECT_LE(rms, -12.0);
    // The arrangement follows the timeline: a quiet intro under the logo, a full groove later.
    EXPECT_LT(db(intro), db(groove) - 4.0);
}

TEST(make_data, two_runs_write_identical_bytes)
{
    // A folder of this process's own: test runs of other build folders may run at the same time.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("make_data_determinism-" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    const std::filesystem::path first = base / "first";
    const std::filesystem::path second = base / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    for (const std::filesystem::path &dir : {first, second}) {
        const std::string command = std::string("\"") + MAKE_DATA_PROGRAM + "\" \"" + dir.string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    for (const char *name : all_files) {
        SCOPED_TRACE(name);
        const std::vector<char> a = read_bytes(first / name);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == read_bytes(second / name));
        EXPECT_TRUE(a == read_bytes(std::filesystem::path(data_dir) / name));
    }
    std::filesystem::remove_all(base);
}

} // namespace
