// The 3D starfield: 512 stars in fixed slots flying towards the viewer,
// advanced a fixed depth per frame and plotted as single pixels.
// Owns the star table.
#pragma once

#include <array>
#include <cstdint>

// One star; its slot decides its spawn depth and its colour.
struct star {
    float x;        // horizontal position in star space, within +-10 * 3072
    float y;        // vertical position in star space, within +-10 * 3072
    int16_t depth;  // distance from the viewer: slot + 1 at spawn, minus speed every frame
    int16_t speed;  // depth units lost per frame: 2 or 3
    uint8_t colour; // index into ramp B: (slot + 1) >> 2
};

extern std::array<star, 512> stars; // the star table, slot by slot

// (Re)places one star; n is its slot number + 1. Takes three random values.
void spawn_star(star* s, int32_t n);

// The coordinate's offset from the centre at a depth: the single-precision
// quotient coordinate / depth truncated toward zero, in integer arithmetic.
int32_t projected_offset(float coordinate, int32_t depth);

// Spawns all 512 slots in order.
void init_starfield();

// Clears the screen, then advances, projects, respawns and plots every star.
void draw_starfield();

// The same with the clear limited to the screen's first columns columns, for
// a screen whose other columns are painted over afterwards.
void draw_starfield_left_of(int32_t columns);
