// One side of fuzz_subset_picture: a BMP file loaded the way the demo loads
// its pictures, on one SDL, described without that SDL's types. The same
// source (picture_side.cpp) is built twice, once on Debian's SDL 1.2 and once
// on our own subset, each into its own namespace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct loaded_picture {
    bool loaded = false;
    std::string error; // SDL's error when the picture was refused
    int32_t w = 0;
    int32_t h = 0;
    uint32_t bits = 0;                            // bits per pixel as loaded
    std::array<uint32_t, 3> masks{};              // red, green and blue as loaded
    std::vector<std::array<uint8_t, 4>> palette;  // red, green, blue, fourth byte
    std::vector<uint8_t> pixels;                  // rows as loaded, without their padding
    uint32_t key = 0;                             // black mapped in the loaded format
    bool converted = false;                       // the conversion to the screen's format worked
    uint32_t converted_key = 0;                   // the key after the conversion
    std::vector<uint16_t> screen;                 // rows in the screen's 5-6-5 format, w x h
};

// What SDL makes of a picture's header, read from the bytes themselves: a
// header field or channel mask read past their end (where a file would give
// SDL whatever its stack held) is counted and read as zeros.
struct sdl_view {
    bool field_past_end = false;  // a field of the header or a mask lay past the end
    bool loaded = false;
    std::string error;
    int32_t h = 0;
    uint32_t bits = 0;            // bits per pixel of the surface SDL made
    std::array<uint32_t, 3> losses{}; // the bits SDL's conversions drop from each channel
};

namespace real_sdl {
// Starts SDL's video on the dummy driver with the demo's 320x240 16-bit mode.
bool open_screen();
// Loads the BMP file at path; when it loads and convert is true, keys it on
// black and converts it to the screen's format as load_image_keyed does.
loaded_picture load(const char* path, bool convert);
// SDL_LoadBMP_RW on the bytes, as sdl_view describes.
sdl_view view(const uint8_t* data, size_t size);
} // namespace real_sdl

namespace subset_sdl {
bool open_screen();
loaded_picture load(const char* path, bool convert);
} // namespace subset_sdl
