// Lookup tables of the tunnel: owns the screen-size and double-size pairs of
// distance and angle tables and their texel keys, and builds them at start-up.
// All the tunnel's square roots, arc tangents and divisions happen here, once.
#include "effects/tunnel_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// All six tables in one block, 3.84 MB. Filling them touches every page
// once; where the system can back the block with large pages of 2 MB, that
// costs two page faults instead of some 940, which is most of the builders'
// time on systems where a page fault is dear (a virtual machine). So the
// block is placed on a large-page boundary inside static storage that has
// room for that, and the system is asked for large pages before anything
// touches it. A system without them ignores the request.
struct table_block {
    std::array<int32_t, 640 * 480> wide_distance;
    std::array<uint32_t, 640 * 480> wide_angle;
    std::array<uint16_t, 640 * 480> wide_keys;
    std::array<int32_t, 320 * 240> distance;
    std::array<uint32_t, 320 * 240> angle;
    std::array<uint16_t, 320 * 240> keys;
};
constexpr size_t large_page_size = 2 * 1024 * 1024;
constexpr size_t block_span = (sizeof(table_block) + large_page_size - 1) / large_page_size
                            * large_page_size;

// Zero-filled static storage; the block, an aggregate of integer arrays,
// lives in it (an unsigned char array provides storage for such objects).
alignas(64) unsigned char table_storage[block_span + large_page_size];

// Places the block on the first large-page boundary in table_storage and
// asks for large pages there.
table_block& place_tables()
{
    const auto address = reinterpret_cast<uintptr_t>(table_storage);
    const uintptr_t boundary = (address + large_page_size - 1) & ~uintptr_t{large_page_size - 1};
    unsigned char* const start = table_storage + (boundary - address);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    static_cast<void>(madvise(start, block_span, MADV_HUGEPAGE));
#endif
    return *std::launder(reinterpret_cast<table_block*>(start));
}

table_block& tables = place_tables();

}  // namespace

std::array<int32_t, 320 * 240>& tunnel_distance = tables.distance;
std::array<uint32_t, 320 * 240>& tunnel_angle = tables.angle;
std::array<int32_t, 640 * 480>& wide_tunnel_distance = tables.wide_distance;
std::array<uint32_t, 640 * 480>& wide_tunnel_angle = tables.wide_angle;
std::array<uint16_t, 320 * 240>& tunnel_keys = tables.keys;
std::array<uint16_t, 640 * 480>& wide_tunnel_keys = tables.wide_keys;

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
    double ratio;          // distance_period * 32, multiplied in single precision
    double half_span;      // angle_span / 2
    double angle_margin;   // bound on the error of an estimated scaled angle (see estimated_entry)
    int32_t period;        // distance_period, the modulus of the distance entries
    uint32_t right_entry;  // angle entry of the centre row at and right of the centre (dy = 0, dx >= 0)
    uint32_t left_entry;   // angle entry of the centre row left of the centre (dy = 0, dx < 0)
};

// Angle entry of the cell (dx, dy) computed as it is defined: the double arc
// tangent, times half_span, divided by 3.1416 (not pi), made unsigned.
uint32_t exact_angle_entry(const cell_rule& rule, int32_t dx, int32_t dy)
{
    const double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    return truncate_to_uint32(rule.half_span * a / 3.1416);
}

cell_rule make_cell_rule(int32_t angle_span, int32_t distance_period)
{
    // The product is rounded to single precision before it is widened.
    const float ratio = static_cast<float>(distance_period) * 32.0f;
    const double half_span = static_cast<double>(angle_span) * 0.5;
    cell_rule rule{static_cast<double>(ratio), half_span, std::abs(half_span) * 0x1p-24,
                   distance_period, 0, 0};
    // On the centre row the arc tangent is +0 for dx >= 0 and pi for dx < 0,
    // whatever the distance, so that row holds only these two entries.
    rule.right_entry = exact_angle_entry(rule, 1, 0);
    rule.left_entry = exact_angle_entry(rule, -1, 0);
    return rule;
}

// Distance entry of a cell at squared distance squared_length from the
// centre. At the centre the quotient is infinite and saturates.
int32_t distance_entry(const cell_rule& rule, int32_t squared_length)
{
    const double d = std::sqrt(static_cast<double>(squared_length));
    return remainder_toward_zero(truncate_to_int32(rule.ratio / d), rule.period);
}

// Distance entries of the quadrant column ax, rows ay = 0 ... count - 1,
// each from its own square root and division.
void formula_distances(const cell_rule& rule, int32_t ax, int32_t count, int32_t* out)
{
    for (int32_t ay = 0; ay < count; ++ay)
        out[ay] = distance_entry(rule, ax * ax + ay * ay);
}

// True for the periods whose distance entries walked_distances computes.
bool distances_walk(int32_t period)
{
    return period != 0 && period >= -2047 && period <= 2047;
}

// The same entries without floating point, for a period P with
// 1 <= |P| <= 2047: the ratio R = 32 P is then exact and |R| < 2^16.
//
// At a cell of squared distance n >= 1 the quotient |R| / sqrt(n) truncates
// to the largest k with k^2 n <= R^2, and the double formula gives that k
// too. Where the quotient is a whole number, n is a perfect square and the
// root and the division are exact. Elsewhere k^2 n and R^2 differ by at
// least 1, which keeps the quotient at least 1 / (sqrt(n) (2|R| + sqrt(n)))
// > 2^-26 away from every whole number (n <= 320^2 + 241^2), while the two
// roundings of the formula move it by less than |R| 2^-51 < 2^-35.
//
// Down a quadrant column n grows by 2 ay + 1 from row to row and k only
// falls, so k is found by counting down, and the entry, k mod |P| with the
// sign of R, is counted down beside it: no division per cell. k <= |R|
// keeps k^2 below 2^32 and k^2 n below 2^50.
void walked_distances(const cell_rule& rule, int32_t ax, int32_t count, int32_t* out)
{
    const uint32_t modulus = static_cast<uint32_t>(std::abs(rule.period));
    const uint32_t ratio = 32u * modulus;
    const uint64_t ratio_squared = uint64_t{ratio} * ratio;
    const int32_t sign = rule.period < 0 ? -1 : 1;
    int32_t ay = 0;
    uint32_t n = 0;  // ax^2 + ay^2
    uint32_t k = 0;  // |R| / sqrt(n), truncated
    if (ax == 0) {
        // The centre saturates; its neighbour below lies at distance 1.
        out[0] = distance_entry(rule, 0);
        ay = 1;
        n = 1;
        k = ratio;
    } else {
        n = static_cast<uint32_t>(ax * ax);
        k = ratio / static_cast<uint32_t>(ax);
    }
    uint32_t remainder = k % modulus;
    for (; ay < count; ++ay) {
        out[ay] = sign * static_cast<int32_t>(remainder);
        // On to the next row.
        n += 2u * static_cast<uint32_t>(ay) + 1u;
        while (uint64_t{k * k} * n > ratio_squared) {
            --k;
            remainder = remainder == 0 ? modulus - 1 : remainder - 1;
        }
    }
}

constexpr double pi = 3.141592653589793;
constexpr double half_pi = 1.5707963267948966;

// atan(k / 64) for k = 0 ... 64, from the library's arc tangent.
std::array<double, 65> atan_of_sixty_fourths{};
bool atan_points_ready = false; // atan_of_sixty_fourths is filled

// Fills atan_of_sixty_fourths, once.
void make_atan_points()
{
    if (atan_points_ready)
        return;
    for (int32_t k = 0; k <= 64; ++k)
        atan_of_sixty_fourths[k] = std::atan(k / 64.0);
    atan_points_ready = true;
}

// atan2(dy, dx) for dy != 0, within 2^-48 of the true angle: for t = the
// smaller of |dx|, |dy| over the larger, atan(t) = atan(c) + atan(z) with c
// the nearest k / 64 and z = (t - c) / (1 + t c), so |z| <= 1/128, and
// z - z^3/3 + z^5/5 misses atan(z) by less than |z|^7 / 7 < 2^-51. The
// roundings of t, z, the series, the table entry and the reflections add a
// few units of 2^-52 each. Needs make_atan_points.
double estimated_atan2(int32_t dx, int32_t dy)
{
    const double ax = std::abs(static_cast<double>(dx));
    const double ay = std::abs(static_cast<double>(dy));
    const bool steep = ay > ax;
    const double t = steep ? ax / ay : ay / ax;
    const int32_t k = static_cast<int32_t>(t * 64.0 + 0.5);
    const double c = k * (1.0 / 64.0);
    const double z = (t - c) / (1.0 + t * c);
    const double z2 = z * z;
    const double near = atan_of_sixty_fourths[static_cast<size_t>(k)]
                      + z * (1.0 - z2 * (1.0 / 3.0 - z2 * 0.2));
    double angle = steep ? half_pi - near : near;
    if (dx < 0)
        angle = pi - angle;
    return dy < 0 ? -angle : angle;
}

// The estimate of a scaled angle and the exact one both lie within
// |half_span| * 2^-48 of the true scaled angle: the library's arc tangent is
// within a few units of 2^-52, and the scaling adds two roundings. So they
// differ by far less than angle_margin = |half_span| * 2^-24, and wherever
// v - margin and v + margin of the estimate v truncate to the same positive
// entry, that is the exact entry. Sets entry and answers true in that case;
// answers false where the scaled angle lies within the margin of an integer,
// or of 0 or 2^32, or at dy = 0 (where the sign of a zero angle matters).
bool estimated_entry(const cell_rule& rule, int32_t dx, int32_t dy, uint32_t& entry)
{
    if (dy == 0 || rule.half_span == 0.0)
        return false;
    const double v = rule.half_span * estimated_atan2(dx, dy) / 3.1416;
    const double low = v - rule.angle_margin;
    const double high = v + rule.angle_margin;
    if (!(low > 0.0 && high < 4294967296.0))
        return false;
    const int64_t truncated = static_cast<int64_t>(low);
    if (truncated != static_cast<int64_t>(high))
        return false;
    entry = static_cast<uint32_t>(truncated);
    return true;
}

// Angle entry of the cell (dx, dy). The divisor is 3.1416, not pi, so the
// entries fall just short of exact fractions of a turn.
uint32_t angle_entry(const cell_rule& rule, int32_t dx, int32_t dy)
{
    if (dy == 0)
        return dx < 0 ? rule.left_entry : rule.right_entry;
    uint32_t entry = 0;
    if (estimated_entry(rule, dx, dy, entry))
        return entry;
    return exact_angle_entry(rule, dx, dy);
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

// The steps of the angle entries, for the walk along a column below. On the
// side of the centre where the entries are positive, a cell lies at the angle
// theta = atan2(|dy|, dx) in (0, pi), and its entry is k or more exactly where
// theta >= phi_k = k * 3.1416 / |half_span|. Per step the walk keeps
// cos(phi_k) and sin(phi_k) times 2^22, rounded to integers: the sign of
// |dy| cos(phi_k) - dx sin(phi_k), which is r sin(theta - phi_k), tells on
// which side of the step a cell lies.
constexpr int32_t most_angle_steps = 256;
constexpr int32_t step_scale = 1 << 22;
struct angle_step_table {
    bool made;          // the table has been made for half_span
    bool usable;        // the walk applies to half_span
    double half_span;   // the half_span the steps belong to
    std::array<int32_t, most_angle_steps + 2> cosine;
    std::array<int32_t, most_angle_steps + 2> sine;
};
angle_step_table angle_steps{};

// cos or sin of a step as an integer: value * 2^22, rounded to nearest.
int32_t scaled_step(double value)
{
    return static_cast<int32_t>(std::round(value * step_scale));
}

// Prepares angle_steps for a build, unless they were made for the same
// half_span already. The walk is kept to an angle_span of up to 512.
//
// Cells have |dx| <= 320 and 1 <= |dy| <= 240, so theta lies in
// [atan(1/320), pi - atan(1/320)]. The steps kept are those with
// phi_k < pi in double, which misses the true phi_k by less than 2^-50:
// a step left out lies beyond every cell, and for a step kept theta - phi_k
// lies in (-pi, pi), where sin(theta - phi_k) has the sign of theta - phi_k.
// Past the last step kept comes one that no cell passes: cosine -2^22,
// sine 0.
void make_angle_steps(const cell_rule& rule)
{
    if (angle_steps.made && angle_steps.half_span == rule.half_span)
        return;
    const double span = std::abs(rule.half_span);
    angle_steps.made = true;
    angle_steps.half_span = rule.half_span;
    angle_steps.usable = rule.half_span != 0.0 && span <= most_angle_steps;
    if (!angle_steps.usable)
        return;
    int32_t count = 0;
    for (int32_t k = 1; k <= most_angle_steps; ++k) {
        const double phi = k * 3.1416 / span;
        if (phi >= pi)
            break;
        angle_steps.cosine[static_cast<size_t>(k)] = scaled_step(std::cos(phi));
        angle_steps.sine[static_cast<size_t>(k)] = scaled_step(std::sin(phi));
        count = k;
    }
    angle_steps.cosine[static_cast<size_t>(count) + 1] = -step_scale;
    angle_steps.sine[static_cast<size_t>(count) + 1] = 0;
}

// Fills the entries of rows i_begin ... i_end - 1 of a column, rows whose
// entries are positive (dy has the sign of half_span), walking them in the
// order of growing angle: along a column the angle grows with |dy| right of
// the centre, shrinks with it left of the centre and stays put on it.
//
// Each integer cosine and sine lies within 0.5 + 2^-20 of the true value
// times 2^22 (rounding, and the double phi_k, cos and sin), so the test value
// g = |dy| C - dx S lies within (|dx| + |dy|) (0.5 + 2^-20) of
// 2^22 r sin(theta - phi_k), and r <= |dx| + |dy| = m. Where |g| >= m,
// |sin(theta - phi_k)| > 0.49 * 2^-22, so theta lies more than 2^-24 from
// phi_k, on the side that the sign of g tells. The double formula's scaled
// angle misses the true |half_span| theta / 3.1416 by |half_span| times a
// few units of 2^-52 (the library's arc tangent and two roundings), far less
// than the |half_span| 2^-24 / 3.1416 that separates the true one from k
// there, so it truncates to the same entry: k where phi_k < theta <
// phi_(k+1) with that room on both sides. Within the margin, |g| < m, the
// cell takes the double formula.
//
// Once a cell lies past phi_k with room, every later cell does too, so the
// walk keeps k and tests only the next step, whose g moves by C from row to
// row. All values fit 32 bits: |dy| C and dx S stay below 1.35 * 2^30 and g
// below 400 * 2^22 + 281 < 2^31.
void fill_positive_angles(const cell_rule& rule, uint32_t* column, int32_t dx, int32_t dy_first,
                          int32_t i_begin, int32_t i_end)
{
    const int32_t side = rule.half_span > 0.0 ? 1 : -1;  // the sign of dy in these rows
    const int32_t stride = (dx > 0) == (side > 0) ? 1 : -1;
    const int32_t ay_stride = stride * side;              // the change of |dy| per cell walked
    const int32_t* const cosine = angle_steps.cosine.data();
    const int32_t* const sine = angle_steps.sine.data();
    int32_t i = stride > 0 ? i_begin : i_end - 1;
    int32_t ay = side * (dy_first + i);
    int32_t margin = std::abs(dx) + ay;
    uint32_t k = 0;                        // every cell from here on lies past phi_k
    int32_t g = ay * cosine[1] - dx * sine[1];  // the test value of step k + 1
    int32_t g_stride = ay_stride * cosine[1];   // its change per cell walked
    for (int32_t n = i_begin; n < i_end; ++n) {
        while (g >= margin) {
            ++k;
            g = ay * cosine[k + 1] - dx * sine[k + 1];
            g_stride = ay_stride * cosine[k + 1];
        }
        column[i] = g <= -margin ? k : exact_angle_entry(rule, dx, dy_first + i);
        i += stride;
        ay += ay_stride;
        margin += ay_stride;
        g += g_stride;
    }
}

// Fills count angle entries of one column, for the rows dy_first onwards.
void fill_angle_column(const cell_rule& rule, uint32_t* column, int32_t dx, int32_t dy_first,
                       int32_t count)
{
    if (!angle_steps.usable) {
        make_atan_points();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t dy = dy_first + i;
            column[i] = angle_row_is_zero(rule, dy) ? 0u : angle_entry(rule, dx, dy);
        }
        return;
    }
    // Rows above the centre row, the centre row, and rows below it.
    const int32_t centre = std::clamp(-dy_first, 0, count);
    const int32_t below = std::clamp(1 - dy_first, 0, count);
    if (centre < below)
        column[centre] = dx < 0 ? rule.left_entry : rule.right_entry;
    if (rule.half_span > 0.0) {
        std::fill(column, column + centre, 0u);
        if (below < count)
            fill_positive_angles(rule, column, dx, dy_first, below, count);
    } else {
        if (centre > 0)
            fill_positive_angles(rule, column, dx, dy_first, 0, centre);
        std::fill(column + below, column + count, 0u);
    }
}

// Fills a distance table of the given size. The entry depends on dx^2 + dy^2
// alone, so each cell of one quadrant (|dx|, |dy|) is computed once and
// stored into its up to four mirror cells that lie in the table.
void fill_distances(const cell_rule& rule, int32_t* table, int32_t columns, int32_t rows)
{
    const int32_t centre_column = columns / 2;
    const int32_t centre_row = rows / 2;
    const bool walk = distances_walk(rule.period);
    std::array<int32_t, 480 / 2 + 1> quadrant{};  // entries of one quadrant column
    for (int32_t ax = 0; ax <= centre_column; ++ax) {
        if (walk)
            walked_distances(rule, ax, centre_row + 1, quadrant.data());
        else
            formula_distances(rule, ax, centre_row + 1, quadrant.data());
        int32_t* left = table + (centre_column - ax) * rows;
        int32_t* right = table + (centre_column + ax) * rows;
        const bool has_right = centre_column + ax < columns;
        for (int32_t ay = 0; ay <= centre_row; ++ay) {
            const int32_t entry = quadrant[static_cast<size_t>(ay)];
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

// Packs the distance and angle entries of a table pair into its texel keys.
// The entries lie column by column, the keys row by row (see tunnel_keys):
// the key of column c, row r goes to r * columns + c.
void pack_keys(const int32_t* distance, const uint32_t* angle, uint16_t* keys, int32_t columns,
               int32_t rows)
{
    for (int32_t c = 0; c < columns; ++c) {
        const int32_t* column_distance = distance + c * rows;
        const uint32_t* column_angle = angle + c * rows;
        uint16_t* key = keys + c;
        for (int32_t r = 0; r < rows; ++r, key += columns)
            *key = tunnel_key(column_distance[r], column_angle[r]);
    }
}

}  // namespace

void build_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    const cell_rule rule = make_cell_rule(angle_span, distance_period);
    make_angle_steps(rule);
    fill_distances(rule, tunnel_distance.data(), screen_columns, screen_rows);
    for (int32_t c = 0; c < screen_columns; ++c)
        fill_angle_column(rule, tunnel_angle.data() + c * screen_rows, c - screen_columns / 2,
                          -screen_rows / 2, screen_rows);
    screen_angles_built = true;
    screen_angle_span = angle_span;
    pack_keys(tunnel_distance.data(), tunnel_angle.data(), tunnel_keys.data(), screen_columns,
              screen_rows);
}

// The double-size pair forms its inputs through single precision (the
// squared distance, dx and dy), but they are integers far below 2^24 and so
// exact: the same cell rule as the screen-size pair gives its entries.
void build_wide_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    const cell_rule rule = make_cell_rule(angle_span, distance_period);
    make_angle_steps(rule);
    fill_distances(rule, wide_tunnel_distance.data(), wide_columns, wide_rows);

    // The angle of a cell depends only on (dx, dy) and angle_span, so where
    // the screen-size angles were built with the same angle_span, the middle
    // 320x240 cells are copied from them instead of computed again.
    const bool reuse_middle = screen_angles_built && screen_angle_span == angle_span;
    const int32_t middle_last_row = middle_first_row + screen_rows;
    for (int32_t c = 0; c < wide_columns; ++c) {
        uint32_t* column = wide_tunnel_angle.data() + c * wide_rows;
        const int32_t dx = c - wide_columns / 2;
        const int32_t screen_c = c - middle_first_column;
        if (!reuse_middle || screen_c < 0 || screen_c >= screen_columns) {
            fill_angle_column(rule, column, dx, -wide_rows / 2, wide_rows);
            continue;
        }
        fill_angle_column(rule, column, dx, -wide_rows / 2, middle_first_row);
        const uint32_t* screen_column = tunnel_angle.data() + screen_c * screen_rows;
        std::copy(screen_column, screen_column + screen_rows, column + middle_first_row);
        fill_angle_column(rule, column + middle_last_row, dx, middle_last_row - wide_rows / 2,
                          wide_rows - middle_last_row);
    }
    pack_keys(wide_tunnel_distance.data(), wide_tunnel_angle.data(), wide_tunnel_keys.data(),
              wide_columns, wide_rows);
}
