// Frames as 8-bit RGB pictures: the 16-bit screen widened by bit
// replication, and PNG files written with libpng.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// Copies surface into rgb as rows of 8-bit red, green, blue; each channel is
// widened by repeating its top bits, so full intensity stays 255.
void surface_to_rgb(SDL_Surface* surface, std::vector<uint8_t>* rgb);

// Writes a w x h picture of 8-bit RGB rows as a PNG file; false on failure
// with the reason in *error.
bool write_png(const std::string& path, const uint8_t* rgb, int32_t w, int32_t h,
               std::string* error);
