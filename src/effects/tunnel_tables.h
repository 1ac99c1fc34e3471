// Lookup tables of the tunnel: for every cell a distance entry (depth) and
// an angle entry (position around the centre). Column-major: the entry of
// column c, row r lies at c * rows + r. Built once at start-up.
#pragma once

#include <array>
#include <cstdint>

extern std::array<int32_t, 320 * 240> tunnel_distance;       // 320x240, centred on (160, 120); 0-127 in the demo
extern std::array<uint32_t, 320 * 240> tunnel_angle;         // 320x240, centred on (160, 120); 0-63 in the demo
extern std::array<int32_t, 640 * 480> wide_tunnel_distance;  // 640x480, centred on (320, 240)
extern std::array<uint32_t, 640 * 480> wide_tunnel_angle;    // 640x480, centred on (320, 240)

// Fills the screen-size pair.
void build_tunnel_tables(int32_t angle_span, int32_t distance_period);

// Fills the double-size pair.
void build_wide_tunnel_tables(int32_t angle_span, int32_t distance_period);
