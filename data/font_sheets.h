// The two proportional font sheets: glyphs "!" through "z" side by side, separated by
// marker runs in the top row, transparent colour in the bottom-left corner.
#pragma once

#include <string>

// Scroll text sheet, 28 pixels of drawn height: ice-blue letters with a navy outline.
bool write_scroll_font(const std::string &path);

// Credits sheet, 21 pixels of drawn height: gold letters with a dark brown outline.
bool write_credits_font(const std::string &path);
