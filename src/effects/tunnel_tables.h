// Lookup tables of the tunnel: for every cell a distance entry (depth) and
// an angle entry (position around the centre), and both packed into one
// texel key. The distance and angle tables are column-major: the entry of
// column c, row r lies at c * rows + r. The keys, which the renderers read
// as they write the screen, row by row, are row-major: the key of column c,
// row r lies at r * columns + c. Built once at start-up.
#pragma once

#include "shell/convert.h"

#include <array>
#include <cstdint>

// Only the two builders write these tables; everything else reads them. All
// of them lie in one block of static storage, which these names refer to.
extern std::array<int32_t, 320 * 240>& tunnel_distance;      // 320x240, centred on (160, 120); 0-127 in the demo
extern std::array<uint32_t, 320 * 240>& tunnel_angle;        // 320x240, centred on (160, 120); 0-63 in the demo
extern std::array<int32_t, 640 * 480>& wide_tunnel_distance; // 640x480, centred on (320, 240)
extern std::array<uint32_t, 640 * 480>& wide_tunnel_angle;   // 640x480, centred on (320, 240)

// The texel each cell picks while the shifts are 0, packed as
// (angle AND 63) << 6 | (distance AND 63): index into a 64x64 texture stored
// row by row. Filled by the same builders, from their two tables. Row-major:
// the key of column c, row r lies at r * columns + c.
extern std::array<uint16_t, 320 * 240>& tunnel_keys;      // keys of the screen-size pair
extern std::array<uint16_t, 640 * 480>& wide_tunnel_keys; // keys of the double-size pair

// Packs a distance and an angle entry into a texel key.
inline uint16_t tunnel_key(int32_t distance, uint32_t angle)
{
    return static_cast<uint16_t>((angle & 63u) << 6 | (static_cast<uint32_t>(distance) & 63u));
}

// Fills the screen-size pair and its keys.
void build_tunnel_tables(int32_t angle_span, int32_t distance_period);

// Fills the double-size pair and its keys.
void build_wide_tunnel_tables(int32_t angle_span, int32_t distance_period);

// Remainder of truncating division, with the sign of the dividend. Divisor
// -1 gives 0 without forming INT32_MIN / -1 (which overflows and traps on
// x86); divisor 0 also gives 0 instead of trapping.
inline int32_t remainder_toward_zero(int32_t dividend, int32_t divisor)
{
    if (divisor == -1 || divisor == 0)
        return 0;
    return dividend % divisor;
}
