// The demo's pictures, fonts and music, loaded once at start-up and kept
// for the whole run, and the whole-surface helpers the scenes share:
// picture loaders, a fill and two blits.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>

struct font;

extern SDL_Surface* logo_image;          // "_logo.bmp": the opening logo; the overlay is stamped onto it
extern SDL_Surface* logo_overlay;        // "2x.bmp": keyed on black, alpha 0 at load; faded in over the logo
extern SDL_Surface* tunnel_canvas;       // "a.bmp": at least 320x240; the tunnels draw into it every frame
extern SDL_Surface* melt_image;          // "bg.bmp": its top-left 320x240 in rows of melt_padded_pitch bytes (16-bit screens); melted in place
extern SDL_Surface* scroller_background; // "bg.bmp" again: alpha 0 at load; faded in behind the scroll text
extern SDL_Surface* tunnel_texture;      // "tex.bmp": at least 64x64; texture of both tunnels
extern SDL_Surface* credits_logo;        // "zavo_logo.bmp": logo of the credits screen
extern Mix_Music* music;                 // "vorelund_opera.ogg": null when it cannot be loaded
extern font* scroll_font;                // from "font2.bmp": font of the scroll text
extern font* credits_font;               // from "font.bmp": font of the credits lines

// Loads a BMP picture and converts it to the screen's format; null on failure
// (SDL_GetError tells why).
SDL_Surface* load_image(const char* path);

// As load_image, with the colour (r, g, b) of the picture as loaded made its
// colour key before the conversion.
SDL_Surface* load_image_keyed(const char* path, uint8_t r, uint8_t g, uint8_t b);

// Whether a loaded picture is there and at least min_w x min_h; if not,
// writes the reason into reason.
bool picture_usable(SDL_Surface* picture, int min_w, int min_h, char* reason, size_t reason_size);

// Fills the whole surface with the colour (r, g, b).
void clear_surface(SDL_Surface* surface, uint8_t r, uint8_t g, uint8_t b);

// Fills the first columns columns of every row of the surface with the colour
// (r, g, b): all of the surface where it has no more columns.
void clear_columns(SDL_Surface* surface, int32_t columns, uint8_t r, uint8_t g, uint8_t b);

// Blits the whole surface onto the screen with its top-left corner at (x, y).
int blit_to_screen(SDL_Surface* surface, int32_t x, int32_t y);

// Blits the whole of src onto dst with its top-left corner at (x, y).
int blit_to_surface(SDL_Surface* src, SDL_Surface* dst, int32_t x, int32_t y);

// Loads every picture, the music and both fonts in their fixed order. A
// picture or font sheet that is missing, unreadable or smaller than its user
// needs ends the program with status 3.
void load_assets();
