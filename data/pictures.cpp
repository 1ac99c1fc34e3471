// Paints the demo's pictures procedurally: gradients, masks rendered from the font,
// bevels, glows and reflections, all in floating point, then stored as 5-6-5 exact BMPs
// (ordered dithering where gradients are smooth). A fixed-seed generator supplies noise.
#include "pictures.h"

#include "glyphs.h"
#include "image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr float pi = 3.14159265358979f;
constexpr colour black{0.0f, 0.0f, 0.0f};
constexpr colour white{255.0f, 255.0f, 255.0f};

uint32_t noise_state = 1;  // xorshift state of the picture noise, reseeded per picture

void seed_noise(uint32_t seed)
{
    noise_state = seed;
}

// Next noise value in [0, 1).
float noise()
{
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return static_cast<float>(noise_state >> 8) / 16777216.0f;
}

// Whole-number part of a float known to be well inside the int32 range.
int32_t whole(float v)
{
    return static_cast<int32_t>(std::floor(v));
}

// Colour along a list of (position, colour) stops, positions ascending.
template <size_t n>
colour ramp(const std::array<std::pair<float, colour>, n> &stops, float t)
{
    if (t <= stops[0].first) {
        return stops[0].second;
    }
    for (size_t i = 1; i < n; ++i) {
        if (t <= stops[i].first) {
            const float k = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            return mix(stops[i - 1].second, stops[i].second, k);
        }
    }
    return stops[n - 1].second;
}

// Four-pointed sparkle of light centred at (cx, cy).
void sparkle(image &img, int32_t cx, int32_t cy, int32_t arm, colour c, float k)
{
    for (int32_t d = -arm; d <= arm; ++d) {
        const float fall = 1.0f - static_cast<float>(std::abs(d)) / static_cast<float>(arm + 1);
        add_pixel(img, cx + d, cy, c, k * fall * fall);
        if (d != 0) {
            add_pixel(img, cx, cy + d, c, k * fall * fall);
        }
    }
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            add_pixel(img, cx + dx, cy + dy, c, k * 0.5f * std::max(0.0f, 1.0f - r / 2.5f));
        }
    }
}

// Clamps every channel to 0..255 (additive light may overshoot).
void clamp_image(image &img)
{
    for (colour &c : img.px) {
        c.r = std::clamp(c.r, 0.0f, 255.0f);
        c.g = std::clamp(c.g, 0.0f, 255.0f);
        c.b = std::clamp(c.b, 0.0f, 255.0f);
    }
}

// Largest text size whose rendering of text fits max_w by max_h.
int32_t fit_text(const char *text, int32_t max_w, int32_t max_h)
{
    int32_t size = 160;
    for (; size > 8; --size) {
        int32_t base = 0;
        const mask m = text_render(text, size, 0, base);
        if (m.w <= max_w && m.h <= max_h) {
            break;
        }
    }
    return size;
}

// Mask value thresholded at one half (hard edge for keyed pictures).
float hard(const mask &m, int32_t x, int32_t y)
{
    return mask_at(m, x, y) >= 0.5f ? 1.0f : 0.0f;
}

} // namespace

bool write_title_logo(const std::string &path)
{
    constexpr int32_t w = 320;
    constexpr int32_t h = 150;
    constexpr int32_t depth = 6;  // extrusion of the letters, down and to the right
    image img = make_image(w, h, black);

    glyphs_set_shape(1.0f, 0.16f);
    const int32_t size = fit_text("VORELUND", 300, 56);
    int32_t baseline = 0;
    constexpr int32_t margin = 24;  // room for the haze around the letters
    const mask text = text_render("VORELUND", size, margin, baseline);
    glyphs_set_shape(1.0f, 0.0f);
    const int32_t x0 = (w - text.w - depth) / 2;
    const int32_t y0 = 6 - margin;
    const int32_t floor_y = y0 + baseline + depth + 4;

    // Violet haze behind the letters gives them a stage to stand on.
    const mask haze = blur(dilate(text, 3), 7);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float a = mask_at(haze, x - x0, y - y0);
            add_pixel(img, x, y, colour{110.0f, 30.0f, 190.0f}, 0.55f * a);
        }
    }

    // Reflection on a glossy floor, fading with distance and away from the overlay spot.
    for (int32_t y = floor_y + 1; y < h; ++y) {
        const int32_t dy = y - floor_y;
        const float fade = 0.32f * std::max(0.0f, 1.0f - static_cast<float>(dy) / 42.0f);
        const int32_t src_y = baseline - dy * 5 / 4;
        const int32_t ripple = whole(1.5f * std::sin(static_cast<float>(dy) * 0.9f));
        for (int32_t x = 0; x < w; ++x) {
            const float room = 1.0f - smooth_step(222.0f, 244.0f, static_cast<float>(x));
            const float a = mask_at(text, x - x0 + ripple, src_y);
            const float t = static_cast<float>(src_y - margin) / static_cast<float>(baseline - margin);
            const colour c = mix(colour{255.0f, 190.0f, 90.0f}, colour{90.0f, 140.0f, 255.0f}, 1.0f - t);
            blend_pixel(img, x, y, c, a * fade * room);
        }
    }

    // Extrusion: stacked copies from the back to the front, darkest at the back.
    for (int32_t k = depth; k >= 1; --k) {
        const float t = static_cast<float>(depth - k) / static_cast<float>(depth - 1);
        const colour side = mix(colour{20.0f, 8.0f, 60.0f}, colour{90.0f, 50.0f, 170.0f}, t);
        for (int32_t y = 0; y < text.h; ++y) {
            for (int32_t x = 0; x < text.w; ++x) {
                blend_pixel(img, x0 + x + k, y0 + y + k, side, mask_at(text, x, y));
            }
        }
    }

    // Dark rim, then the chrome face: sky above the horizon line, gold below it.
    const mask rim = dilate(text, 1);
    constexpr std::array<std::pair<float, colour>, 6> chrome = {{
        {0.00f, {40.0f, 80.0f, 200.0f}},
        {0.47f, {190.0f, 230.0f, 255.0f}},
        {0.50f, {70.0f, 34.0f, 24.0f}},
        {0.62f, {170.0f, 90.0f, 30.0f}},
        {0.85f, {255.0f, 205.0f, 90.0f}},
        {1.00f, {255.0f, 245.0f, 200.0f}},
    }};
    for (int32_t y = 0; y < text.h; ++y) {
        const colour row = ramp(chrome, static_cast<float>(y - margin) / static_cast<float>(baseline - margin));
        for (int32_t x = 0; x < text.w; ++x) {
            blend_pixel(img, x0 + x, y0 + y, colour{12.0f, 4.0f, 30.0f}, mask_at(rim, x, y));
            const float a = mask_at(text, x, y);
            if (a <= 0.0f) {
                continue;
            }
            colour c = row;
            // Bevel: light from the top left, shade towards the bottom right.
            const float light = mask_at(text, x, y) - mask_at(text, x - 1, y - 2);
            const float shade = mask_at(text, x, y) - mask_at(text, x + 1, y + 2);
            c = mix(c, white, std::clamp(light, 0.0f, 1.0f) * 0.7f);
            c = scale(c, 1.0f - 0.35f * std::clamp(shade, 0.0f, 1.0f));
            blend_pixel(img, x0 + x, y0 + y, c, a);
        }
    }

    // Light beam along the floor line.
    for (int32_t x = 0; x < w; ++x) {
        const float fx = std::abs(static_cast<float>(x) - 150.0f) / 170.0f;
        const float k = std::max(0.0f, 1.0f - fx * fx);
        for (int32_t d = -3; d <= 3; ++d) {
            const float glow = d == 0 ? 1.0f : 0.35f / static_cast<float>(d * d);
            add_pixel(img, x, floor_y + d, colour{255.0f, 110.0f, 210.0f}, k * glow);
        }
    }

    // Glints on a few top corners of the letters.
    for (const int32_t gx : {margin + 10, margin + 118, margin + 224}) {
        int32_t gy = 0;
        while (gy < text.h && mask_at(text, gx, gy) < 0.5f) {
            ++gy;
        }
        sparkle(img, x0 + gx + 2, y0 + gy + 1, 7, white, 0.9f);
    }

    clamp_image(img);
    return write_bmp(path, img, true);
}

bool write_overlay(const std::string &path)
{
    constexpr int32_t w = 70;
    constexpr int32_t h = 80;
    image img = make_image(w, h, black);
    glyphs_set_shape(0.72f, 0.12f);
    const int32_t size = fit_text("2X", w - 6, h - 8);
    int32_t baseline = 0;
    const mask text = text_render("2X", size, 3, baseline);
    glyphs_set_shape(1.0f, 0.0f);
    const int32_t x0 = (w - text.w) / 2;
    const int32_t y0 = (h - text.h) / 2;

    // Hard-edged shape so that no faint fringe meets the black key.
    mask shape = make_mask(text.w, text.h);
    for (size_t i = 0; i < text.a.size(); ++i) {
        shape.a[i] = text.a[i] >= 0.5f ? 1.0f : 0.0f;
    }
    const mask ring = dilate(shape, 2);
    constexpr std::array<std::pair<float, colour>, 5> fire = {{
        {0.00f, {255.0f, 255.0f, 215.0f}},
        {0.30f, {255.0f, 215.0f, 60.0f}},
        {0.62f, {255.0f, 110.0f, 20.0f}},
        {0.85f, {225.0f, 30.0f, 60.0f}},
        {1.00f, {170.0f, 20.0f, 90.0f}},
    }};
    for (int32_t y = -3; y < text.h + 3; ++y) {
        const colour row = ramp(fire, static_cast<float>(y) / static_cast<float>(text.h));
        for (int32_t x = -3; x < text.w + 3; ++x) {
            colour c{};
            if (hard(shape, x, y) > 0.0f) {
                c = row;
                if (hard(shape, x - 1, y - 1) == 0.0f || hard(shape, x, y - 2) == 0.0f) {
                    c = mix(c, white, 0.6f);
                } else if (hard(shape, x + 1, y + 1) == 0.0f || hard(shape, x, y + 2) == 0.0f) {
                    c = scale(c, 0.7f);
                }
            } else if (hard(ring, x, y) > 0.0f) {
                // Outline: deep crimson, far from black even after 5-6-5 conversion.
                c = colour{96.0f, 8.0f, 48.0f};
            } else {
                continue;
            }
            blend_pixel(img, x0 + x, y0 + y, c, 1.0f);
        }
    }
    return write_bmp(path, img, false);
}

bool write_canvas(const std::string &path)
{
    image img = make_image(320, 240, black);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            img.px[static_cast<size_t>(y * 320 + x)] =
                colour{static_cast<float>(x) * 0.1f, 0.0f, static_cast<float>(y) * 0.15f};
        }
    }
    return write_bmp(path, img, true);
}

bool write_background(const std::string &path)
{
    constexpr int32_t w = 320;
    constexpr int32_t h = 240;
    constexpr int32_t horizon = 170;
    constexpr float sun_x = 160.0f;
    constexpr float sun_y = 146.0f;
    constexpr float sun_r = 50.0f;
    image img = make_image(w, h, black);
    seed_noise(0x5EED0B61u);

    constexpr std::array<std::pair<float, colour>, 6> sky = {{
        {0.0f, {16.0f, 6.0f, 44.0f}},
        {70.0f, {48.0f, 16.0f, 100.0f}},
        {115.0f, {130.0f, 36.0f, 130.0f}},
        {150.0f, {225.0f, 80.0f, 110.0f}},
        {165.0f, {255.0f, 150.0f, 90.0f}},
        {170.0f, {255.0f, 200.0f, 120.0f}},
    }};
    for (int32_t y = 0; y < horizon; ++y) {
        const colour c = ramp(sky, static_cast<float>(y));
        for (int32_t x = 0; x < w; ++x) {
            img.px[static_cast<size_t>(y * w + x)] = c;
        }
    }

    // Aurora curtains hanging from the top edge: colour and brightness change along x,
    // so the top row is a band of many colours.
    for (int32_t x = 0; x < w; ++x) {
        const float fx = static_cast<float>(x);
        const float hue = 0.5f + 0.5f * std::sin(fx * 0.027f + 0.6f);
        const colour tint = hue < 0.5f ? mix(colour{60.0f, 255.0f, 160.0f}, colour{60.0f, 190.0f, 255.0f}, hue * 2.0f)
                                       : mix(colour{60.0f, 190.0f, 255.0f}, colour{240.0f, 80.0f, 230.0f}, hue * 2.0f - 1.0f);
        const float ray = std::sin(fx * 0.29f + 2.5f * std::sin(fx * 0.061f));
        const float streak = 0.35f + 0.65f * ray * ray;
        const float hem = 34.0f + 14.0f * std::sin(fx * 0.021f + 0.7f) + 7.0f * std::sin(fx * 0.057f + 2.0f);
        for (int32_t y = 0; y < horizon; ++y) {
            const float fy = static_cast<float>(y);
            float k = fy < hem ? 0.45f + 0.55f * fy / hem : std::exp(-(fy - hem) / 14.0f);
            k *= streak * 0.85f;
            add_pixel(img, x, y, tint, k * 0.8f);
        }
    }

    // Stars, dimmer near the horizon glow.
    for (int32_t i = 0; i < 110; ++i) {
        const int32_t x = whole(noise() * static_cast<float>(w));
        const int32_t y = whole(noise() * 120.0f);
        const float b = 0.35f + 0.65f * noise();
        const float k = b * (1.0f - static_cast<float>(y) / 140.0f);
        add_pixel(img, x, y, white, k * 0.9f);
        if (b > 0.9f) {
            sparkle(img, x, y, 3, white, 0.5f);
        }
    }

    // Sun glow, then the striped sun disc.
    for (int32_t y = 0; y < horizon; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - sun_x;
            const float dy = static_cast<float>(y) - sun_y;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r > sun_r) {
                add_pixel(img, x, y, colour{255.0f, 90.0f, 120.0f}, 0.55f * std::exp(-(r - sun_r) / 18.0f));
                continue;
            }
            const float t = (static_cast<float>(y) - (sun_y - sun_r)) / (2.0f * sun_r);
            colour c = mix(colour{255.0f, 245.0f, 130.0f}, colour{255.0f, 60.0f, 150.0f}, std::clamp(t * 1.2f, 0.0f, 1.0f));
            const float edge = smooth_step(sun_r, sun_r - 1.5f, r);
            // Horizontal cuts that widen towards the bottom of the disc.
            const float s = static_cast<float>(y) - (sun_y - 12.0f);
            if (s > 0.0f) {
                const float phase = std::fmod(s, 8.0f);
                if (phase < 1.0f + s / 16.0f) {
                    continue;
                }
            }
            blend_pixel(img, x, y, c, edge);
        }
    }

    // Two mountain ranges: far hazy violet, near dark with a rim lit by the sun.
    for (int32_t x = 0; x < w; ++x) {
        const float fx = static_cast<float>(x);
        const float far_top = static_cast<float>(horizon)
            - (26.0f + 14.0f * std::sin(fx * 0.034f + 1.0f) + 8.0f * std::sin(fx * 0.081f + 2.0f)
               + 3.0f * std::sin(fx * 0.23f));
        const float side = std::abs(fx - sun_x) / 160.0f;
        const float near_top = static_cast<float>(horizon)
            - (6.0f + (16.0f + 8.0f * std::sin(fx * 0.047f + 4.0f) + 4.0f * std::sin(fx * 0.15f)) * (0.15f + 0.85f * side));
        for (int32_t y = 0; y < horizon; ++y) {
            const float fy = static_cast<float>(y);
            if (fy >= far_top) {
                const float haze = (fy - far_top) / (static_cast<float>(horizon) - far_top + 1.0f);
                const colour c = mix(colour{120.0f, 40.0f, 130.0f}, colour{170.0f, 60.0f, 120.0f}, haze);
                blend_pixel(img, x, y, c, std::min(1.0f, fy - far_top + 1.0f));
            }
            if (fy >= near_top) {
                const float lit = std::max(0.0f, 1.0f - (fy - near_top) / 3.0f);
                const colour c = mix(colour{34.0f, 10.0f, 56.0f}, colour{255.0f, 120.0f, 170.0f}, lit * 0.8f);
                blend_pixel(img, x, y, c, std::min(1.0f, fy - near_top + 1.0f));
            }
        }
    }

    // Floor: dark gradient with a glowing perspective grid and the sun's reflection.
    for (int32_t y = horizon; y < h; ++y) {
        const float d = static_cast<float>(y - horizon) + 1.5f;
        const float z = 240.0f / d;  // distance of this row
        const float depth_t = static_cast<float>(y - horizon) / static_cast<float>(h - horizon);
        const colour base = mix(colour{60.0f, 12.0f, 80.0f}, colour{10.0f, 2.0f, 24.0f}, std::sqrt(depth_t));
        const colour line = mix(colour{255.0f, 80.0f, 200.0f}, colour{70.0f, 210.0f, 255.0f}, depth_t);
        // Cross lines: a row holds one when a world line (every 3 units of distance)
        // falls between it and the next row; they crowd and fade towards the horizon.
        const float zn = 240.0f / (d + 1.0f);
        const bool cross = whole(z / 3.0f) != whole(zn / 3.0f);
        const float cross_fade = smooth_step(2.0f, 14.0f, d);
        // Lines along the floor: 10 units apart, 13.4 / z pixels per unit at distance z.
        const float spacing = 10.0f * 13.4f / z;
        const float along_fade = smooth_step(1.5f, 5.0f, spacing);
        for (int32_t x = 0; x < w; ++x) {
            colour c = base;
            const float cell = (static_cast<float>(x) - sun_x) / spacing;
            const float dist_px = std::abs(cell - std::round(cell)) * spacing;
            float k = std::max(0.0f, 1.0f - dist_px) * along_fade * 0.9f;
            if (cross) {
                k = std::max(k, 0.85f * cross_fade);
            }
            c = mix(c, line, k);
            // Shimmering reflection of the sun below it.
            const float rx = std::abs(static_cast<float>(x) - sun_x) / (sun_r * (0.9f + depth_t * 0.3f));
            const float shimmer = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 1.7f + static_cast<float>(x) * 0.05f);
            const float refl = std::max(0.0f, 1.0f - rx * rx) * (1.0f - depth_t) * shimmer;
            c = mix(c, colour{255.0f, 140.0f, 120.0f}, refl * 0.45f);
            img.px[static_cast<size_t>(y * w + x)] = c;
        }
    }
    // Bright horizon line.
    for (int32_t x = 0; x < w; ++x) {
        add_pixel(img, x, horizon, colour{255.0f, 200.0f, 150.0f}, 0.7f);
        add_pixel(img, x, horizon - 1, colour{255.0f, 120.0f, 120.0f}, 0.25f);
    }

    // Slight vignette to hold the eye in the middle.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = (static_cast<float>(x) - 160.0f) / 160.0f;
            const float dy = (static_cast<float>(y) - 120.0f) / 120.0f;
            const float v = 1.0f - 0.22f * std::min(1.0f, (dx * dx + dy * dy) * 0.6f);
            colour &c = img.px[static_cast<size_t>(y * w + x)];
            c = scale(c, v);
        }
    }
    clamp_image(img);
    return write_bmp(path, img, true);
}

bool write_texture(const std::string &path)
{
    constexpr int32_t n = 64;
    constexpr int32_t panel = 16;
    image img = make_image(n, n, black);
    seed_noise(0x7E47u);

    // Tileable value noise: a lattice of 8x8 random values that wraps at the edge.
    std::array<float, 64> lattice{};
    for (float &v : lattice) {
        v = noise();
    }
    const auto lattice_at = [&lattice](int32_t i, int32_t j) {
        return lattice[static_cast<size_t>((j & 7) * 8 + (i & 7))];
    };

    constexpr std::array<colour, 4> plates = {{
        {70.0f, 64.0f, 130.0f},
        {46.0f, 86.0f, 150.0f},
        {96.0f, 52.0f, 120.0f},
        {58.0f, 74.0f, 112.0f},
    }};
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const int32_t px = x / panel;
            const int32_t py = y / panel;
            const int32_t u = x % panel;
            const int32_t v = y % panel;
            colour c = plates[static_cast<size_t>((px + py * 3 + (px * py)) & 3)];

            // Brushed-metal grain from the wrapping noise.
            const float gx = static_cast<float>(x) / 8.0f;
            const float gy = static_cast<float>(y) / 8.0f;
            const int32_t ix = whole(gx);
            const int32_t iy = whole(gy);
            const float fx = gx - static_cast<float>(ix);
            const float fy = gy - static_cast<float>(iy);
            const float top = lattice_at(ix, iy) + (lattice_at(ix + 1, iy) - lattice_at(ix, iy)) * fx;
            const float bottom = lattice_at(ix, iy + 1) + (lattice_at(ix + 1, iy + 1) - lattice_at(ix, iy + 1)) * fx;
            const float grain = top + (bottom - top) * fy;
            c = scale(c, (0.8f + 0.4f * grain) * (1.15f - 0.3f * static_cast<float>(v) / static_cast<float>(panel)));

            // Colour wash along both axes (periods divide 64, so the tile wraps).
            const float wash_u = std::sin(2.0f * pi * static_cast<float>(x) / 64.0f);
            const float wash_v = std::cos(2.0f * pi * static_cast<float>(y) / 32.0f);
            c.r += 22.0f * wash_u;
            c.b += 22.0f * wash_v;

            // Bevelled plate edges: light on the top-left, shadow on the bottom-right,
            // one dark seam between plates.
            if (u == 0 || v == 0) {
                c = colour{14.0f, 10.0f, 30.0f};
            } else if (u <= 2 || v <= 2) {
                c = mix(c, colour{220.0f, 220.0f, 255.0f}, u <= 1 || v <= 1 ? 0.55f : 0.3f);
            } else if (u >= panel - 2 || v >= panel - 2) {
                c = scale(c, u == panel - 1 || v == panel - 1 ? 0.45f : 0.65f);
            }

            // Glowing strips: across the tunnel on odd plate rows, along it on even plate
            // columns, so both the streaming and the turning show.
            if (v == 8 && u > 3 && u < 13 && (py & 1) == 1) {
                c = mix(c, colour{255.0f, 150.0f, 60.0f}, 0.9f);
            } else if ((v == 7 || v == 9) && u > 3 && u < 13 && (py & 1) == 1) {
                c = mix(c, colour{255.0f, 110.0f, 40.0f}, 0.35f);
            }
            if (u == 8 && v > 3 && v < 13 && (px & 1) == 0 && (py & 1) == 0) {
                c = mix(c, colour{80.0f, 230.0f, 255.0f}, 0.9f);
            } else if ((u == 7 || u == 9) && v > 3 && v < 13 && (px & 1) == 0 && (py & 1) == 0) {
                c = mix(c, colour{60.0f, 180.0f, 255.0f}, 0.35f);
            }
            // Rivets in the plate corners that hold no strip.
            const bool rivet_spot = (u == 4 || u == 12) && (v == 4 || v == 12);
            if (rivet_spot && (px & 1) == 1 && (py & 1) == 0) {
                c = colour{230.0f, 230.0f, 240.0f};
            }
            img.px[static_cast<size_t>(y * n + x)] = c;
        }
    }
    clamp_image(img);
    return write_bmp(path, img, true);
}

bool write_group_logo(const std::string &path)
{
    constexpr int32_t w = 196;
    constexpr int32_t h = 95;
    constexpr float cx = 46.0f;
    constexpr float cy = 47.0f;
    constexpr float radius = 42.0f;  // half diagonal of the diamond
    image img = make_image(w, h, black);

    // Soft glow behind the emblem.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float fall = std::max(0.0f, 1.0f - r / 46.0f);
            add_pixel(img, x, y, colour{90.0f, 40.0f, 180.0f}, 0.6f * fall * fall);
        }
    }

    // The emblem: a four-faceted pyramid seen from above, lit from the top left.
    constexpr std::array<colour, 4> facets = {{
        {190.0f, 220.0f, 255.0f},  // upper left
        {110.0f, 140.0f, 230.0f},  // upper right
        {60.0f, 60.0f, 160.0f},    // lower left
        {30.0f, 24.0f, 90.0f},     // lower right
    }};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float d = std::abs(dx) + std::abs(dy);
            if (d > radius + 1.0f) {
                continue;
            }
            const size_t f = (dx < 0.0f ? 0u : 1u) + (dy < 0.0f ? 0u : 2u);
            colour c = mix(facets[f], white, 0.25f * (1.0f - d / radius));
            if (d > radius - 3.0f) {
                c = mix(colour{255.0f, 200.0f, 90.0f}, colour{150.0f, 70.0f, 20.0f}, dy > 0.0f ? 0.7f : 0.0f);
            }
            blend_pixel(img, x, y, c, std::clamp(radius + 1.0f - d, 0.0f, 1.0f));
        }
    }

    // Engraved "V" in the middle of the pyramid.
    int32_t base = 0;
    const mask v = text_render("V", 40, 1, base);
    const int32_t vx = whole(cx) - v.w / 2;
    const int32_t vy = whole(cy) - v.h / 2 + 1;
    for (int32_t y = -1; y < v.h + 1; ++y) {
        for (int32_t x = -1; x < v.w + 1; ++x) {
            blend_pixel(img, vx + x + 1, vy + y + 1, white, 0.7f * mask_at(v, x, y));
            blend_pixel(img, vx + x, vy + y, colour{20.0f, 10.0f, 50.0f}, mask_at(v, x, y));
        }
    }
    for (int32_t y = 0; y < v.h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(v.h);
        const colour c = mix(colour{255.0f, 230.0f, 120.0f}, colour{240.0f, 100.0f, 30.0f}, t);
        for (int32_t x = 0; x < v.w; ++x) {
            blend_pixel(img, vx + x + 1, vy + y, c, mask_at(v, x, y) * 0.9f);
        }
    }

    // Name: "VORELUND" in gold over a large "TEAM" in ice blue, both with a dark rim.
    const auto stamp = [&img](const mask &m, int32_t ox, int32_t oy, colour c_top, colour c_bottom) {
        const mask rim = dilate(m, 1);
        for (int32_t y = -1; y <= m.h; ++y) {
            const colour c = mix(c_top, c_bottom, std::clamp(static_cast<float>(y) / static_cast<float>(m.h), 0.0f, 1.0f));
            for (int32_t x = -1; x <= m.w; ++x) {
                blend_pixel(img, ox + x + 2, oy + y + 2, colour{10.0f, 4.0f, 30.0f}, 0.8f * mask_at(m, x, y));
                blend_pixel(img, ox + x, oy + y, colour{14.0f, 6.0f, 36.0f}, mask_at(rim, x, y));
                const float light = mask_at(m, x, y) - mask_at(m, x, y - 1);
                blend_pixel(img, ox + x, oy + y, mix(c, white, std::clamp(light, 0.0f, 1.0f) * 0.6f), mask_at(m, x, y));
            }
        }
    };
    int32_t b1 = 0;
    const int32_t s1 = fit_text("VORELUND", 100, 22);
    const mask name = text_render("VORELUND", s1, 2, b1);
    const int32_t s2 = fit_text("TEAM", 100, 44);
    int32_t b2 = 0;
    const mask team = text_render("TEAM", s2, 2, b2);
    const int32_t tx = 94;
    const int32_t block_h = name.h + 6 + team.h;
    const int32_t ty = (h - block_h) / 2;
    stamp(name, tx + (100 - name.w) / 2, ty, colour{255.0f, 245.0f, 190.0f}, colour{240.0f, 150.0f, 40.0f});
    stamp(team, tx + (100 - team.w) / 2, ty + name.h + 6, colour{230.0f, 250.0f, 255.0f}, colour{60.0f, 130.0f, 245.0f});
    // A thin rule between the two words.
    for (int32_t x = tx; x < tx + 100; ++x) {
        const float k = 1.0f - std::abs(static_cast<float>(x - tx) - 50.0f) / 50.0f;
        add_pixel(img, x, ty + name.h + 3, colour{255.0f, 110.0f, 210.0f}, k);
    }
    sparkle(img, whole(cx), whole(cy - radius) + 1, 6, white, 0.9f);

    clamp_image(img);
    return write_bmp(path, img, true);
}
