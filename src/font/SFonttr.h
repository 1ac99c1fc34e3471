// Proportional bitmap fonts made from font sheets: one picture holding every
// glyph from "!" upwards side by side, their bounds marked by runs of
// (255, 0, 255) in the top row. Loading scans that row; drawing blits glyphs.
#pragma once

#include <SDL.h>

#include <cstdint>

// Most marker runs a font records; runs further right are scanned past.
constexpr int32_t font_max_runs = 2048;

// A font made from a font sheet.
struct font {
    SDL_Surface* sheet;                      // the font sheet; owned by the font
    int32_t run_bounds[2 * font_max_runs];   // marker run k: [2k] its first column, [2k + 1] the column after it
    int32_t scan_end;                        // one less than the column where the marker scan stopped
    int32_t run_count;                       // marker runs recorded in run_bounds (at most font_max_runs)
};

// Makes a font of a font sheet and takes ownership of the sheet. Null for a
// null sheet, a sheet without pixels (width or height 0) or whose rows are
// shorter than its width, or when memory runs out; the sheet then stays the
// caller's.
font* font_load(SDL_Surface* sheet);

// Frees the font and its sheet.
void font_free(font* f);

// Draws text with the pen starting at x; the top row of the text lands on row y.
void font_draw_text(SDL_Surface* dst, font* f, int32_t x, int32_t y, const char* text);

// Sum of the pen advances of text.
int32_t font_text_width(font* f, const char* text);

// Height of drawn text: the sheet's height less its marker row.
int32_t font_text_height(font* f);

// Draws text horizontally centred on dst, its top row on row y.
void font_draw_centred(SDL_Surface* dst, font* f, int32_t y, const char* text);

// Whether every character code from first to last is drawable and has both
// of its glyph's marker runs in the sheet.
bool font_has_glyphs(font* f, uint8_t first, uint8_t last);

// The first character of text, from "!" upwards, that has no glyph by the
// test of font_has_glyphs; 0 when the font draws every one of them.
uint8_t font_first_missing_glyph(font* f, const char* text);

// Reads pixel (X, Y) of a locked surface; X must lie within the surface.
uint32_t GetPixel(SDL_Surface* Surface, int32_t X, int32_t Y);
