// The programs as users run them: start-up failures with their messages and
// exit statuses, bad or missing data, and whole runs on the virtual clock.
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> headless{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::string demo_program()
{
    return test_bin_dir() + "/vorelund2x";
}

std::string virtual_program()
{
    return test_bin_dir() + "/vorelund2x-virtual";
}

// A data folder with every generated file.
std::string full_data_folder()
{
    const std::string folder = test_temp_dir();
    test_copy_data(folder);
    return folder;
}

// Writes a w x h 24-bit BMP picture.
void write_picture(const std::string& path, int w, int h)
{
    SDL_Surface* s = test_make_surface(w, h, 24);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0x336699);
    ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
}

TEST(program, an_unknown_video_driver_fails_with_status_1)
{
    const run_result r = test_run({demo_program()}, full_data_folder(),
                                  {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "Couldn't initialize SDL: No available video device\n");
    EXPECT_EQ(r.output, "");
}

TEST(program, each_missing_picture_or_font_sheet_ends_start_up_with_status_3)
{
    for (const char* name : {"_logo.bmp", "2x.bmp", "a.bmp", "bg.bmp", "tex.bmp", "zavo_logo.bmp",
                             "font2.bmp", "font.bmp"}) {
        const std::string folder = full_data_folder();
        fs::remove(fs::path(folder) / name);
        const run_result r = test_run({demo_program()}, folder, headless);
        EXPECT_EQ(r.status, 3) << name;
        EXPECT_EQ(r.errors.rfind(std::string("Couldn't load ") + name + ": ", 0), 0u)
            << name << ": " << r.errors;
    }
}

TEST(program, pictures_smaller_than_their_users_need_end_start_up_with_status_3)
{
    struct small_case {
        const char* name;
        int w;
        int h;
        const char* reason;
    };
    const std::array<small_case, 4> cases{{
        {"a.bmp", 319, 240, "picture is 319x240, needs at least 320x240"},
        {"bg.bmp", 320, 239, "picture is 320x239, needs at least 320x240"},
        {"tex.bmp", 63, 64, "picture is 63x64, needs at least 64x64"},
        {"tex.bmp", 64, 63, "picture is 64x63, needs at least 64x64"},
    }};
    for (const small_case& c : cases) {
        const std::string folder = full_data_folder();
        write_picture(folder + "/" + c.name, c.w, c.h);
        const run_result r = test_run({demo_program()}, folder, headless);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.errors, std::string("Couldn't load ") + c.name + ": " + c.reason + "\n");
    }
}

// Writes raw bytes to a file.
void write_bytes(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The bytes of a BMP file with a Windows header that claims w x h at the
// given depth and compression, followed by pixel_bytes bytes of pixel data.
std::string bmp_bytes(int32_t w, int32_t h, size_t pixel_bytes, uint16_t bits = 24, uint32_t compression = 0)
{
    std::string b(54, '\0');
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(54 + pixel_bytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    b[29] = static_cast<char>(bits >> 8);
    put32(30, compression);
    return b + std::string(pixel_bytes, '\x40');
}

// The same header with its info-header size replaced.
std::string with_info_size(std::string bytes, uint8_t size)
{
    bytes[14] = static_cast<char>(size);
    return bytes;
}

// The bytes of a BMP file with the 12-byte core header (16-bit sizes) that
// claims w x h at 24 bits per pixel, with no pixel data.
std::string core_bmp_bytes(uint16_t w, uint16_t h)
{
    std::string b(26, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 26;
    b[14] = 12;
    b[18] = static_cast<char>(w);
    b[19] = static_cast<char>(w >> 8);
    b[20] = static_cast<char>(h);
    b[21] = static_cast<char>(h >> 8);
    b[22] = 1;
    b[24] = 24;
    return b;
}

// A font sheet w x 20 whose marker row holds `runs` single-pixel marker runs
// two columns apart.
void write_font_sheet(const std::string& path, int w, int runs)
{
    SDL_Surface* s = test_make_surface(w, 20, 24);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0x102030);
    for (int k = 0; k < runs; ++k) {
        SDL_Rect marker{static_cast<Sint16>(2 * k), 0, 1, 1};
        SDL_FillRect(s, &marker, SDL_MapRGB(s->format, 255, 0, 255));
    }
    ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
}

TEST(program, bad_data_files_end_start_up_with_their_reason_and_status_3)
{
    struct bad_case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<bad_case> cases{
        {"_logo.bmp", "", "Error reading from datastream"},
        {"bg.bmp", bmp_bytes(320, 240, 1000), "Error reading from datastream"},
        {"tex.bmp", "GIF89a not a picture of ours, just some text instead", "File is not a Windows BMP file"},
        {"a.bmp", bmp_bytes(100000, 100000, 64), "picture claims 100000x100000 pixels, more than 4096x4096"},
        {"zavo_logo.bmp", bmp_bytes(4097, 2, 64), "picture claims 4097x2 pixels, more than 4096x4096"},
        {"2x.bmp", bmp_bytes(-5, 10, 64), "BMP file with bad dimensions (-5x10)"},
        // A 60-byte picture that crashed SDL's conversion: an info-header size
        // of 0, which SDL reads as a Windows header all the same.
        {"font.bmp", test_file_bytes(std::string(VORELUND_SOURCE_DIR)
                                     + "/fuzz/regressions/fuzz_load_picture/info-size-0-huge-depth.bmp"),
         "picture claims 13824x12032 pixels, more than 4096x4096"},
        {"tex.bmp", with_info_size(bmp_bytes(5000, 64, 64), 0),
         "picture claims 5000x64 pixels, more than 4096x4096"},
        {"bg.bmp", with_info_size(bmp_bytes(320, 240, 64, 15361), 39), "picture claims 15361 bits per pixel"},
        {"a.bmp", bmp_bytes(320, 240, 64, 15), "picture claims 15 bits per pixel"},
        {"zavo_logo.bmp", bmp_bytes(8, 8, 64, 8, 1), "picture claims compression 1, not read here"},
        {"font2.bmp", bmp_bytes(0, 8, 64), "picture claims 0x8 pixels, none on one side"},
        {"bg.bmp", bmp_bytes(320, -4097, 64), "picture claims 320x-4097 pixels, more than 4096x4096"},
        // The core header's sizes are unsigned 16-bit numbers.
        {"_logo.bmp", core_bmp_bytes(65535, 65535), "picture claims 65535x65535 pixels, more than 4096x4096"},
        {"zavo_logo.bmp", bmp_bytes(8, 8, 0).substr(0, 40), "picture header cut short: 40 of 54 bytes"},
    };
    for (const bad_case& c : cases) {
        const std::string folder = full_data_folder();
        write_bytes(folder + "/" + c.name, c.bytes);
        const run_result r = test_run({demo_program()}, folder, headless);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.errors, std::string("Couldn't load ") + c.name + ": " + c.reason + "\n");
    }
}

TEST(program, font_sheets_without_glyphs_for_the_demos_text_end_start_up_with_status_3)
{
    struct sheet_case {
        const char* name;
        int width;
        int runs;
    };
    // No marker runs at all; and 50 runs, glyphs only up to code 81.
    for (const sheet_case c : {sheet_case{"font2.bmp", 200, 0}, sheet_case{"font.bmp", 200, 50}}) {
        const std::string folder = full_data_folder();
        write_font_sheet(folder + "/" + c.name, c.width, c.runs);
        const run_result r = test_run({demo_program()}, folder, headless);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.errors.rfind(std::string("Couldn't load ") + c.name + ": ", 0), 0u)
            << c.name << ": " << r.errors;
    }
}

TEST(program, a_font_sheet_needs_exactly_the_glyphs_of_its_texts)
{
    // Glyphs run from "!" upwards; the credits lines go up to "w", the scroll
    // text up to "y". Sheets that end there start up; one glyph less does not.
    struct sheet_case {
        const char* name;
        int runs; // glyphs + 1
        int status;
        const char* errors;
    };
    const std::array<sheet_case, 4> cases{{
        {"font.bmp", 'w' - 33 + 2, 0, ""},
        {"font.bmp", 'w' - 33 + 1, 3, "Couldn't load font.bmp: font sheet lacks a glyph for \"w\"\n"},
        {"font2.bmp", 'y' - 33 + 2, 0, ""},
        {"font2.bmp", 'y' - 33 + 1, 3, "Couldn't load font2.bmp: font sheet lacks a glyph for \"y\"\n"},
    }};
    for (const sheet_case& c : cases) {
        const std::string folder = full_data_folder();
        write_font_sheet(folder + "/" + c.name, 2 * c.runs + 1, c.runs);
        const run_result r = test_run({virtual_program(), "--until", "1"}, folder, headless);
        EXPECT_EQ(r.status, c.status) << c.name << " " << c.runs;
        EXPECT_EQ(r.errors, c.errors) << c.name << " " << c.runs;
    }
}

TEST(program, without_an_audio_device_it_warns_and_runs_the_whole_timeline)
{
    const run_result r = test_run({virtual_program(), "--frame-ms", "50"}, full_data_folder(),
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=nonexistent"}, 600);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "Warning: Audio could not be setup for 11025 Hz 16-bit stereo.\n"
                        "Reason: No available audio device\n");
    // The run ends in the first frame past second 268, then asks for the launcher.
    EXPECT_NE(r.output.find("clock 269 hand-overs 1"), std::string::npos) << r.output;
}

TEST(program, without_usable_music_the_demo_runs_silently_to_its_end)
{
    for (const bool corrupt : {false, true}) {
        const std::string folder = full_data_folder();
        if (corrupt)
            write_bytes(folder + "/vorelund_opera.ogg", "OggS and then nothing that decodes");
        else
            fs::remove(fs::path(folder) / "vorelund_opera.ogg");
        const run_result r = test_run({virtual_program(), "--frame-ms", "50"}, folder, headless, 600);
        EXPECT_EQ(r.status, 0) << corrupt;
        EXPECT_EQ(r.errors, "") << corrupt;
        EXPECT_NE(r.output.find("clock 269 hand-overs 1"), std::string::npos) << r.output;
    }
}

} // namespace
