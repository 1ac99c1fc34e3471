// Parsing of the capture program's command line: "--name value" or
// "--name=value", numbers checked in full, and the usage text.
#include "capture_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Longest range, in seconds, a time option accepts (far past the demo's end).
constexpr double max_seconds = 100000.0;

// Reads a decimal number of the whole text into *value.
bool read_number(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (!(first >= '0' && first <= '9') && first != '.')
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Reads a time in seconds, 0 to max_seconds, as whole microseconds.
bool read_seconds(const std::string& text, uint64_t* us)
{
    double seconds = 0.0;
    if (!read_number(text, &seconds) || seconds < 0.0 || seconds > max_seconds)
        return false;
    *us = static_cast<uint64_t>(std::llround(seconds * 1e6));
    return true;
}

// Reads a whole decimal number from lo to hi.
bool read_whole(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* value)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        const unsigned char digit = static_cast<unsigned char>(c);
        if (digit < '0' || digit > '9')
            return false;
        v = v * 10 + (digit - '0');
    }
    if (v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

} // namespace

bool parse_capture_options(int argc, char** argv, capture_options* options, std::string* error)
{
    *options = capture_options{};
    options->to_us = range_open_end;
    options->frame_us = 16667;
    options->seed = 1;
    options->video_scale = 1;

    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool has_value = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            has_value = true;
        }

        // Switches without a value.
        if (name == "--help" || name == "-h" || name == "--quiet" || name == "-q" ||
            name == "--credits") {
            if (has_value) {
                *error = "option " + name + " takes no value";
                return false;
            }
            if (name == "--help" || name == "-h")
                options->help = true;
            else if (name == "--credits")
                options->credits = true;
            else
                options->quiet = true;
            continue;
        }

        // Everything else takes a value, joined by "=" or as the next word.
        const bool known = name == "--data" || name == "--frames" || name == "--contact-sheet" ||
                           name == "--video" || name == "--from" || name == "--to" ||
                           name == "--step" || name == "--frame-ms" || name == "--seed" ||
                           name == "--video-scale";
        if (!known) {
            *error = "unknown option " + name;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }

        const std::string bad = "bad value \"" + value + "\" for " + name;
        if (name == "--data" || name == "--frames" || name == "--contact-sheet" || name == "--video") {
            if (value.empty()) {
                *error = "option " + name + " needs a non-empty path";
                return false;
            }
            if (name == "--data")
                options->data_dir = value;
            else if (name == "--frames")
                options->frames_dir = value;
            else if (name == "--contact-sheet")
                options->contact_sheet = value;
            else
                options->video = value;
        } else if (name == "--from" || name == "--to" || name == "--step") {
            uint64_t us = 0;
            if (!read_seconds(value, &us)) {
                *error = bad + " (seconds from 0 to 100000)";
                return false;
            }
            if (name == "--from")
                options->from_us = us;
            else if (name == "--to")
                options->to_us = us;
            else
                options->step_us = us;
        } else if (name == "--frame-ms") {
            double ms = 0.0;
            if (!read_number(value, &ms) || ms < 0.001 || ms > 10000.0) {
                *error = bad + " (milliseconds from 0.001 to 10000)";
                return false;
            }
            options->frame_us = static_cast<uint64_t>(std::llround(ms * 1000.0));
        } else if (name == "--seed") {
            uint64_t seed = 0;
            if (!read_whole(value, 0, UINT32_MAX, &seed)) {
                *error = bad + " (a whole number from 0 to 4294967295)";
                return false;
            }
            options->seed = static_cast<unsigned>(seed);
        } else {
            uint64_t scale = 0;
            if (!read_whole(value, 1, 8, &scale)) {
                *error = bad + " (a whole number from 1 to 8)";
                return false;
            }
            options->video_scale = static_cast<int32_t>(scale);
        }
    }

    if (options->help || options->credits)
        return true;
    if (options->frames_dir.empty() && options->contact_sheet.empty() && options->video.empty()) {
        *error = "nothing to write: give --frames, --contact-sheet or --video";
        return false;
    }
    if (options->to_us != range_open_end && options->to_us < options->from_us) {
        *error = "the range ends (--to) before it starts (--from)";
        return false;
    }
    return true;
}

void print_capture_usage(std::FILE* out)
{
    std::fputs(
        "Usage: vorelund2x-capture [options]\n"
        "Runs vorelund 2X on a virtual clock, frame by frame and without a screen or\n"
        "sound device, and writes PNG frames, a contact sheet or an MP4 video.\n"
        "\n"
        "Outputs (at least one):\n"
        "  --frames DIR          write the frames of the range as PNG files into DIR,\n"
        "                        named frame-SSSS.UUUUUU.png by their virtual time\n"
        "  --contact-sheet FILE  write one PNG with a frame from the middle of every\n"
        "                        window of the timeline, labelled with its second\n"
        "  --video FILE          write the range as an H.264 MP4 with the music (AAC);\n"
        "                        needs the ffmpeg program\n"
        "\n"
        "Range and timing:\n"
        "  --from SECONDS        first virtual time to write (default 0)\n"
        "  --to SECONDS          last virtual time to write (default: the end of the demo)\n"
        "  --step SECONDS        least time between two PNG frames (default: every frame)\n"
        "  --frame-ms MS         virtual time of one frame (default 16.667, 60 frames/s);\n"
        "                        also the frame time of the video\n"
        "  --seed N              random seed of the run (default 1)\n"
        "  --video-scale N       enlarge the video N times, 1 to 8 (default 1)\n"
        "\n"
        "Other:\n"
        "  --data DIR            data folder (default: the current folder when it holds\n"
        "                        the data, else " VORELUND_INSTALLED_DATA_DIR ")\n"
        "  --quiet               no progress line on standard error\n"
        "  --credits             print the lines of the credits screen, one a line\n"
        "  --help                this text\n"
        "\n"
        "The same options give the same frames, byte for byte. Exit status: 0 done,\n"
        "2 bad options, 3 missing data, 4 ffmpeg not installed, 5 an output failed.\n",
        out);
}
