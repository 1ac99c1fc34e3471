// Floating-point RGB canvas used to paint the demo's pictures, and its output as an
// uncompressed 24-bit BMP whose colours are exact 5-6-5 values, so the 16-bit screen
// shows the same colours the generator chose (optionally with ordered dithering).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One colour, each channel 0..255 as a float so that painting can blend freely.
struct colour {
    float r;
    float g;
    float b;
};

// A picture in painting form, row-major, top row first.
struct image {
    int32_t w;
    int32_t h;
    std::vector<colour> px;
};

// Coverage mask, row-major, values 0..1.
struct mask {
    int32_t w;
    int32_t h;
    std::vector<float> a;
};

// A w by h image filled with one colour.
image make_image(int32_t w, int32_t h, colour fill);

// An empty w by h mask.
mask make_mask(int32_t w, int32_t h);

// Mask value at (x, y), 0 outside the mask.
float mask_at(const mask &m, int32_t x, int32_t y);

// Linear mix of a and b, t = 0 gives a.
colour mix(colour a, colour b, float t);

// Colour scaled by k.
colour scale(colour c, float k);

// Blends c over the pixel at (x, y) with opacity alpha; pixels outside the image are skipped.
void blend_pixel(image &img, int32_t x, int32_t y, colour c, float alpha);

// Adds c times k to the pixel at (x, y) (light); pixels outside are skipped.
void add_pixel(image &img, int32_t x, int32_t y, colour c, float k);

// Grows a mask by radius r (round brush): each pixel takes the largest value within r.
mask dilate(const mask &m, int32_t r);

// Box blur of radius r, applied three times (close to a gaussian).
mask blur(const mask &m, int32_t r);

// Smooth step from 0 at e0 to 1 at e1.
float smooth_step(float e0, float e1, float x);

// Writes img as a 24-bit BMP. With dither the 5-6-5 levels are chosen by a 4x4 Bayer
// matrix (smooth gradients on the 16-bit screen); without it each channel is rounded to
// the nearest 5-6-5 level. Returns false when the file cannot be written.
bool write_bmp(const std::string &path, const image &img, bool dither);

// The 8-bit channel value that the exact 5-6-5 level nearest to v expands to (bits = 5 or 6).
uint8_t level_value(float v, int32_t bits);
