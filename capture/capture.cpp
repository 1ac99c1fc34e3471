// vorelund2x-capture: the demo's own start-up and main loop on the virtual
// platform, run frame by frame on a clock that only the frames and pauses
// move, with every presented frame written out as PNG, contact sheet or video.
#include "capture_options.h"
#include "contact_sheet.h"
#include "frame_image.h"
#include "video_pipe.h"

#include "effects/scroller.h"
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exit statuses of the capture's own failures (the start-up's are 1 to 3).
constexpr int status_bad_options = 2;
constexpr int status_missing_data = 3;
constexpr int status_no_ffmpeg = 4;
constexpr int status_output_failed = 5;

// The file every data folder holds; its presence marks a folder as the data.
constexpr const char* data_marker = "_logo.bmp";
constexpr const char* music_file = "vorelund_opera.ogg";

// The demo ends in its first frame past second 268.
constexpr uint64_t demo_end_us = 269000000u;

capture_options options;              // the command line
std::vector<uint8_t> frame_rgb;       // the frame just presented, 8-bit RGB
SDL_Surface* held_screen = nullptr;   // copy of the frame on screen until the next one, for the video
bool held_valid = false;              // whether held_screen holds a frame yet
std::vector<uint8_t> held_rgb;        // held_screen as 8-bit RGB, made when first sent
bool held_converted = false;          // whether held_rgb shows the held frame
uint64_t next_png_us = 0;             // earliest virtual time of the next PNG frame
uint64_t next_video_us = 0;           // virtual time of the next video frame
uint64_t video_frames = 0;            // video frames sent to ffmpeg
uint32_t png_frames = 0;              // PNG frames written
bool video_broken = false;            // ffmpeg stopped taking frames

// Progress line: wall-clock start, time of the last update, and the last
// virtual time the run needs.
std::chrono::steady_clock::time_point run_started;
std::chrono::steady_clock::time_point last_report;
uint64_t needed_until_us = 0;
bool progress_on_tty = false;

[[noreturn]] void fail(int status, const std::string& message)
{
    std::fprintf(stderr, "vorelund2x-capture: %s\n", message.c_str());
    std::exit(status);
}

// Makes an output folder and those above it.
void make_folder(const fs::path& folder)
{
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed)
        fail(status_output_failed, "couldn't make the folder " + folder.string() + ": " + failed.message());
}

// The data folder: the one given, else the current folder when it holds the
// data, else the installed data folder when it does, else the current one
// (where start-up then reports what is missing).
fs::path data_folder()
{
    if (!options.data_dir.empty())
        return fs::absolute(options.data_dir);
    std::error_code ignored;
    const fs::path here = fs::current_path();
    if (fs::exists(here / data_marker, ignored))
        return here;
    const fs::path installed = VORELUND_INSTALLED_DATA_DIR;
    if (fs::exists(installed / data_marker, ignored))
        return installed;
    return here;
}

// The last virtual time any output needs a frame of.
uint64_t last_needed_time()
{
    uint64_t last = 0;
    if (!options.frames_dir.empty() || !options.video.empty())
        last = options.to_us;
    for (const sheet_cell& cell : sheet_cells)
        if (cell.time_us > last)
            last = cell.time_us;
    return last;
}

// File name of the PNG frame whose scene clock started at time_us.
std::string frame_file_name(uint64_t time_us)
{
    char name[48];
    std::snprintf(name, sizeof name, "frame-%04llu.%06llu.png",
                  static_cast<unsigned long long>(time_us / 1000000),
                  static_cast<unsigned long long>(time_us % 1000000));
    return name;
}

// Sends the held frame for every video frame time before until_us that lies
// in the range: the video shows, at each of its times, the frame that was on
// screen then, so pauses stretch frames and the music stays in step.
void send_held_frames(uint64_t until_us)
{
    if (!held_valid || video_broken)
        return;
    while (next_video_us < until_us && next_video_us <= options.to_us) {
        if (!held_converted) {
            surface_to_rgb(held_screen, &held_rgb);
            held_converted = true;
        }
        if (!video_write_frame(held_rgb.data())) {
            video_broken = true;
            return;
        }
        ++video_frames;
        next_video_us += options.frame_us;
    }
}

// Copies the screen into held_screen: raw rows are cheaper to keep than to
// convert, and most frames before the range are never sent.
void hold_screen()
{
    if (held_screen == nullptr)
        held_screen = SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE);
    if (held_screen == nullptr)
        fail(status_output_failed, std::string("out of memory: ") + SDL_GetError());
    const bool locked = SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) == 0;
    const size_t row_bytes = static_cast<size_t>(screen->w) * screen->format->BytesPerPixel;
    for (int32_t y = 0; y < screen->h; ++y)
        std::memcpy(static_cast<uint8_t*>(held_screen->pixels) + y * held_screen->pitch,
                    static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch, row_bytes);
    if (locked)
        SDL_UnlockSurface(screen);
    held_valid = true;
    held_converted = false;
}

// Hands the frame just presented, whose clock was read at start_us, to every output.
void take_frame(uint64_t start_us)
{
    // The screen is converted only for frames that some output takes.
    const bool in_range = start_us >= options.from_us && start_us <= options.to_us;
    const bool png_wanted = !options.frames_dir.empty() && in_range && start_us >= next_png_us;
    bool sheet_wanted = false;
    for (const sheet_cell& cell : sheet_cells)
        sheet_wanted = sheet_wanted || (!cell.filled && start_us >= cell.time_us);
    if (!options.video.empty()) {
        send_held_frames(start_us);
        hold_screen();
    }
    if (!png_wanted && !sheet_wanted)
        return;
    surface_to_rgb(screen, &frame_rgb);

    if (png_wanted) {
        std::string error;
        const std::string path = (fs::path(options.frames_dir) / frame_file_name(start_us)).string();
        if (!write_png(path, frame_rgb.data(), screen->w, screen->h, &error))
            fail(status_output_failed, error);
        ++png_frames;
        if (options.step_us == 0)
            next_png_us = start_us + 1;
        else
            next_png_us = options.from_us +
                          ((start_us - options.from_us) / options.step_us + 1) * options.step_us;
    }

    for (size_t i = 0; i < sheet_cells.size(); ++i)
        if (!sheet_cells[i].filled && start_us >= sheet_cells[i].time_us)
            sheet_put_frame(i, frame_rgb.data(), scene_clock);
}

// Updates the progress line at most four times a second, and always at the end.
void report_progress(uint64_t frames, bool done)
{
    if (options.quiet)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto since_report = std::chrono::duration<double>(now - last_report).count();
    if (!done && since_report < (progress_on_tty ? 0.25 : 5.0))
        return;
    last_report = now;
    const double elapsed = std::chrono::duration<double>(now - run_started).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(frames) / elapsed : 0.0;
    const char* end = progress_on_tty ? "\r" : "\n";
    if (done) {
        std::fprintf(stderr, "%s%llu frames in %.1f s, %.0f frames/s%s\n",
                     progress_on_tty ? "\r" : "", static_cast<unsigned long long>(frames), elapsed,
                     rate, progress_on_tty ? "                  " : "");
        return;
    }
    // The total is the frames so far plus those the rest of the needed time
    // would take without pauses: an estimate that closes in as the run goes.
    const uint64_t now_us = virtual_time_us;
    const uint64_t left_us = needed_until_us > now_us ? needed_until_us - now_us : 0;
    const uint64_t total = frames + left_us / options.frame_us + 1;
    const double share = needed_until_us > 0 ? static_cast<double>(now_us) / needed_until_us : 1.0;
    const double left_s = share > 0.0 ? elapsed * (1.0 - share) / share : 0.0;
    std::fprintf(stderr, "%sframe %llu of ~%llu, %.0f frames/s, %.0f s left   %s",
                 progress_on_tty ? "\r" : "", static_cast<unsigned long long>(frames),
                 static_cast<unsigned long long>(total), rate, left_s, end);
}

} // namespace

int main(int argc, char** argv)
{
    // Options.
    std::string error;
    if (!parse_capture_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vorelund2x-capture: %s\n"
                             "Usage: vorelund2x-capture [options]; --help lists them\n",
                     error.c_str());
        return status_bad_options;
    }
    if (options.help) {
        print_capture_usage(stdout);
        return 0;
    }
    if (options.credits) {
        for (const credits_line& line : credits_lines)
            std::printf("%s\n", line.text);
        return 0;
    }

    // Outputs: absolute paths, since start-up runs inside the data folder,
    // in folders made now rather than after a long run.
    if (!options.frames_dir.empty()) {
        options.frames_dir = fs::absolute(options.frames_dir).string();
        make_folder(options.frames_dir);
    }
    if (!options.contact_sheet.empty()) {
        options.contact_sheet = fs::absolute(options.contact_sheet).string();
        make_folder(fs::path(options.contact_sheet).parent_path());
    }
    if (!options.video.empty()) {
        options.video = fs::absolute(options.video).string();
        if (!ffmpeg_available())
            fail(status_no_ffmpeg, "the video needs the program ffmpeg, which was not found; "
                                   "install the Debian package \"ffmpeg\" (apt-get install ffmpeg)");
        make_folder(fs::path(options.video).parent_path());
    }

    // A headless, silent, repeatable run: the dummy drivers whatever the
    // environment says, the virtual clock's frame time and a fixed seed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path data = data_folder();
    if (chdir(data.c_str()) != 0)
        fail(status_missing_data,
             "couldn't open the data folder " + data.string() + ": " + std::strerror(errno));
    virtual_frame_us = options.frame_us;
    virtual_seed = options.seed;

    // The demo's own start-up: it reports missing data and ends with status 3 itself.
    demo_startup();
    // SDL turns Ctrl-C into a quit event that only a real event loop would
    // see; let it end the capture instead.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (!options.contact_sheet.empty())
        sheet_begin();
    if (!options.video.empty()) {
        video_settings video{};
        video.path = options.video;
        std::error_code ignored;
        if (fs::exists(data / music_file, ignored))
            video.music = (data / music_file).string();
        else
            std::fprintf(stderr, "vorelund2x-capture: %s not found; the video is silent\n", music_file);
        video.width = screen->w;
        video.height = screen->h;
        video.frame_us = options.frame_us;
        video.from_us = options.from_us;
        video.length_us = options.to_us == range_open_end ? 0 : options.to_us - options.from_us;
        video.scale = options.video_scale;
        if (!video_open(video, &error))
            fail(status_output_failed, error);
    }
    next_png_us = options.from_us;
    next_video_us = options.from_us;
    needed_until_us = last_needed_time();
    if (needed_until_us == range_open_end)
        needed_until_us = demo_end_us;
    progress_on_tty = isatty(STDERR_FILENO) != 0;
    run_started = std::chrono::steady_clock::now();
    last_report = run_started;

    // The main loop, one frame at a time, so that every presented frame can
    // be taken; frames before the range still run, since every scene's state
    // depends on all the frames before.
    const uint64_t stop_after = last_needed_time();
    uint64_t frames = 0;
    for (;;) {
        const uint64_t start_us = virtual_time_us;
        run_frame();
        ++frames;
        take_frame(start_us);
        report_progress(frames, false);
        if (quit_flag != 0 || start_us > stop_after || video_broken)
            break;
    }
    // The last frame stays on screen until the loop ended.
    if (!options.video.empty())
        send_held_frames(virtual_time_us);
    report_progress(frames, true);
    if (!options.frames_dir.empty() && png_frames == 0)
        std::fprintf(stderr, "vorelund2x-capture: no frame of the demo lies in the range\n");

    // Finish the outputs.
    int status = 0;
    if (!options.video.empty()) {
        const int ffmpeg_status = video_close();
        if (ffmpeg_status == 127)
            fail(status_no_ffmpeg, "ffmpeg could not be started; install the Debian package "
                                   "\"ffmpeg\" (apt-get install ffmpeg)");
        if (video_frames == 0) {
            std::fprintf(stderr, "vorelund2x-capture: no frame of the demo lies in the range\n");
            status = status_output_failed;
        } else if (ffmpeg_status != 0 || video_broken) {
            std::fprintf(stderr, "vorelund2x-capture: ffmpeg failed (status %d) writing %s\n",
                         ffmpeg_status, options.video.c_str());
            status = status_output_failed;
        }
    }
    if (!options.contact_sheet.empty() && !sheet_write(options.contact_sheet, &error))
        fail(status_output_failed, error);
    return status;
}
