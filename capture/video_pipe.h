// The video output: ffmpeg run as a child process with an argument vector,
// raw RGB frames written to its standard input, the music muxed in. Owns the
// child and its pipe.
#pragma once

#include <cstdint>
#include <string>

// What the video is made of.
struct video_settings {
    std::string path;       // the MP4 file to write (absolute)
    std::string music;      // the music file (absolute); empty: a silent video
    int32_t width;          // frame size of the raw frames
    int32_t height;
    uint64_t frame_us;      // virtual time of one video frame
    uint64_t from_us;       // where in the music the video starts
    uint64_t length_us;     // length of the range; 0: as long as the frames last
    int32_t scale;          // whole-number enlargement, nearest neighbour
};

// Whether an executable "ffmpeg" lies on the search path.
bool ffmpeg_available();

// The frame rate the video is stored with: a whole number of frames a second
// when frame_us is that rate's frame length rounded to the microsecond
// (16667: exactly 60/1, as players and video sites expect; the virtual clock
// then runs 20 us a second ahead of the video, 5 ms over the whole show),
// otherwise exactly 1000000/frame_us.
std::string video_frame_rate(uint64_t frame_us);

// Starts ffmpeg; false on failure with the reason in *error.
bool video_open(const video_settings& settings, std::string* error);

// Sends one frame of width x height 8-bit RGB; false once ffmpeg has stopped reading.
bool video_write_frame(const uint8_t* rgb);

// Closes ffmpeg's input and waits for it: its exit status, 128 + signal
// when it was killed, 127 when it could not be started.
int video_close();
