// The capture program as users run it: its options and failures, repeatable
// PNG output, frames that match the scenes drawn here at the same virtual
// time, the end of the demo, and a short video with sound.
#include "effects/scroller.h"
#include "effects/tunnel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string capture_program()
{
    return test_bin_dir() + "/vorelund2x-capture";
}

// Runs the capture with the generated data and the given options.
run_result capture(std::vector<std::string> options, int timeout_s = 300)
{
    options.insert(options.begin(), {capture_program(), "--data", test_data_dir()});
    return test_run(options, test_temp_dir(), {}, timeout_s);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The PNG files of a folder, by name.
std::vector<fs::path> png_files(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Virtual time in microseconds from a frame's name, frame-SSSS.UUUUUU.png.
uint64_t frame_time_us(const fs::path& file)
{
    const std::string name = file.filename().string();
    return std::stoull(name.substr(6, 4)) * 1000000u + std::stoull(name.substr(11, 6));
}

// A PNG read as 8-bit RGB rows.
struct rgb_picture {
    uint32_t w = 0;
    uint32_t h = 0;
    std::vector<uint8_t> rgb;
};

rgb_picture read_png(const fs::path& path)
{
    rgb_picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.w = image.width;
    picture.h = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
        ADD_FAILURE() << path << ": " << image.message;
    return picture;
}

// The number of pixels where the screen, widened from 5-6-5 by repeating the
// top bits of each channel, differs from the picture.
int screen_differences(const rgb_picture& picture)
{
    if (picture.w != 320 || picture.h != 240)
        return 320 * 240;
    int differences = 0;
    const SDL_PixelFormat* f = screen->format;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = *(static_cast<const uint16_t*>(screen->pixels) + y * screen->pitch / 2 + x);
            const uint32_t r = (p & f->Rmask) >> f->Rshift;
            const uint32_t g = (p & f->Gmask) >> f->Gshift;
            const uint32_t b = (p & f->Bmask) >> f->Bshift;
            const uint8_t* q = &picture.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
            if (q[0] != ((r << 3) | (r >> 2)) || q[1] != ((g << 2) | (g >> 4)) ||
                q[2] != ((b << 3) | (b >> 2)))
                ++differences;
        }
    return differences;
}

// Full path of a program on the search path; empty when there is none.
std::string find_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return "";
}

TEST(capture_options, bad_options_give_the_usage_and_status_2)
{
    const std::string out = test_temp_dir();
    const std::vector<std::vector<std::string>> cases{
        {},                                              // nothing to write
        {"--frames", out, "--bogus"},                    // unknown option
        {"--frames"},                                    // missing value
        {"--frames", out, "--from", "ten"},              // not a number
        {"--frames", out, "--from", "-1"},               // negative time
        {"--frames", out, "--from", "20", "--to", "10"}, // range ends before it starts
        {"--frames", out, "--frame-ms", "0"},            // no frame time
        {"--frames", out, "--seed", "4294967296"},       // seed out of range
        {"--video", out + "/v.mp4", "--video-scale", "9"},
        {"--quiet=yes", "--frames", out},                // a switch with a value
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> argv{capture_program()};
        argv.insert(argv.end(), c.begin(), c.end());
        const run_result r = test_run(argv, out, {});
        std::string shown;
        for (const std::string& a : c)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_NE(r.errors.find("Usage: vorelund2x-capture"), std::string::npos) << shown << r.errors;
        EXPECT_EQ(r.output, "") << shown;
    }
    EXPECT_TRUE(png_files(out).empty());
}

TEST(capture_options, help_lists_every_option)
{
    const run_result r = test_run({capture_program(), "--help"}, test_temp_dir(), {});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--frames", "--contact-sheet", "--video", "--from", "--to", "--step",
                               "--frame-ms", "--seed", "--data", "--quiet", "--video-scale", "--credits",
                               "--help"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(capture_options, credits_prints_the_lines_of_the_credits_screen_without_data)
{
    const run_result r = test_run({capture_program(), "--credits"}, test_temp_dir(), {});
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string lines;
    for (const credits_line& line : credits_lines)
        lines += std::string(line.text) + "\n";
    EXPECT_EQ(r.output, lines);
    EXPECT_EQ(r.errors, "");
}

TEST(capture_failures, missing_data_gives_the_demos_message_and_status_3)
{
    const std::string empty = test_temp_dir();
    const std::string out = test_temp_dir();
    run_result r = test_run({capture_program(), "--data", empty, "--frames", out}, out, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.errors.rfind("Couldn't load _logo.bmp: ", 0), 0u) << r.errors;

    r = test_run({capture_program(), "--data", empty + "/absent", "--frames", out}, out, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.errors.find(empty + "/absent"), std::string::npos) << r.errors;
}

TEST(capture_failures, a_missing_ffmpeg_names_the_package_and_gives_status_4)
{
    const std::string out = test_temp_dir();
    const run_result r = test_run({capture_program(), "--data", test_data_dir(), "--video",
                                   out + "/demo.mp4"},
                                  out, {"PATH=" + test_temp_dir()});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.errors.find("Debian package \"ffmpeg\""), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(out + "/demo.mp4"));
}

TEST(capture_output, the_same_options_give_byte_identical_pngs)
{
    // Stars, slide-in, tunnel and bars: the random draws and the per-frame state.
    const std::string first = test_temp_dir();
    const std::string second = test_temp_dir();
    const std::vector<std::string> range{"--from", "62", "--to", "160.5", "--step", "7",
                                         "--frame-ms", "40", "--seed", "7"};
    std::vector<std::string> a{"--frames", first, "--contact-sheet", first + "/sheet.png"};
    std::vector<std::string> b{"--frames", second, "--contact-sheet", second + "/sheet.png", "--quiet"};
    a.insert(a.end(), range.begin(), range.end());
    b.insert(b.end(), range.begin(), range.end());
    const run_result ra = capture(a);
    const run_result rb = capture(b);
    ASSERT_EQ(ra.status, 0) << ra.errors;
    ASSERT_EQ(rb.status, 0) << rb.errors;
    // The progress ends with a summary line; --quiet keeps standard error empty.
    EXPECT_NE(ra.errors.find(" frames/s\n"), std::string::npos) << ra.errors;
    EXPECT_EQ(rb.errors, "");

    const std::vector<fs::path> files = png_files(first);
    ASSERT_EQ(files.size(), 15u + 1u); // one every 7 s from 62 to 160, and the sheet
    ASSERT_EQ(png_files(second).size(), files.size());
    for (const fs::path& file : files)
        EXPECT_EQ(read_file(file), read_file(fs::path(second) / file.filename())) << file;

    // Another seed changes the bars.
    const std::string other = test_temp_dir();
    const run_result rc = capture({"--frames", other, "--from", "153", "--to", "153.039",
                                   "--frame-ms", "40", "--seed", "8", "--quiet"});
    ASSERT_EQ(rc.status, 0) << rc.errors;
    const std::vector<fs::path> bars = png_files(other);
    ASSERT_EQ(bars.size(), 1u);
    const fs::path same_time = fs::path(first) / bars[0].filename();
    ASSERT_TRUE(fs::exists(same_time)) << same_time;
    EXPECT_NE(read_file(bars[0]), read_file(same_time));
}

TEST(capture_output, a_tunnel_frame_equals_the_fixed_tunnel_at_its_virtual_time)
{
    const std::string out = test_temp_dir();
    const run_result r = capture({"--frames", out, "--from", "131.3", "--to", "131.4",
                                  "--frame-ms", "30", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<fs::path> files = png_files(out);
    ASSERT_FALSE(files.empty());
    const uint64_t time_us = frame_time_us(files[0]);
    ASSERT_GE(time_us, 131300000u);
    ASSERT_LE(time_us, 131400000u);

    test_start_demo();
    virtual_time_us = time_us;
    clear_surface(screen, 0, 0, 0);
    draw_tunnel(tunnel_canvas);
    blit_to_screen(tunnel_canvas, 0, 0);
    EXPECT_EQ(screen_differences(read_png(files[0])), 0) << files[0];

    // A tenth of a second later the tunnel has moved on.
    virtual_time_us = time_us + 100000u;
    draw_tunnel(tunnel_canvas);
    blit_to_screen(tunnel_canvas, 0, 0);
    EXPECT_GT(screen_differences(read_png(files[0])), 0);
}

TEST(capture_output, a_range_past_the_end_ends_with_the_credits_frame)
{
    const std::string out = test_temp_dir();
    const run_result r = capture({"--frames", out, "--from", "268.5", "--to", "300",
                                  "--frame-ms", "100", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<fs::path> files = png_files(out);
    ASSERT_FALSE(files.empty());
    // The demo ends in the first frame past second 268.
    const uint64_t last_us = frame_time_us(files.back());
    EXPECT_GE(last_us, 269000000u);
    EXPECT_LT(last_us, 269100000u);
    EXPECT_LT(frame_time_us(files[files.size() - 2]), 269000000u);

    test_start_demo();
    clear_surface(screen, 0, 0, 0);
    draw_credits();
    EXPECT_EQ(screen_differences(read_png(files.back())), 0) << files.back();
}

TEST(capture_output, a_short_video_has_h264_frames_for_the_range_and_aac_sound)
{
    const std::string ffprobe = find_program("ffprobe");
    if (find_program("ffmpeg").empty() || ffprobe.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct video_case {
        std::vector<std::string> options;
        const char* video_stream; // codec, size, frame rate, frames
    };
    const std::array<video_case, 2> cases{{
        // Frames at 120.00, 120.05, ... 122.00 s: 41 of them, then the music.
        {{"--from", "120", "--to", "122", "--frame-ms", "50"}, "h264,320,240,20/1,41\n"},
        // The default frame length, 16.667 ms, is stored as exactly 60
        // frames a second: frames at 120 s and every 16.667 ms up to 120.5 s.
        {{"--from", "120", "--to", "120.5"}, "h264,320,240,60/1,30\n"},
    }};
    for (const video_case& c : cases) {
        const std::string out = test_temp_dir();
        const std::string video = out + "/demo.mp4";
        std::vector<std::string> options{"--video", video, "--quiet"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const run_result r = capture(options);
        ASSERT_EQ(r.status, 0) << r.errors;

        const run_result probe = test_run({ffprobe, "-v", "error", "-count_frames", "-show_entries",
                                           "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                           "-of", "csv=p=0", video},
                                          out, {});
        ASSERT_EQ(probe.status, 0) << probe.errors;
        EXPECT_NE(probe.output.find(c.video_stream), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("aac,"), std::string::npos) << probe.output;
    }
}

} // namespace
