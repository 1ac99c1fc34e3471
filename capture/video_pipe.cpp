// The ffmpeg child: started with fork and execvp (no shell, so paths need no
// quoting), fed raw frames through a pipe on its standard input, and waited
// for at the end.
#include "video_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

pid_t child = -1;        // the running ffmpeg, -1 when none
int frame_pipe = -1;     // write end of ffmpeg's standard input, -1 when closed
size_t frame_bytes = 0;  // bytes of one raw frame

// Seconds with microsecond digits, as ffmpeg reads times.
std::string seconds_text(uint64_t us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    return text;
}

} // namespace

bool ffmpeg_available()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/ffmpeg";
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string video_frame_rate(uint64_t frame_us)
{
    if (frame_us > 0) {
        const uint64_t per_second = (1000000 + frame_us / 2) / frame_us;
        if (per_second > 0 && (1000000 + per_second / 2) / per_second == frame_us)
            return std::to_string(per_second) + "/1";
    }
    return "1000000/" + std::to_string(frame_us);
}

bool video_open(const video_settings& settings, std::string* error)
{
    frame_bytes = static_cast<size_t>(settings.width) * settings.height * 3;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", settings.width, settings.height);
    const std::string rate = video_frame_rate(settings.frame_us);

    // Input 0: the raw frames on standard input; input 1: the music, cut to the range.
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size,
                                  "-framerate", rate, "-i", "pipe:0"};
    const bool sound = !settings.music.empty();
    if (sound) {
        args.insert(args.end(), {"-ss", seconds_text(settings.from_us)});
        if (settings.length_us != 0)
            args.insert(args.end(), {"-t", seconds_text(settings.length_us)});
        args.insert(args.end(), {"-i", settings.music});
    }
    args.insert(args.end(), {"-map", "0:v:0"});
    if (sound)
        args.insert(args.end(), {"-map", "1:a:0"});
    if (settings.scale > 1)
        args.insert(args.end(), {"-vf", "scale=iw*" + std::to_string(settings.scale) + ":ih*" +
                                             std::to_string(settings.scale) + ":flags=neighbor"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"});
    if (sound)
        // The music is padded with silence so that the frames alone decide the length.
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-af", "apad", "-shortest"});
    args.insert(args.end(), {"-movflags", "+faststart", settings.path});

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("couldn't make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // A write to an ffmpeg that has stopped must fail, not end this program.
    std::signal(SIGPIPE, SIG_IGN);
    child = fork();
    if (child < 0) {
        *error = std::string("couldn't start ffmpeg: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        if (dup2(ends[0], STDIN_FILENO) < 0)
            _exit(126);
        std::signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ends[0]);
    frame_pipe = ends[1];
    // A larger pipe lets the encoder and this program work in bigger batches.
    fcntl(frame_pipe, F_SETPIPE_SZ, 1 << 20);
    return true;
}

bool video_write_frame(const uint8_t* rgb)
{
    if (frame_pipe < 0)
        return false;
    size_t done = 0;
    while (done < frame_bytes) {
        const ssize_t n = write(frame_pipe, rgb + done, frame_bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int video_close()
{
    if (frame_pipe >= 0) {
        close(frame_pipe);
        frame_pipe = -1;
    }
    if (child < 0)
        return 127;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
