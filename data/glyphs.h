// Glyph and text coverage masks rendered with FreeType from a TrueType font file.
// The face is owned by this module between glyphs_open and glyphs_close.
#pragma once

#include "image.h"

#include <cstdint>
#include <string>

// One rendered glyph: its coverage and where it sits relative to the pen and baseline.
struct glyph_image {
    mask cover;       // anti-aliased coverage, 0..1
    int32_t left;     // columns from the pen to the first mask column
    int32_t top;      // rows from the baseline up to the first mask row
    int32_t advance;  // pen advance in whole pixels
};

// Opens the font file; false when FreeType cannot read it.
bool glyphs_open(const std::string &path);

// Releases the face and the library.
void glyphs_close();

// Shapes every following render: widths scaled by x_scale, and x moved right by shear
// times the height above the baseline. (1, 0) renders the font as designed.
void glyphs_set_shape(float x_scale, float shear);

// Renders character code c at the given pixel height (em size).
glyph_image glyph_render(uint32_t c, int32_t pixel_size);

// Renders a line of text (with kerning) into one mask with `margin` empty pixels on every
// side (room for outlines and glows); baseline receives the baseline row.
mask text_render(const std::string &text, int32_t pixel_size, int32_t margin, int32_t &baseline);
