// The programs as users run them: start-up failures with their messages and
// exit statuses, bad or missing data, and whole runs on the virtual clock.
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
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
        const run_result r = test_run({demo_program()}, folder, headless, 60);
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
        const run_result r = test_run({demo_program()}, folder, headless, 60);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.errors, std::string("Couldn't load ") + c.name + ": " + c.reason + "\n");
    }
}

TEST(program, without_an_audio_device_it_warns_and_runs_the_whole_timeline)
{
    const run_result r = test_run({virtual_program()}, full_data_folder(),
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=nonexistent"}, 600);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "Warning: Audio could not be setup for 11025 Hz 16-bit stereo.\n"
                        "Reason: No available audio device\n");
    // The run ends in the first frame past second 268, then asks for the launcher.
    EXPECT_NE(r.output.find("clock 269 hand-overs 1"), std::string::npos) << r.output;
}

TEST(program, without_its_music_the_demo_runs_silently_to_its_end)
{
    const std::string folder = full_data_folder();
    fs::remove(fs::path(folder) / "vorelund_opera.ogg");
    const run_result r = test_run({virtual_program()}, folder, headless, 600);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.output.find("clock 269 hand-overs 1"), std::string::npos) << r.output;
}

} // namespace
