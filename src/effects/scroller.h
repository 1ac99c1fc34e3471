// The closing scenes: the background fading in behind a one-line scroll text,
// and the credits screen. Owns the scroll text and its position and the fade.
#pragma once

#include <array>
#include <cstdint>

// A line of the credits screen: its pen position and its text.
struct credits_line {
    int32_t x;
    int32_t y;
    const char* text;
};

extern const char scroll_text[];  // the scroll text, 264 characters
extern int32_t scroll_x;          // pen x of the scroll text; 240 at start-up, 5 less every frame
extern int32_t scroll_y;          // pen y of the scroll text; 125 at start-up
extern int32_t background_alpha;  // fade level of the background, 0 to 255
extern const std::array<credits_line, 3> credits_lines; // drawn with the credits font, top to bottom

// One frame of the scroller scene, ending with a 10 ms pause.
void draw_scroller_scene();

// Draws the scroll text at its pen position.
void draw_scroll_text();

// Moves the scroll text 5 pixels to the left.
void step_scroll_text();

// One frame of the credits screen.
void draw_credits();
