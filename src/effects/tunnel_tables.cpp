// Lookup tables of the tunnel: owns the screen-size and double-size pairs of
// distance and angle tables and builds them at start-up. All the tunnel's
// square roots, arc tangents and divisions happen here, once.
#include "effects/tunnel_tables.h"

#include <algorithm>
#include <cmath>

std::array<int32_t, 320 * 240> tunnel_distance{};
std::array<uint32_t, 320 * 240> tunnel_angle{};
std::array<int32_t, 640 * 480> wide_tunnel_distance{};
std::array<uint32_t, 640 * 480> wide_tunnel_angle{};

namespace {

constexpr int32_t screen_columns = 320;
constexpr int32_t screen_rows = 240;
constexpr int32_t wide_columns = 640;
constexpr int32_t wide_rows = 480;

// The screen-size pair sits in the double-size pair with its cell (0, 0) on
// the double-size cell (160, 120): both are centred on their own middle.
constexpr int32_t middle_first_column = (wide_columns - screen_columns) / 2;
constexpr int32_t middle_first_row = (wide_rows - screen_rows) / 2;

// The angle_span the screen-size angles were last built with, if any; the
// double-size builder reuses those angles for its middle when it matches.
bool screen_angles_built = false;
int32_t screen_angle_span = 0;

// Per-build constants of the cell rule.
struct cell_rule {
    double ratio;      // distance_period * 32, multiplied in single precision
    double half_span;  // angle_span / 2
    int32_t period;    // distance_period, the modulus of the distance entries
};

cell_rule make_cell_rule(int32_t angle_span, int32_t distance_period)
{
    // The product is rounded to single precision before it is widened.
    const float ratio = static_cast<float>(distance_period) * 32.0f;
    return {static_cast<double>(ratio), static_cast<double>(angle_span) * 0.5, distance_period};
}

// Distance entry of a cell at squared distance squared_length from the
// centre. At the centre the quotient is infinite and saturates.
int32_t distance_entry(const cell_rule& rule, int32_t squared_length)
{
    const double d = std::sqrt(static_cast<double>(squared_length));
    return remainder_toward_zero(truncate_to_int32(rule.ratio / d), rule.period);
}

// Angle entry of the cell (dx, dy). The divisor is 3.1416, not pi, so the
// entries fall just short of exact fractions of a turn.
uint32_t angle_entry(const cell_rule& rule, int32_t dx, int32_t dy)
{
    const double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    return truncate_to_uint32(rule.half_span * a / 3.1416);
}

// True when every cell of row offset dy has angle entry 0 whatever its dx,
// so its arc tangent can be skipped. Below the centre (dy > 0) the arc
// tangent lies in (0, pi), above it (dy < 0) in (-pi, 0), and on the centre
// row it is +0 or pi. A product of half_span with an arc tangent of the
// other sign, or with +0, has its sign bit set, and such values give 0.
bool angle_row_is_zero(const cell_rule& rule, int32_t dy)
{
    if (rule.half_span >= 0.0)
        return dy < 0;
    return dy >= 0;
}

// Fills count angle entries of one column, for the rows dy_first onwards.
void fill_angle_column(const cell_rule& rule, uint32_t* column, int32_t dx, int32_t dy_first,
                       int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t dy = dy_first + i;
        column[i] = angle_row_is_zero(rule, dy) ? 0u : angle_entry(rule, dx, dy);
    }
}

// Fills a distance table of the given size. The entry depends on dx^2 + dy^2
// alone, so each cell of one quadrant (|dx|, |dy|) is computed once and
// stored into its up to four mirror cells that lie in the table.
void fill_distances(const cell_rule& rule, int32_t* table, int32_t columns, int32_t rows)
{
    const int32_t centre_column = columns / 2;
    const int32_t centre_row = rows / 2;
    for (int32_t ax = 0; ax <= centre_column; ++ax) {
        int32_t* left = table + (centre_column - ax) * rows;
        int32_t* right = table + (centre_column + ax) * rows;
        const bool has_right = centre_column + ax < columns;
        for (int32_t ay = 0; ay <= centre_row; ++ay) {
            const int32_t entry = distance_entry(rule, ax * ax + ay * ay);
            const int32_t top = centre_row - ay;
            const int32_t bottom = centre_row + ay;
            const bool has_bottom = bottom < rows;
            left[top] = entry;
            if (has_bottom)
                left[bottom] = entry;
            if (has_right) {
                right[top] = entry;
                if (has_bottom)
                    right[bottom] = entry;
            }
        }
    }
}

}  // namespace

void build_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    const cell_rule rule = make_cell_rule(angle_span, distance_period);
    fill_distances(rule, tunnel_distance.data(), screen_columns, screen_rows);
    for (int32_t c = 0; c < screen_columns; ++c)
        fill_angle_column(rule, tunnel_angle.data() + c * screen_rows, c - screen_columns / 2,
                          -screen_rows / 2, screen_rows);
    screen_angles_built = true;
    screen_angle_span = angle_span;
}

// The double-size pair forms its inputs through single precision (the
// squared distance, dx and dy), but they are integers far below 2^24 and so
// exact: the same cell rule as the screen-size pair gives its entries.
void build_wide_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    const cell_rule rule = make_cell_rule(angle_span, distance_period);
    fill_distances(rule, wide_tunnel_distance.data(), wide_columns, wide_rows);

    // The angle of a cell depends only on (dx, dy) and angle_span, so where
    // the screen-size angles were built with the same angle_span, the middle
    // 320x240 cells are copied from them instead of computed again.
    const bool reuse_middle = screen_angles_built && screen_angle_span == angle_span;
    for (int32_t c = 0; c < wide_columns; ++c) {
        uint32_t* column = wide_tunnel_angle.data() + c * wide_rows;
        const int32_t dx = c - wide_columns / 2;
        const int32_t screen_c = c - middle_first_column;
        if (!reuse_middle || screen_c < 0 || screen_c >= screen_columns) {
            fill_angle_column(rule, column, dx, -wide_rows / 2, wide_rows);
            continue;
        }
        const int32_t middle_last_row = middle_first_row + screen_rows;
        fill_angle_column(rule, column, dx, -wide_rows / 2, middle_first_row);
        const uint32_t* screen_column = tunnel_angle.data() + screen_c * screen_rows;
        std::copy(screen_column, screen_column + screen_rows, column + middle_first_row);
        fill_angle_column(rule, column + middle_last_row, dx, middle_last_row - wide_rows / 2,
                          wide_rows - middle_last_row);
    }
}
