// Command line of the capture program: the outputs to write, the range of
// virtual time, the virtual frame time and the random seed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Marks a range that runs to the end of the demo.
constexpr uint64_t range_open_end = UINT64_MAX;

// Everything the command line chose.
struct capture_options {
    std::string data_dir;      // data folder; empty: the current one, else the installed one
    std::string frames_dir;    // folder for PNG frames; empty: none written
    std::string contact_sheet; // path of the contact sheet PNG; empty: none written
    std::string video;         // path of the MP4 video; empty: none written
    uint64_t from_us;          // first virtual time of the range, microseconds
    uint64_t to_us;            // last virtual time of the range, or range_open_end
    uint64_t step_us;          // least virtual time between two written PNG frames; 0: every frame
    uint64_t frame_us;         // virtual time every frame adds to the clock
    unsigned seed;             // value of both random seedings
    int32_t video_scale;       // whole-number enlargement of the video, nearest neighbour
    bool quiet;                // no progress line
    bool help;                 // print the usage and do nothing else
    bool credits;              // print the credits screen's lines and do nothing else
};

// Parses argv into *options. On a bad command line returns false with the
// reason in *error.
bool parse_capture_options(int argc, char** argv, capture_options* options, std::string* error);

// Prints the usage text with every option.
void print_capture_usage(std::FILE* out);
