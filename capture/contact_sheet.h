// The contact sheet: one cell per window of the timeline, each holding the
// frame from the middle of its window with the second written under it.
// Owns the sheet's cells and pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A cell of the sheet.
struct sheet_cell {
    int32_t second;     // the window's middle second, whose frame the cell shows
    uint64_t time_us;   // virtual time of the frame to take: half-way through that second
    bool filled;        // whether a frame has been put into it
};

extern std::vector<sheet_cell> sheet_cells; // the cells in timeline order, made by sheet_begin

// Makes one cell per window of the timeline (the credits window counted up
// to the demo's last second) and a dark, empty sheet.
void sheet_begin();

// Puts a 320x240 RGB frame whose scene clock is second into cell.
void sheet_put_frame(size_t cell, const uint8_t* rgb, int32_t second);

// Writes the sheet as a PNG; false on failure with the reason in *error.
bool sheet_write(const std::string& path, std::string* error);
